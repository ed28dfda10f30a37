// Device drivers of the minimal guest OS, written as translated guest code
// is: an external-interrupt handler that reads the cause register and
// acknowledges each source, retrace counting, disc reads through the drive's
// registers, and pad reads through the serial interface.
#pragma once

#include <cstdint>

#include "hw/disc_registers.h"
#include "hw/registers.h"
#include "hw/serial_registers.h"
#include "hw/video_registers.h"
#include "runtime/ppc_interface.h"
#include "sample/toolkit/module_tables.h"

namespace guest::hw {

// Registers, through the addresses games use.
constexpr uint32_t kPiCause = kProcessorInterfaceBase + kPiCauseOffset;
constexpr uint32_t kPiMask = kProcessorInterfaceBase + kPiMaskOffset;
constexpr uint32_t kViDisplayInterrupt0 = kVideoInterfaceBase + vireg::kDisplayInterrupts[0];
constexpr uint32_t kDiStatus = gamecube_alias(kDiscInterfaceBase + direg::kStatus);
constexpr uint32_t kDiCommand0 = gamecube_alias(kDiscInterfaceBase + direg::kCommand0);
constexpr uint32_t kDiCommand1 = gamecube_alias(kDiscInterfaceBase + direg::kCommand1);
constexpr uint32_t kDiCommand2 = gamecube_alias(kDiscInterfaceBase + direg::kCommand2);
constexpr uint32_t kDiDmaAddress = gamecube_alias(kDiscInterfaceBase + direg::kDmaAddress);
constexpr uint32_t kDiDmaLength = gamecube_alias(kDiscInterfaceBase + direg::kDmaLength);
constexpr uint32_t kDiControl = gamecube_alias(kDiscInterfaceBase + direg::kControl);
constexpr uint32_t kSiOut0 = gamecube_alias(kSerialInterfaceBase + sireg::kChannelOut);
constexpr uint32_t kSiInHigh0 = gamecube_alias(kSerialInterfaceBase + sireg::kChannelInHigh);
constexpr uint32_t kSiInLow0 = gamecube_alias(kSerialInterfaceBase + sireg::kChannelInLow);
constexpr uint32_t kSiPoll = gamecube_alias(kSerialInterfaceBase + sireg::kPoll);

// Interrupt cause bits, as the host's models name them.
using ::kCauseCp;
using ::kCauseDisc;
using ::kCauseDsp;
using ::kCausePeFinish;
using ::kCausePeToken;
using ::kCauseVideo;

// Guest addresses of the drivers.
constexpr uint32_t kTextBase = 0x80005000;
constexpr uint32_t kTextSize = 0x200;
constexpr uint32_t kExternalHandler = kTextBase + 0x000;
constexpr uint32_t kDataBase = 0x80202000;
constexpr uint32_t kRetraceCount = kDataBase + 0x00;  // retraces the handler has seen
constexpr uint32_t kDiscDone = kDataBase + 0x04;      // disc transfers completed
constexpr uint32_t kAramDone = kDataBase + 0x08;      // ARAM transfers completed
constexpr uint32_t kAudioDmaHandler = kDataBase + 0x0C;  // guest function for audio-DMA interrupts, 0: none
constexpr uint32_t kDrawDoneCount = kDataBase + 0x10;    // draw-done events of the pixel engine
constexpr uint32_t kLastToken = kDataBase + 0x14;        // token of the last token interrupt
constexpr uint32_t kBreakpointsHit = kDataBase + 0x18;   // command-processor breakpoints reached
constexpr uint32_t kRetraceQueue = kDataBase + 0x20;     // threads waiting for a retrace
constexpr uint32_t kDiscQueue = kDataBase + 0x28;        // threads waiting for the drive
constexpr uint32_t kPadOutput = kDataBase + 0x30;        // what pad 0's output word asks for (rumble)
constexpr uint32_t kDriveBusy = kDataBase + 0x34;        // 1 while a thread's disc read is under way
constexpr uint32_t kDriveQueue = kDataBase + 0x38;       // threads waiting for the drive to be free

void register_functions(ModuleTables& tables);

// Installs the external-interrupt handler and unmasks the video, disc and
// ARAM interrupts. Call after OSInit. The handler also takes the graphics
// processor's interrupts, which guest::gx::init unmasks: it counts draw-done
// events, keeps the token of a token interrupt, and lets the command
// processor go on past a breakpoint it reached.
void init(PPCContext& ctx);

// Calls the guest function at `handler` on each audio-DMA interrupt, after
// acknowledging it, and unmasks those interrupts.
void set_audio_dma_handler(uint32_t handler);

// Sleeps until `count` more retraces have passed (other threads run meanwhile).
void wait_retraces(PPCContext& ctx, uint32_t count);

// Finds a file of the disc's root directory, named by the guest string at
// `name`, in the file-system table the boot placed in memory; false when it
// is not there.
bool find_file(uint32_t name, uint32_t& disc_offset, uint32_t& length);

// Reads `length` bytes (rounded up to 32) from `disc_offset` to guest
// address `destination` (32-byte aligned) and waits for the drive.
void disc_read(PPCContext& ctx, uint32_t disc_offset, uint32_t length, uint32_t destination);

// Enables automatic polling of pad 0 at each retrace.
void pad_start(PPCContext& ctx);

// The last report of pad 0.
void pad_read(uint32_t& high, uint32_t& low);

// Starts or stops pad 0's rumble motor through the pad's output word.
void pad_rumble(bool on);

// A pad report: the buttons in the high word's top half, then the main
// stick's x and y (128 in the middle, up and right larger).
constexpr uint32_t kPadButtonsShift = 16, kPadStickXShift = 8, kPadStickYShift = 0;
constexpr uint16_t kPadLeft = 0x0001, kPadRight = 0x0002, kPadDown = 0x0004, kPadUp = 0x0008;
constexpr uint16_t kPadZ = 0x0010, kPadR = 0x0020, kPadL = 0x0040;
constexpr uint16_t kPadA = 0x0100, kPadB = 0x0200, kPadX = 0x0400, kPadY = 0x0800, kPadStart = 0x1000;

}  // namespace guest::hw
