// The video interface's registers, timing and retrace. Beam positions are
// driven by moving the guest time base, never by sleeping: each check accepts
// the positions between the time base read just before and just after.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "hw/hw.h"
#include "hw/hw_clock.h"
#include "hw/video_interface.h"
#include "runtime/console.h"
#include "runtime/ppc_interface.h"
#include "runtime/time_base.h"
#include "video/video_handover.h"

namespace {

using Registers = std::vector<std::pair<uint32_t, uint16_t>>;

// This is a quarter of a 162 MHz bus clock, 40.5 million time base ticks a second. It holds only
// while g_bus_mhz is the 162 that SetUp stores.
constexpr double kTbPerSecond = 162 * 250'000.0;

// 525 half-lines of 429 ticks at 13.5 MHz: EQU 6, ACV 240, blanking 24+3+25+2.
const Registers kNtsc = {{0x00, 0x0F06}, {0x06, 429}, {0x0C, 24}, {0x0E, 3}, {0x10, 25}, {0x12, 2}};
// 625 half-lines of 432 ticks: EQU 5, ACV 287, blanking 35+1+36+1.
const Registers kPal = {{0x00, 0x11F5}, {0x06, 432}, {0x0C, 35}, {0x0E, 1}, {0x10, 36}, {0x12, 1}};
// Progressive at the 27 MHz clock: 1050 half-lines (EQU 12, ACV 480, blanking 108) of 429 ticks.
const Registers kProgressive = {{0x00, 0x1E0C}, {0x06, 429}, {0x0C, 54}, {0x0E, 0},
                                {0x10, 54},     {0x12, 0},   {0x6C, 1}};

// A timing test programs registers, opens a field with start_field, moves guest time with
// advance_to and compares read_beam's values with its bounds. The time base goes on running by
// itself, so a position is known only as an interval. The displayed line count, stride and retrace
// count have no reset in SetUp, so tests plant a marker value or compare differences.
class VideoInterface : public testing::Test {
protected:
    // Table tests also call this by hand before each row, because gtest runs it only once per
    // test.
    void SetUp() override {
        g_bus_mhz = 162;
        g_gamecube = 0;
        time_base_start();
        // Both halves are zeroed because advance_to writes only the low one and relies on the high
        // one staying 0.
        ppc_mttb(1, 0);
        ppc_mttb(0, 0);
        for (uint32_t offset = 0; offset < 0x80; offset += 2) vi_write(offset, 0);
        // Cleared last, so that nothing the register writes above leave pending is taken for a
        // test's own interrupt.
        pending().store(0);
    }

    static std::atomic_ref<uint32_t> pending() { return std::atomic_ref<uint32_t>(g_ppc_pending); }

    // Registers that a table leaves out keep the zero SetUp gave them, which is how the fallback
    // rows get their gaps.
    static void program(const Registers& registers) {
        for (const auto& [offset, value] : registers) vi_write(offset, value);
    }

    // Starts a field with `start` and remembers the time bases that bound its start.
    void start_field(void (*start)() = vi_start_frame) {
        // The field's real start falls somewhere between these two readings, and read_beam uses
        // both as bounds.
        field_lo_ = os_tb_now();
        start();
        field_hi_ = os_tb_now();
    }

    // Moves guest time to `ticks` video clock ticks (at `rate`) after the field start.
    void advance_to(double ticks, double rate) {
        // Counting from the later bound means at least `ticks` have passed since the real start.
        // One 858-tick line at 13.5 MHz is 2574 time base ticks. The sum must stay below 2^32,
        // about 106 seconds of guest time.
        ppc_mttb(0, static_cast<uint32_t>(field_hi_ + ticks / rate * kTbPerSecond));
    }

    struct Reading {
        // The bounds cover both register reads, which happen one after the other and need not see
        // the same line.
        double ticks_lo, ticks_hi;  // video ticks since the field start, bounds
        uint16_t vertical, horizontal;
    };

    Reading read_beam(double rate) {
        const uint64_t before = os_tb_now();
        const uint16_t vertical = vi_read(0x2C);
        const uint16_t horizontal = vi_read(0x2E);
        const uint64_t after = os_tb_now();
        const auto to_ticks = [&](double tb) { return tb / kTbPerSecond * rate; };
        // The lower bound pairs the earliest read with the latest start, the upper bound the
        // latest read with the earliest start. Each is widened by one time base tick for rounding.
        // The subtraction is unsigned, so guest time must not be set back before the field start
        // when this is used.
        return {to_ticks(double(before - field_hi_) - 1), to_ticks(double(after - field_lo_) + 1), vertical,
                horizontal};
    }

