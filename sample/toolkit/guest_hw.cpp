/*
 * Handles the guest's interrupts and the device calls that depend on them: retraces, disc reads,
 * DSP and graphics events, and the controller. The external handler acknowledges a device and
 * records the event in guest memory, mostly as a counter; wait_retraces and disc_read sleep on a
 * queue until their counter has moved. init empties the queues and installs the handler before it
 * unmasks interrupts, so it has to run before either wait.
 */
#include "sample/toolkit/guest_hw.h"

#include "sample/toolkit/calls.h"
#include "sample/toolkit/guest_audio.h"
#include "sample/toolkit/guest_gx.h"
#include "sample/toolkit/guest_memory.h"
#include "sample/toolkit/guest_os.h"
#include "sample/toolkit/os_layout.h"

namespace guest::hw {
namespace {

// Pad output word: the poll command with analog mode 3, and the motor bits.
constexpr uint32_t kPadPoll = sireg::kOutPollCommand | 3u << sireg::kOutAnalogModeShift;
constexpr uint32_t kPadRumbleOn = sireg::kOutMotorOn;

// The PE interrupt register keeps the enables written and clears the status
// bits written as 1.
void acknowledge_pe(uint16_t pe, uint16_t status) { w16(gx::kPeInterrupt, (pe & 3) | status); }

// r3 exception number, r4 the interrupted context.
void external_handler(PPCContext& ctx) {
    const uint32_t cause = r32(kPiCause) & r32(kPiMask);
    if (cause & kCauseVideo) {
        // Several display interrupts may be raised together. Each is acknowledged, but the retrace
        // counter moves once, or wait_retraces would return early.
        bool counted = false;
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t reg = kViDisplayInterrupt0 + 4 * i;
            const uint16_t high = r16(reg);
            if (!(high & vireg::kIrqStatus)) continue;
            w16(reg, high & ~vireg::kIrqStatus);  // acknowledge
            if (!counted) w32(kRetraceCount, r32(kRetraceCount) + 1);
            counted = true;
        }
        if (counted) os::OSWakeupThread(ctx, kRetraceQueue);
    }
    if (cause & kCauseDsp) {
        if ((r16(audio::kDspControl) & dspreg::kAudioDmaInt) && r32(kAudioDmaHandler)) {
            audio::dsp_control_set(dspreg::kAudioDmaInt);  // acknowledge, then let the driver run
            call_indirect(ctx, r32(kAudioDmaHandler), kExternalHandler + 0x20);
        }
        if (r16(audio::kDspControl) & dspreg::kAramInt) {
            audio::dsp_control_set(dspreg::kAramInt);
            w32(kAramDone, r32(kAramDone) + 1);
        }
    }
    if (cause & kCauseDisc) {
        const uint32_t status = r32(kDiStatus);
        if (status & direg::kTransferComplete) {
            w32(kDiStatus, (status & direg::kStatusMasks) | direg::kTransferComplete);  // acknowledge, keep the masks
            w32(kDiscDone, r32(kDiscDone) + 1);
            os::OSWakeupThread(ctx, kDiscQueue);
        }
    }
    if (cause & (kCausePeToken | kCausePeFinish)) {
        // One read serves both tests. Acknowledging the token writes its status bit alone, so a
        // finish pending at the same time stays set for the test below.
        const uint16_t pe = r16(gx::kPeInterrupt);
        if (pe & gx::kPeTokenStatus) {
            w32(kLastToken, r16(gx::kPeToken));
            acknowledge_pe(pe, gx::kPeTokenStatus);
        }
        if (pe & gx::kPeFinishStatus) {
            acknowledge_pe(pe, gx::kPeFinishStatus);
            w32(kDrawDoneCount, r32(kDrawDoneCount) + 1);
        }
    }
    if ((cause & kCauseCp) && (r16(gx::kCpStatus) & gx::kCpStatusBreakpoint)) {
        // Clearing the enable bit lets the command processor go on past the address; the next stop
        // needs the breakpoint enabled again.
        w16(gx::kCpControl, r16(gx::kCpControl) & ~(gx::kCpBreakpointEnable | gx::kCpBreakpointInterrupt));
        w32(kBreakpointsHit, r32(kBreakpointsHit) + 1);
    }
}

}  // namespace

void register_functions(ModuleTables& tables) {
    tables.function(kExternalHandler, external_handler);
    tables.symbol("__OSExternalInterruptHandler", kExternalHandler);
}

