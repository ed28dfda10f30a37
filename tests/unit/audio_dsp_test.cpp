// The DSP mailbox hand-shakes, ARAM DMA and the audio interface. Timed work
// runs on the device clock, which the tests drive: waits move the clock to
// the times the block itself reports, so every bound holds exactly whatever
// the machine's load.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "hw/audio_dsp.h"
#include "hw/hw_lock.h"
#include "runtime/console.h"
#include "runtime/guest_memory.h"
#include "runtime/module.h"
#include "runtime/ppc_interface.h"
#include "runtime/time_base.h"
#include "tests/support/driven_clock.h"

using testing::HasSubstr;
using testing::Not;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kRepoll = 250'000;

constexpr uint32_t kMailHigh = 0x00;
constexpr uint32_t kMailLow = 0x02;
constexpr uint32_t kToCpuHigh = 0x04;
constexpr uint32_t kToCpuLow = 0x06;
constexpr uint32_t kControl = 0x0A;
constexpr uint32_t kAramInfo = 0x16;
constexpr uint32_t kArCountHigh = 0x28;
constexpr uint32_t kArCountLow = 0x2A;
constexpr uint32_t kDmaAddressHigh = 0x30;
constexpr uint32_t kDmaAddressLow = 0x32;
constexpr uint32_t kDmaControl = 0x36;
constexpr uint32_t kBlocksLeft = 0x3A;

constexpr uint16_t kHalt = 0x0004;
constexpr uint16_t kAudioDmaInt = 0x0008;
constexpr uint16_t kAramInt = 0x0020;
constexpr uint16_t kDspInt = 0x0080;
constexpr uint16_t kAramBusy = 0x0200;
constexpr uint16_t kInitSelect = 0x0800;

constexpr uint32_t kAi32kHz = 0x40;
constexpr int64_t kBlock5At32kHz = 1'250'000;  // 160 bytes at 128,000 bytes per second
constexpr double kTbPerSecond = 162 * 250'000.0;


// The guest's audio-DMA handler runs whatever the test puts in `handler_action`.
std::function<void()> handler_action;
int handler_runs;
void guest_aid_handler(PPCContext&) {
    ++handler_runs;
    if (handler_action) handler_action();
}
PPCFunc aid_slot;
PPCContext guest_ctx;

const PPCHook kHooks[] = {
    {"__AIDHandler", 0, guest_aid_handler, &aid_slot},
    {nullptr, 0, nullptr, nullptr},
};
PPCModule tables = {nullptr, 0, kHooks, nullptr, nullptr, 0, nullptr};

class AudioDsp : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(mem_init()); }

    void SetUp() override {
        g_bus_mhz = 162;
        g_gamecube = 1;
        g_ppc_module = &tables;
        aid_slot = guest_aid_handler;
        handler_action = nullptr;
        handler_runs = 0;
        time_base_start();
        ppc_mttb(1, 0);
        ppc_mttb(0, 0);
        dsp_init();
        for (uint32_t offset : {kAramInfo, kDmaAddressHigh, kDmaAddressLow, kDmaControl}) dsp_write(offset, 0);
        ai_control_write(0);
        pending().store(0);
    }
    void TearDown() override {
        g_ppc_module = nullptr;
        g_gamecube = 0;
    }

    static std::atomic_ref<uint32_t> pending() { return std::atomic_ref<uint32_t>(g_ppc_pending); }

    DrivenDeviceClock clock_;

    static void control(uint16_t value) { dsp_write(kControl, value); }
    static void ack(uint16_t bits) { control(kInitSelect | bits); }

    static void mail(uint32_t value) {
        dsp_write(kMailHigh, static_cast<uint16_t>(value >> 16));
        dsp_write(kMailLow, static_cast<uint16_t>(value));
    }
    static uint32_t take_mail() {
        const uint32_t high = dsp_read(kToCpuHigh);
        return high << 16 | dsp_read(kToCpuLow);
    }

    static void reset_and_unhalt() {
        control(kInitSelect | kHalt | 1);
        control(kInitSelect);
    }

    // The game's DSP driver: reset, un-halt, upload the micro-code; AX runs.
    static void boot_ax() {
        reset_and_unhalt();
        ASSERT_EQ(take_mail(), 0x8071FEEDu);
        for (uint32_t i = 0; i < 10; ++i) mail(0x00100000 + i);
        ASSERT_EQ(take_mail(), 0xDCD10000u);
        ack(kDspInt);
    }

    // One AX frame: the list's length, then its address.
    static void mix_frame() {
        mail(0xBABE0040);
        mail(0x80123400);
    }
    static void mix_and_answer_frame() {
        mix_frame();
        ASSERT_EQ(take_mail(), 0xDCD10002u);
        ack(kDspInt);
    }

    // Sets the audio-DMA, ARAM and DSP interrupt bits, with no mask bit.
    static void raise_all() {
        g_gamecube = 0;  // without ARAM a DMA raises its interrupt at once
        dsp_init();
        ASSERT_NO_FATAL_FAILURE(boot_ax());
        ASSERT_NO_FATAL_FAILURE(mix_and_answer_frame());
        dsp_write(kDmaControl, 0x8000);
        aram_dma(0, 0, 0x20, false);
        mix_frame();
    }

    // Every ARAM DMA register but the one whose write starts the transfer.
    static void prepare_aram_dma(uint32_t main, uint32_t aram, uint32_t count, bool to_main) {
        dsp_write(0x20, static_cast<uint16_t>(main >> 16));
        dsp_write(0x22, static_cast<uint16_t>(main));
        dsp_write(0x24, static_cast<uint16_t>(aram >> 16));
        dsp_write(0x26, static_cast<uint16_t>(aram));
        dsp_write(kArCountHigh, static_cast<uint16_t>(count >> 16 | (to_main ? 0x8000 : 0)));
    }
    static void aram_dma(uint32_t main, uint32_t aram, uint32_t count, bool to_main) {
        prepare_aram_dma(main, aram, count, to_main);
        dsp_write(kArCountLow, static_cast<uint16_t>(count));
    }
};