    uint64_t field_lo_ = 0, field_hi_ = 0;
};

// Vertical positions that a beam anywhere in [ticks_lo, ticks_hi] may show.
bool vertical_fits(const auto& r, uint32_t line_ticks, uint32_t lines) {
    // Lines count from 1 and wrap: with 263 lines, tick 225654 is line index 263, which reads as 1
    // again. A lower bound slightly below zero, possible right after a start, truncates to line
    // index 0.
    for (auto line = uint64_t(r.ticks_lo / line_ticks); line <= uint64_t(r.ticks_hi / line_ticks); ++line)
        if (line % lines + 1 == r.vertical) return true;
    return false;
}

// Besides the registers, a row holds the expected results: the field period, the clock ticks in a
// full line, the video clock rate and the lines in a field.
struct TimingCase {
    const char* name;
    Registers registers;
    int64_t period_ns;
    uint32_t line_ticks;
    double rate;
    uint32_t lines;
};

// For NTSC, 525 half-lines of 429 ticks are 225225 ticks, or 16683333 ns at 13.5 MHz. A line is
// two half-lines, 858 ticks, and 262.5 lines round up to 263. Rows with unusable timing expect
// these same numbers; the one that is too long would last about 38 ms.
const TimingCase kTimingCases[] = {
    {"all zero", {}, 16'683'333, 858, 13.5e6, 263},
    {"NTSC", kNtsc, 16'683'333, 858, 13.5e6, 263},
    {"PAL", kPal, 20'000'000, 864, 13.5e6, 313},
    {"progressive at 27 MHz", kProgressive, 16'683'333, 858, 27e6, 525},
    {"NTSC without half-line width", {{0x00, 0x0F06}, {0x0C, 24}, {0x0E, 3}, {0x10, 25}, {0x12, 2}},
     16'683'333, 858, 13.5e6, 263},
    {"field too long (above 25 ms)", {{0x00, 0x1F06}, {0x06, 500}, {0x0C, 24}, {0x0E, 3}},
     16'683'333, 858, 13.5e6, 263},
    {"NTSC at the 27 MHz clock (field too short)", {{0x00, 0x0F06}, {0x06, 429}, {0x6C, 1}},
     16'683'333, 858, 13.5e6, 263},
};

TEST_F(VideoInterface, FieldPeriodFollowsTheTimingRegistersOrFallsBackToNtsc) {
    for (const TimingCase& c : kTimingCases) {
        // Without this reset a short row would inherit registers from the row before, such as the
        // 27 MHz clock select that the progressive row puts in 0x6C.
        SetUp();
        program(c.registers);
        EXPECT_EQ(hw_vi_field_period(), c.period_ns) << c.name;
    }
}

TEST_F(VideoInterface, VerticalBeamCountsLinesOfTheFieldAndWraps) {
    for (const TimingCase& c : kTimingCases) {
        SetUp();
        program(c.registers);
        start_field();
        uint16_t highest = 0;
        // Three lines past the end of the field show the count starting again from 1.
        for (uint32_t line = 0; line < c.lines + 3; ++line) {
            // The middle of a line leaves the most room before the read could slip into the next
            // one.
            advance_to((line + 0.5) * c.line_ticks, c.rate);
            const Reading r = read_beam(c.rate);
            ASSERT_TRUE(vertical_fits(r, c.line_ticks, c.lines))
                << c.name << ": line " << line << " read as " << r.vertical;
            highest = std::max(highest, r.vertical);
        }
        EXPECT_LE(highest, c.lines) << c.name;
    }
}

TEST_F(VideoInterface, HorizontalBeamCountsClockTicksWithinTheLine) {
    for (const TimingCase& c : kTimingCases) {
        SetUp();
        program(c.registers);
        start_field();
        Reading r;
        uint64_t lo, hi;
        // A read that the system preempted across a line end is tried again.
        for (int attempt = 0; attempt < 5; ++attempt) {
            // A quarter into line index 10 is tick 8794.5 for an 858-tick line, so the horizontal
            // register should read about 215. Each attempt sets guest time back to this same
            // point.
            advance_to(10 * c.line_ticks + c.line_ticks / 4.0, c.rate);
            r = read_beam(c.rate);
            lo = uint64_t(r.ticks_lo), hi = uint64_t(r.ticks_hi);
            if (lo / c.line_ticks == hi / c.line_ticks) break;
        }
        // The remainders below are ordered only when both bounds lie on one line; across a line
        // end the upper remainder could be the smaller one.
        ASSERT_EQ(lo / c.line_ticks, hi / c.line_ticks) << c.name << ": every read took too long";
        EXPECT_GE(r.horizontal, lo % c.line_ticks + 1) << c.name;
        EXPECT_LE(r.horizontal, hi % c.line_ticks + 1) << c.name;
    }
}

TEST_F(VideoInterface, TimeBaseSetBeforeTheFieldStartReadsAsTheTop) {
    program(kNtsc);
    ppc_mttb(0, 10'000'000);
    vi_start_frame();
    ppc_mttb(0, 1'000);
    EXPECT_EQ(vi_read(0x2C), 1);
    EXPECT_EQ(vi_read(0x2E), 1);
}

TEST_F(VideoInterface, RetraceStartsANewField) {
    program(kNtsc);
    start_field();
    advance_to(100.5 * 858, 13.5e6);
    // Guest time stands at line index 100, which reads as 101; this proves that the beam had left
    // the top before the retrace.
    ASSERT_GT(vi_read(0x2C), 90);
    start_field(hw_vi_retrace);
    const Reading r = read_beam(13.5e6);
    EXPECT_TRUE(vertical_fits(r, 858, 263)) << r.vertical;
    // vertical_fits accepts whatever the measured interval allows, so this separately ties the
    // beam to the top of the new field.
    EXPECT_LT(r.vertical, 5);
}

TEST_F(VideoInterface, RegisterReadsAndWrites) {
    vi_write(0x02, 0x0003);
    EXPECT_EQ(vi_read(0x02), 0x0001) << "the reset bit is never stored";
    vi_write(0x6E, 0x1234);
    EXPECT_EQ(vi_read(0x6E), 0) << "0x6E always reads 0";
    vi_write(0x6C, 0x0001);
    EXPECT_EQ(vi_read(0x6C), 0x0001);
    vi_write(0x48, 0x2800);
    EXPECT_EQ(vi_read(0x49), 0x2800) << "an odd offset reads its even register";
}

TEST_F(VideoInterface, OffsetsPastTheLastRegisterHoldNothing) {
    // Known values go in first: if offsets wrapped at 0x80, the writes of 0xFFFF would land on
    // them and the checks at the end would show it.
    program(kNtsc);
    for (uint32_t offset = 0x80; offset < 0x1000; offset += 2) vi_write(offset, 0xFFFF);
    for (uint32_t offset = 0x80; offset < 0x1000; offset += 2) ASSERT_EQ(vi_read(offset), 0) << std::hex << offset;
    for (const auto& [offset, value] : kNtsc) EXPECT_EQ(vi_read(offset), value) << std::hex << offset;
    EXPECT_EQ(hw_vi_field_period(), 16'683'333);
}

TEST_F(VideoInterface, ActiveLinesReachTheVideoThreadDoubledWhenInterlaced) {
    // 123 matches none of the later results, so a line count that was not handed over stands out.
    video_set_lines(123);
    vi_write(0x00, 0x0006);  // ACV 0: nothing to tell
    EXPECT_EQ(video_lines(), 123u);
    // The active lines are the value shifted right by four: 0x0F06 gives 0xF0, which is 240,
    // doubled to 480 for an interlaced picture.
    vi_write(0x00, 0x0F06);  // ACV 240, interlaced
    EXPECT_EQ(video_lines(), 480u);
    // Bit 2 of this register selects non-interlaced. Writing it alone hands over a new line count,
    // with no write to 0x00 needed.
    vi_write(0x02, 0x0005);  // non-interlaced
    EXPECT_EQ(video_lines(), 240u);
    vi_write(0x02, 0x0001);
    EXPECT_EQ(video_lines(), 480u);
    vi_write(0x02, 0x0004);
    vi_write(0x00, 0x11F5);  // ACV 287
    EXPECT_EQ(video_lines(), 287u);
}

TEST_F(VideoInterface, StrideReachesTheVideoThreadIn32ByteUnits) {
    // The stride is bits 8 to 14 times 32. 0x2800 gives 40 units, or 1280 bytes; 0x9400 has the
    // top bit dropped and gives 20 units, or 640; the low byte of 0x7FFF plays no part.
    const struct {
        uint16_t value;
        unsigned stride;
    } cases[] = {{0x2800, 1280}, {0x1400, 640}, {0x9400, 640}, {0x7FFF, 127 * 32}, {0x0200, 64}};
    for (const auto& c : cases) {
        // Two neighbouring rows both expect 640, so without this marker the second could pass on
        // the first one's value.
        video_set_stride(1000);
        vi_write(0x48, c.value);
        EXPECT_EQ(video_stride(), c.stride) << std::hex << c.value;
    }
}

TEST_F(VideoInterface, TopFieldAddressReachesTheVideoThread) {
    // Bit 12 of the high half selects 32-byte units. 0x1001 and 0x8900 join to 0x018900, and
    // shifted left by five that is 0x00312000.
    const struct {
        uint16_t high, low;
        unsigned address;
    } cases[] = {
        {0x0031, 0x2000, 0x00312000},  // bytes
        {0x0F31, 0x2000, 0x00312000},  // bits above the address byte are not address
        {0x1001, 0x8900, 0x00312000},  // 32-byte units
        {0x10FF, 0xFFFF, 0x1FFFFFE0},
    };
    for (const auto& c : cases) {
        vi_write(0x1C, c.high);
        vi_write(0x1E, c.low);
        EXPECT_EQ(video_xfb(), c.address) << std::hex << c.high << ' ' << c.low;
    }
    // The low half goes first here, so the final address can only come from the write to the high
    // half.
    vi_write(0x1E, 0x0000);
    vi_write(0x1C, 0x0031);  // either half hands the whole address over
    EXPECT_EQ(video_xfb(), 0x00310000u);
}

TEST_F(VideoInterface, EnabledDisplayInterruptsFireAtEveryRetrace) {
    // Bit 12 enables an interrupt and bit 15 is its status. Both enabled registers must fire at a
    // retrace, whatever line they name.
    vi_write(0x30, 0x1107);  // enabled, names line 263
    vi_write(0x34, 0x0001);  // disabled
    vi_write(0x38, 0x1001);  // enabled, names line 1
    vi_write(0x3C, 0x8000);  // status without enable
    EXPECT_FALSE(vi_interrupt_asserted());
    for (int field = 0; field < 3; ++field) {
        const int retraces = video_retraces();
        // Cleared each round, so that the pending bit checked below comes from this retrace.
        pending().store(0);
        hw_vi_retrace();
        EXPECT_EQ(vi_read(0x30), 0x9107);
        EXPECT_EQ(vi_read(0x34), 0x0001);
        EXPECT_EQ(vi_read(0x38), 0x9001);
        EXPECT_TRUE(vi_interrupt_asserted());
        EXPECT_EQ(pending().load(), 1u);
        EXPECT_EQ(video_retraces(), retraces + 1);
        // Writing the value back without bit 15 clears the status; the line is checked once both
        // registers are acknowledged.
        vi_write(0x30, 0x1107);  // the guest acknowledges
        vi_write(0x38, 0x1001);
        EXPECT_FALSE(vi_interrupt_asserted());
    }
}

TEST_F(VideoInterface, DisabledDisplayInterruptsNeverFire) {
    vi_write(0x30, 0x0107);
    vi_write(0x34, 0x0001);
    for (int field = 0; field < 3; ++field) {
        const int retraces = video_retraces();
        hw_vi_retrace();
        EXPECT_EQ(vi_read(0x30), 0x0107);
        EXPECT_FALSE(vi_interrupt_asserted());
        EXPECT_EQ(pending().load(), 0u);
        EXPECT_EQ(video_retraces(), retraces + 1) << "the retrace is counted all the same";
    }
}

TEST_F(VideoInterface, NtscPresetChangesNothing) {
    std::vector<uint16_t> before;
    for (uint32_t offset = 0; offset < 0x80; offset += 2) {
        // Each register gets a value of its own, so a preset that changed or swapped one would be
        // noticed.
        if (offset != 0x2C && offset != 0x2E) vi_write(offset, uint16_t(0x0100 + offset));
        // The value read back is kept, not the one written, because some registers do not store
        // all bits: 0x02 is given 0x0102 and reads 0x0100. Beam registers are pushed too, which
        // keeps offset / 2 a valid index.
        before.push_back(vi_read(offset));
    }
    hw_vi_preset(false);
    for (uint32_t offset = 0; offset < 0x80; offset += 2) {
        if (offset == 0x2C || offset == 0x2E) continue;  // the beam moves
        EXPECT_EQ(vi_read(offset), before[offset / 2]) << std::hex << offset;
    }
}

TEST_F(VideoInterface, PalPresetSeedsTheBootStateWithoutHandOvers) {
    // The stride register and the line count get known values, to show that the preset neither
    // clears other registers nor hands anything over.
    vi_write(0x48, 0x2800);
    video_set_lines(123);
    const unsigned xfb = video_xfb();
    hw_vi_preset(true);
    // The two display interrupts are seeded enabled but without status, so nothing is asserted
    // until the retrace below fires both.
    const std::pair<uint32_t, uint16_t> seeded[] = {{0x00, 0x0006}, {0x02, 0x0101}, {0x30, 0x1107},
                                                    {0x32, 0x01AE}, {0x34, 0x1001}, {0x36, 0x0001}};
    for (const auto& [offset, value] : seeded) EXPECT_EQ(vi_read(offset), value) << std::hex << offset;
    EXPECT_EQ(vi_read(0x48), 0x2800);
    EXPECT_EQ(video_lines(), 123u);
    EXPECT_EQ(video_xfb(), xfb);
    EXPECT_FALSE(vi_interrupt_asserted());

    hw_vi_retrace();
    EXPECT_EQ(vi_read(0x30), 0x9107);
    EXPECT_EQ(vi_read(0x34), 0x9001);
    EXPECT_EQ(pending().load(), 1u);
}

}  // namespace