void init(PPCContext& ctx) {
    w32(kDriveBusy, 0);
    for (uint32_t queue : {kRetraceQueue, kDiscQueue, kDriveQueue}) {
        w32(queue + os::kQueueHead, 0);
        w32(queue + os::kQueueTail, 0);
    }
    w32(kPadOutput, kPadPoll);
    os::OSSetInterruptHandler(ctx, 4, kExternalHandler);
    w32(kDiStatus, direg::kTransferMask);
    w16(kViDisplayInterrupt0, vireg::kIrqEnable);
    audio::dsp_control_set(dspreg::kAramMask);
    // The OR keeps sources that are already unmasked.
    w32(kPiMask, r32(kPiMask) | kCauseVideo | kCauseDisc | kCauseDsp);
}

void set_audio_dma_handler(uint32_t handler) { w32(kAudioDmaHandler, handler); }

// The signed difference survives the counter wrapping: from 0xFFFFFFFF, a count of 2 waits for 1,
// and the first difference is -2. A count of 0 returns at once.
void wait_retraces(PPCContext& ctx, uint32_t count) {
    const uint32_t until = r32(kRetraceCount) + count;
    while (static_cast<int32_t>(r32(kRetraceCount) - until) < 0) os::OSSleepThread(ctx, kRetraceQueue);
}

// Walks the disc's file table, 12 bytes an entry with the names after the last one. It finds files
// in the root directory, matching case exactly; on failure it returns false and leaves both
// outputs untouched.
bool find_file(uint32_t name, uint32_t& disc_offset, uint32_t& length) {
    const uint32_t fst = r32(0x80000038);
    const uint32_t count = r32(fst + 8);
    const uint32_t strings = fst + count * 12;
    for (uint32_t i = 1; i < count; ++i) {
        const uint32_t entry = fst + i * 12;
        const uint32_t word0 = r32(entry);
        if (word0 >> 24) {  // a directory: skip what it holds
            // A directory's third word is the index just past its contents. If that is 9, i
            // becomes 8 and the loop's increment goes on at 9.
            i = r32(entry + 8) - 1;
            continue;
        }
        const uint32_t text = strings + (word0 & 0xFFFFFF);
        uint32_t k = 0;
        while (r8(name + k) && r8(text + k) == r8(name + k)) ++k;
        if (r8(name + k) == 0 && r8(text + k) == 0) {
            disc_offset = r32(entry + 4);
            length = r32(entry + 8);
            return true;
        }
    }
    return false;
}

void disc_read(PPCContext& ctx, uint32_t disc_offset, uint32_t length, uint32_t destination) {
    while (r32(kDriveBusy)) os::OSSleepThread(ctx, kDriveQueue);
    w32(kDriveBusy, 1);
    // Taken before the start: a read that finished before the snapshot would already be counted,
    // and the wait below would not end.
    const uint32_t done = r32(kDiscDone);
    w32(kDiCommand0, uint32_t{direg::kCommandRead} << 24);
    // The drive takes the offset in four-byte units, so it must be a multiple of 4.
    w32(kDiCommand1, disc_offset >> 2);
    w32(kDiCommand2, length);
    w32(kDiDmaAddress, destination & 0x01FFFFFF);
    // The transfer is rounded up to 32 bytes: a length of 100 moves 128, and the destination needs
    // room for that.
    w32(kDiDmaLength, (length + 31) & ~31u);
    w32(kDiControl, direg::kStart);
    while (r32(kDiscDone) == done) os::OSSleepThread(ctx, kDiscQueue);
    w32(kDriveBusy, 0);
    os::OSWakeupThread(ctx, kDriveQueue);
}

void pad_start(PPCContext&) {
    w32(kSiOut0, r32(kPadOutput));
    w32(kSiPoll, r32(kSiPoll) | sireg::kPollChannel0);
}

void pad_read(uint32_t& high, uint32_t& low) {
    high = r32(kSiInHigh0);
    low = r32(kSiInLow0);
}

void pad_rumble(bool on) {
    // Stored as well as sent, so that a later pad_start repeats the same motor state.
    w32(kPadOutput, on ? kPadPoll | kPadRumbleOn : kPadPoll);
    w32(kSiOut0, r32(kPadOutput));
}

}  // namespace guest::hw