TEST_F(AudioDsp, ResetAndUnhaltAnswerFromTheBootRom) {
    control(kInitSelect | kHalt | 1);
    EXPECT_EQ(dsp_read(kControl), kInitSelect | kHalt) << "the reset bit is not stored";
    EXPECT_EQ(dsp_read(kToCpuHigh), 0);
    control(kInitSelect);
    EXPECT_EQ(dsp_read(kToCpuHigh), 0x8071);
    EXPECT_EQ(dsp_read(kToCpuLow), 0xFEED);
    EXPECT_EQ(dsp_read(kToCpuHigh), 0);
    EXPECT_EQ(dsp_read(kToCpuLow), 0);
    EXPECT_EQ(dsp_read(kControl) & kDspInt, 0) << "the boot answer raises no interrupt";
}

TEST_F(AudioDsp, TenthBootMailStartsAxWithAnInterrupt) {
    reset_and_unhalt();
    take_mail();
    for (uint32_t i = 0; i < 9; ++i) mail(0x00100000 + i);
    EXPECT_EQ(dsp_read(kToCpuHigh), 0);
    // Every mail is taken at once: the high half no longer shows it pending.
    dsp_write(kMailHigh, 0x8123);
    dsp_write(kMailLow, 0x4567);
    EXPECT_EQ(dsp_read(kMailHigh), 0x0123);
    EXPECT_EQ(dsp_read(kMailLow), 0x4567);

    EXPECT_EQ(take_mail(), 0xDCD10000u);
    EXPECT_TRUE(dsp_read(kControl) & kDspInt);
    EXPECT_FALSE(dsp_interrupt_asserted()) << "masked";
    ack(0x0100);  // the DSP interrupt's mask
    EXPECT_TRUE(dsp_interrupt_asserted());

    CaptureStderr();
    mail(0x00C0FFEE);
    EXPECT_THAT(GetCapturedStderr(), HasSubstr("dsp: AX mail 80C0FFEE"));
}

TEST_F(AudioDsp, AxCommandListIsAnsweredWithAnInterrupt) {
    ASSERT_NO_FATAL_FAILURE(boot_ax());
    CaptureStderr();
    mail(0xBABE0040);
    EXPECT_EQ(dsp_read(kToCpuHigh), 0);
    mail(0x80123400);
    EXPECT_EQ(take_mail(), 0xDCD10002u);
    EXPECT_TRUE(dsp_read(kControl) & kDspInt);
    ack(kDspInt);
    EXPECT_FALSE(dsp_read(kControl) & kDspInt);

    mail(0xCDD10003);
    mail(0x80123400);  // an address without its length mail first
    EXPECT_EQ(dsp_read(kToCpuHigh), 0);
    const std::string log = GetCapturedStderr();
    EXPECT_THAT(log, Not(HasSubstr("CDD10003")));
    EXPECT_THAT(log, HasSubstr("dsp: AX mail 80123400"));
}

TEST_F(AudioDsp, ControlWriteRules) {
    struct Case {
        uint16_t value, expected;
    };
    // From a control register with the audio-DMA, ARAM and DSP interrupts set.
    const Case cases[] = {
        {0x0800, 0x08A8},  // writing 0 leaves the interrupt bits
        {0x0808, 0x08A0},  // writing 1 clears them, one by one
        {0x0820, 0x0888},
        {0x0880, 0x0828},
        {0x08A8, 0x0800},
        {0x0802, 0x08A8},  // bit 1 is never stored
        {0x0A00, 0x08A8},  // the ARAM busy bit is the block's own
        {0xFD54, 0xFDFC},  // the other bits take the written value
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(raise_all());
        ASSERT_EQ(dsp_read(kControl), 0x08A8);
        control(c.value);
        EXPECT_EQ(dsp_read(kControl), c.expected) << std::hex << "write " << c.value;
    }
}

TEST_F(AudioDsp, InterruptNeedsItsMask) {
    ASSERT_NO_FATAL_FAILURE(raise_all());
    EXPECT_FALSE(dsp_interrupt_asserted());
    for (uint16_t mask : {0x0010, 0x0040, 0x0100}) {
        ack(mask);
        EXPECT_TRUE(dsp_interrupt_asserted()) << std::hex << mask;
    }
    // Each mask only lets its own interrupt through.
    ack(0x0010 | 0x0040 | 0x0100 | 0x0020 | 0x0080);
    EXPECT_TRUE(dsp_interrupt_asserted());
    ack(0x0010 | 0x0040 | 0x0008);
    EXPECT_FALSE(dsp_interrupt_asserted());
}

TEST_F(AudioDsp, ControlWritesSelectTheDspProgram) {
    ASSERT_NO_FATAL_FAILURE(boot_ax());
    ack(0x0100);  // bit 11 with other bits keeps the AX program
    mix_frame();
    EXPECT_EQ(take_mail(), 0xDCD10002u);
    ack(kDspInt);

    control(0x0400 | kHalt);  // without bit 11: the init code, and bit 10 cleared
    EXPECT_EQ(dsp_read(kControl), kHalt);
    control(0x0000);
    EXPECT_EQ(take_mail(), 0x80544348u);
    EXPECT_FALSE(dsp_read(kControl) & kDspInt);
    CaptureStderr();
    mail(0x12345678);
    EXPECT_THAT(GetCapturedStderr(), HasSubstr("dsp: mail 92345678 to the init code"));

    // A reset returns to the boot ROM and drops the mails not yet read.
    control(kHalt);
    control(0x0000);
    control(kInitSelect | kHalt | 1);
    EXPECT_EQ(dsp_read(kToCpuHigh), 0);
    control(kInitSelect);
    EXPECT_EQ(take_mail(), 0x8071FEEDu);
}

struct AramCase {
    const char* what;
    uint32_t main, aram, count;
    bool to_main;
};

// The transfer as the hardware does it, one byte at a time.
void reference_dma(std::vector<uint8_t>& mem, std::vector<uint8_t>& aram, const AramCase& c) {
    const uint32_t count = c.count & 0x7FFFFFE0;
    const uint32_t main = c.main & 0x01FFFFE0;
    if (count == 0 || main >= kMem1Size) return;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t& m = mem[main + i];
        uint8_t& a = aram[(c.aram + i) & (aram.size() - 1)];
        if (c.to_main) m = a;
        else a = m;
        if (main + i + 1 >= kMem1Size) break;
    }
}

TEST_F(AudioDsp, AramDmaCopiesLikeAByteLoop) {
    const AramCase cases[] = {
        {"into ARAM", 0x1000, 0x10000, 0x2000, false},
        {"out of ARAM", 0x4000, 0x10000, 0x2000, true},
        {"into ARAM across its end", 0x1000, 0xFFFFE0, 0x40, false},
        {"out of ARAM across its end", 0x1000, 0xFFFFE0, 0x40, true},
        {"ARAM address beyond 16 MiB", 0x1000, 0x1000100, 0x20, false},
        {"unaligned address and count", 0x1013, 0x200, 0x3F, false},
        {"from the end of main memory", 0x17FFFE0, 0x100, 0x40, false},
        {"to the end of main memory", 0x17FFFE0, 0x100, 0x40, true},
        {"more than all of ARAM", 0, 0x20, 0x1000040, false},
        {"more than all of ARAM, out", 0x100000, 0x20, 0x1000040, true},
        {"main address beyond main memory", 0x1800000, 0x100, 0x40, false},
    };
    // Distinct contents in main memory and ARAM, so a byte from the wrong
    // place or the wrong direction shows.
    std::vector<uint8_t> mem(kMem1Size), aram(0x1000000);
    for (size_t i = 0; i < mem.size(); ++i) mem[i] = static_cast<uint8_t>(i * 7 + (i >> 16));
    mem_write(kMem1Base, mem.data(), mem.size());
    aram_dma(0, 0, 0x1000000, false);
    for (size_t i = 0; i < mem.size(); ++i) mem[i] = static_cast<uint8_t>(i * 13 + (i >> 12) + 1);
    mem_write(kMem1Base, mem.data(), mem.size());
    for (size_t i = 0; i < aram.size(); ++i) aram[i] = aram_read(static_cast<uint32_t>(i));

    std::vector<uint8_t> guest(kMem1Size);
    for (const AramCase& c : cases) {
        aram_dma(c.main, c.aram, c.count, c.to_main);
        reference_dma(mem, aram, c);
        mem_read(kMem1Base, guest.data(), guest.size());
        EXPECT_TRUE(guest == mem) << c.what << ": main memory";
        size_t wrong = 0;
        while (wrong < aram.size() && aram_read(static_cast<uint32_t>(wrong)) == aram[wrong]) ++wrong;
        EXPECT_EQ(wrong, aram.size()) << c.what << ": first wrong ARAM byte";
        EXPECT_EQ(dsp_read(kArCountHigh), c.to_main ? 0x8000 : 0) << c.what;
        EXPECT_EQ(dsp_read(kArCountLow), 0) << c.what;
    }
}

TEST_F(AudioDsp, AramDmaInterruptComesAfterItsTransferTime) {
    struct Case {
        uint32_t count;
        int64_t ns;
    };
    const Case cases[] = {{0x2000, 506 * 256 + 506}, {0, 506}, {0x1F, 506}};
    aram_dma(0x1000, 0, 0x2000, false);  // the pages are touched: the copy takes little time
    for (const Case& c : cases) {
        ack(kAramInt);
        pending().store(0);
        prepare_aram_dma(0x1000, 0, c.count, false);
        const int64_t t0 = device_now();
        dsp_write(kArCountLow, static_cast<uint16_t>(c.count));
        const int64_t t1 = device_now();
        EXPECT_EQ(dsp_read(kControl) & (kAramBusy | kAramInt), kAramBusy) << c.count;
        ack(kAramInt);  // a control write leaves the busy bit alone
        EXPECT_TRUE(dsp_read(kControl) & kAramBusy);

        int64_t done = ar_tick();
        if (dsp_read(kControl) & kAramBusy) {
            EXPECT_GE(done, t0 + c.ns) << c.count;
            EXPECT_LE(done, t1 + c.ns) << c.count;
            EXPECT_EQ(pending().load(), 0u);
            advance_to(done);
            done = ar_tick();
        }
        EXPECT_EQ(dsp_read(kControl) & (kAramBusy | kAramInt), kAramInt) << c.count;
        EXPECT_EQ(pending().load(), 1u);
        EXPECT_GE(done, t1 + 100 * kMs) << "idle until the next transfer";
    }
}

TEST_F(AudioDsp, WithoutAramADmaCompletesAtOnce) {
    dsp_write(kAramInfo, 0x0040);
    EXPECT_EQ(dsp_read(kAramInfo), 0x0041) << "ARAM is there";

    g_gamecube = 0;
    dsp_init();
    EXPECT_EQ(dsp_read(kAramInfo), 0x0040);
    aram_dma(0x1000, 0, 0x20, false);
    EXPECT_EQ(dsp_read(kControl) & (kAramBusy | kAramInt), kAramInt);
    EXPECT_EQ(aram_read(0), 0);
    const int64_t t0 = device_now();
    EXPECT_GE(ar_tick(), t0 + 100 * kMs);
}

TEST_F(AudioDsp, AudioDmaBlockPeriod) {
    struct Case {
        uint32_t ai_control;
        uint16_t length;  // 32-byte units
        int64_t period;
    };
    const Case cases[] = {
        {kAi32kHz, 5, kBlock5At32kHz},
        {0, 5, 833'333},
        {kAi32kHz | 1, 64, 16 * kMs},
    };
    for (const Case& c : cases) {
        dsp_write(kDmaControl, 0);
        ai_control_write(c.ai_control);
        ack(kAudioDmaInt);
        const int64_t t0 = device_now();
        dsp_write(kDmaControl, 0x8000 | c.length);
        const int64_t t1 = device_now();
        EXPECT_TRUE(dsp_read(kControl) & kAudioDmaInt) << "the first block starts at once";
        const int64_t next = ai_tick();
        EXPECT_GE(next, t0 + c.period) << c.length;
        EXPECT_LE(next, t1 + c.period) << c.length;
    }
}

TEST_F(AudioDsp, BlocksLeftCountDownOverTheBlock) {
    ai_control_write(kAi32kHz);
    EXPECT_EQ(dsp_read(kBlocksLeft), 0) << "no DMA";
    const int64_t n = 64, period = 16 * kMs;
    const int64_t t0 = device_now();
    dsp_write(kDmaControl, 0x8000 | n);
    const int64_t t1 = device_now();
    const auto left_at = [&](int64_t elapsed) { return std::clamp<int64_t>(n - n * elapsed / period, 0, n); };
    for (const int64_t at : {int64_t{0}, period / 4, period / 2}) {
        advance_to(t1 + at);
        const int64_t before = device_now();
        const int64_t left = dsp_read(kBlocksLeft);
        const int64_t after = device_now();
        EXPECT_LE(left, left_at(before - t1)) << at;
        EXPECT_GE(left, left_at(after - t0)) << at;
    }
    advance_to(t1 + period);
    EXPECT_EQ(dsp_read(kBlocksLeft), 0) << "the block is over";
    dsp_write(kDmaControl, static_cast<uint16_t>(n));
    EXPECT_EQ(dsp_read(kBlocksLeft), 0) << "stopped";
    EXPECT_GE(ai_tick(), t1 + 100 * kMs) << "nothing to pace";
}

TEST_F(AudioDsp, SampleCounterStopsResumesAndRestarts) {
    // Samples counted between two time-base intervals [a0, a1] (start) and [b0, b1] (read).
    struct Bounds {
        uint64_t a0, a1;
    };
    const auto samples_between = [](uint64_t ticks) { return static_cast<uint32_t>(ticks * 48'000 / 40'500'000); };
    const auto advance = [](double seconds) {
        ppc_mttb(0, static_cast<uint32_t>(os_tb_now() + seconds * kTbPerSecond));
    };
    const auto start = [](uint32_t value) {
        Bounds b{os_tb_now(), 0};
        ai_control_write(value);
        b.a1 = os_tb_now();
        return b;
    };
    const auto expect_counted = [&](const Bounds& from, uint32_t base, const char* what) {
        const uint64_t b0 = os_tb_now();
        const uint32_t samples = ai_samples();
        const uint64_t b1 = os_tb_now();
        EXPECT_GE(samples, base + samples_between(b0 - from.a1)) << what;
        EXPECT_LE(samples, base + samples_between(b1 - from.a0)) << what;
        return samples;
    };

    EXPECT_EQ(ai_samples(), 0u);
    Bounds play = start(0x01);
    advance(1.0);
    expect_counted(play, 0, "playing");

    ai_control_write(0x00);
    const uint32_t stopped = ai_samples();
    EXPECT_GE(stopped, 48'000u);
    advance(1.0);
    EXPECT_EQ(ai_samples(), stopped) << "stopped";

    play = start(0x01);
    advance(0.5);
    expect_counted(play, stopped, "resumed");

    play = start(0x01 | 0x08 | 0x20 | kAi32kHz);
    EXPECT_EQ(ai_control_read(), 0x01 | kAi32kHz) << "bits 3 and 5 are not stored";
    advance(0.25);
    const uint32_t restarted = expect_counted(play, 0, "restarted, at 48 kHz whatever the DMA rate");
    EXPECT_LT(restarted, 13'000u);
}

TEST_F(AudioDsp, AudioDmaOutsideMemoryIsNotPlayed) {
    dsp_write(kDmaAddressHigh, 0x0180);  // just past main memory
    CaptureStderr();
    dsp_write(kDmaControl, 0x8005);
    EXPECT_THAT(GetCapturedStderr(),
                HasSubstr("audio: DMA block at 01800000 (160 bytes) outside memory, not played"));
}

// The audio DMA runs 160-byte blocks at 32 kHz under the AX program; the first
// block, whose frame was mixed and answered before it, has just started and
// the guest has acknowledged its interrupt. A block that starts sets the
// interrupt bit again.
class AudioPacing : public AudioDsp {
protected:
    void SetUp() override {
        AudioDsp::SetUp();
        ASSERT_NO_FATAL_FAILURE(boot_ax());
        ai_control_write(kAi32kHz);
        dsp_write(kDmaAddressLow, 0x1000);
        ASSERT_NO_FATAL_FAILURE(mix_and_answer_frame());
        start_ = device_now();
        dsp_write(kDmaControl, 0x8005);
        start_hi_ = device_now();
        ack(kAudioDmaInt);
        next_ = ai_tick();
        pending().store(0);
    }

    // Stops the audio DMA and starts it again: its first block starts at once.
    static void restart(uint16_t length) {
        dsp_write(kDmaControl, 0);
        dsp_write(kDmaControl, 0x8000 | length);
    }

    // Waits for the next block to be due; returns the time ai_tick reported.
    int64_t reach_next() {
        advance_to(next_);
        return next_;
    }

    // Expects ai_tick to start a block due at `due` and to report the one after.
    void expect_block_started(int64_t due, const char* what, int64_t period = kBlock5At32kHz) {
        ASSERT_FALSE(dsp_read(kControl) & kAudioDmaInt) << what;
        CaptureStderr();
        next_ = ai_tick();
        EXPECT_EQ(next_, due + period) << what;
        EXPECT_TRUE(dsp_read(kControl) & kAudioDmaInt) << what;
        EXPECT_EQ(pending().load(), 1u) << what;
        EXPECT_THAT(GetCapturedStderr(), Not(HasSubstr("without a new AX frame"))) << what;
    }

    // Expects ai_tick to hold the block back and look again in 250 us.
    void expect_waiting(const char* what) {
        const int64_t t0 = device_now();
        const int64_t again = ai_tick();
        const int64_t t1 = device_now();
        EXPECT_GE(again, t0 + kRepoll) << what;
        EXPECT_LE(again, t1 + kRepoll) << what;
        EXPECT_FALSE(dsp_read(kControl) & kAudioDmaInt) << what;
    }

    int64_t start_ = 0, start_hi_ = 0, next_ = 0;
};

TEST_F(AudioPacing, NextBlockWaitsForItsAnsweredFrame) {
    EXPECT_GE(next_, start_ + kBlock5At32kHz);
    EXPECT_LE(next_, start_hi_ + kBlock5At32kHz);

    const int64_t due = reach_next();
    expect_waiting("no new frame");
    mix_frame();
    expect_waiting("its mail not yet taken");
    take_mail();
    ack(kDspInt);
    expect_block_started(due, "frame mixed and answered");
}

TEST_F(AudioPacing, BlockWithoutItsFrameIsDroppedAfter50ms) {
    reach_next();
    const int64_t t0 = device_now();
    expect_waiting("the wait begins");
    const int64_t t1 = device_now();
    advance_to(t0 + 25 * kMs);
    expect_waiting("25 ms");

    advance_to(t1 + 50 * kMs);
    CaptureStderr();
    const int64_t before = device_now();
    const int64_t next = ai_tick();
    const int64_t after = device_now();
    EXPECT_THAT(GetCapturedStderr(), HasSubstr("audio: 1 blocks without a new AX frame"));
    EXPECT_GE(next, before + kBlock5At32kHz) << "paced on the clock from now";
    EXPECT_LE(next, after + kBlock5At32kHz);
    EXPECT_TRUE(dsp_read(kControl) & kAudioDmaInt);
}

// The report of the guest threads after a dropped block takes g_mx, which
// ranks above g_hw: it waits until the lock is released. Run in a fresh
// process, where PELLAM_AUDIODBG is read for the first time.
TEST_F(AudioPacing, DroppedBlockReportsTheThreadsOnlyWithoutTheHardwareLock) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("PELLAM_AUDIODBG", "1", 1);
            reach_next();
            ai_tick();  // the wait for the frame begins
            advance_to(device_now() + 50 * kMs);
            CaptureStderr();
            {
                std::lock_guard lock(g_hw);
                ai_tick();
            }
            const std::string under_lock = GetCapturedStderr();
            if (under_lock.find("blocks without a new AX frame") == std::string::npos) _exit(2);
            if (under_lock.find("no guest thread running") != std::string::npos) _exit(3);
            CaptureStderr();
            audio_dma_print_reports();
            _exit(GetCapturedStderr().find("no guest thread running") != std::string::npos ? 0 : 4);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(AudioPacing, ReleaseWaitsHalfABlockAfterTheAcknowledgement) {
    dsp_write(kDmaControl, 0);
    ASSERT_NO_FATAL_FAILURE(mix_and_answer_frame());
    dsp_write(kDmaControl, 0x8005);
    next_ = ai_tick();
    const int64_t due = reach_next();
    const int64_t a0 = device_now();
    ack(kAudioDmaInt);  // the guest acknowledges the first block late
    const int64_t a1 = device_now();
    ASSERT_NO_FATAL_FAILURE(mix_and_answer_frame());
    const int64_t release = ai_tick();
    EXPECT_GE(release, a0 + kBlock5At32kHz / 2);
    EXPECT_LE(release, a1 + kBlock5At32kHz / 2);
    advance_to(release);
    expect_block_started(due, "half a block after the acknowledgement");
}

TEST_F(AudioPacing, LateBlockRestartsTheClockFromNow) {
    ASSERT_NO_FATAL_FAILURE(mix_and_answer_frame());
    advance_to(next_ + kBlock5At32kHz + 100 * kMs + 1);
    const int64_t before = device_now();
    const int64_t next = ai_tick();
    const int64_t after = device_now();
    EXPECT_GE(next, before + kBlock5At32kHz);
    EXPECT_LE(next, after + kBlock5At32kHz);
}

TEST_F(AudioPacing, SomeBlocksFlowOnTheClockAlone) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        int64_t period;
    };
    const Case cases[] = {
        {"blocks over 2048 bytes", [&] { restart(65); }, 16'250'000},
        {"the DSP is not running AX", [&] { reset_and_unhalt(); }, kBlock5At32kHz},
        {"40 blocks in a row without a frame",
         [&] {
             CaptureStderr();  // the first 39 are dropped
             for (int i = 0; i < 40; ++i) restart(5);
             GetCapturedStderr();
         },
         kBlock5At32kHz},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        c.setup();
        ack(kAudioDmaInt);
        next_ = ai_tick();
        expect_block_started(reach_next(), c.what, c.period);
    }
}

TEST_F(AudioPacing, AfterFortyDroppedBlocksEveryBlockIsPlayed) {
    CaptureStderr();
    for (int i = 0; i < 39; ++i) restart(5);
    EXPECT_THAT(GetCapturedStderr(), HasSubstr("audio: 1 blocks without a new AX frame"));
    // Still no frame; a 51st dropped block would be reported.
    CaptureStderr();
    for (int i = 0; i < 12; ++i) restart(5);
    EXPECT_THAT(GetCapturedStderr(), Not(HasSubstr("without a new AX frame")));
}

TEST_F(AudioPacing, HandlerHoldsTheBlockBackWhileItRuns) {
    ASSERT_NE(aid_slot, guest_aid_handler) << "hooked";
    ASSERT_NO_FATAL_FAILURE(mix_and_answer_frame());
    const int64_t due = reach_next();
    // The outer run enters the handler again; neither run may release the block.
    handler_action = [&] {
        if (handler_runs == 1) aid_slot(guest_ctx);
        expect_waiting("inside the handler");
    };
    aid_slot(guest_ctx);
    EXPECT_EQ(handler_runs, 2);
    expect_block_started(due, "after the handler");
}

TEST_F(AudioPacing, HandlerLeftByAnExceptionNoLongerHoldsBlocks) {
    ASSERT_NO_FATAL_FAILURE(mix_and_answer_frame());
    const int64_t due = reach_next();
    handler_action = [] { throw std::runtime_error("unwound"); };
    EXPECT_THROW(aid_slot(guest_ctx), std::runtime_error);
    expect_block_started(due, "after the handler unwound");
}

}  // namespace
