// The GameCube mixer's command lists: bus set-up and exchanges, output, the
// compressor, list control (jumps, skips, unknown and runaway lists), Wii
// lists and addresses outside guest memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/ax_mixer.h"
#include "runtime/console.h"
#include "runtime/guest_memory.h"

using testing::HasSubstr;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Physical addresses of the test's guest buffers.
constexpr uint32_t kList = 0x00100000;
// These buffers must not overlap. SetUp clears the four blocks just below kIn, from 0x00103600 up,
// so kZeros and the input blocks leave that gap between them.
constexpr uint32_t kRecord = 0x00102000;
constexpr uint32_t kZeros = 0x00103000;
constexpr uint32_t kIn = 0x00104000;     // five input blocks
constexpr uint32_t kGains = 0x00106000;  // compressor rows
constexpr uint32_t kOut = 0x00110000;
constexpr uint32_t kDump = 0x00120000;

// A bus block is 160 samples of 4 bytes, 640 or 0x280 bytes. The literal offsets 0x280, 0x500 and
// 0x780 used below are therefore one, two and three blocks.
constexpr int kN = 160;

// The helpers take physical addresses, as the command lists do, and add 0x80000000 to reach the
// same memory through the guest's cached mapping.
void w16(uint32_t phys, uint16_t v) { guest_w16(0x80000000u + phys, v); }
void w32(uint32_t phys, uint32_t v) { guest_w32(0x80000000u + phys, v); }
int32_t r32(uint32_t phys) { return static_cast<int32_t>(guest_r32(0x80000000u + phys)); }
int16_t r16(uint32_t phys) { return static_cast<int16_t>(guest_r16(0x80000000u + phys)); }
// A command list is a run of 16-bit words, so an address takes two of them, high half first:
// 0x00104000 becomes 0x0010, 0x4000.
uint16_t hi(uint32_t a) { return static_cast<uint16_t>(a >> 16); }
uint16_t lo(uint32_t a) { return static_cast<uint16_t>(a); }

// Input block j holds (j + 1) * 10 + i at sample i.
int32_t in(int j, int i) { return (j + 1) * 10 + i; }

using Buses = std::vector<std::vector<int32_t>>;

// Tests set the nine buses through command 0x00, run the commands under test, then read the buses
// back with dump(), so even the checks go through command lists in guest memory.
class AxMixer : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(mem_init()); }
    void SetUp() override {
        // This global selects the GameCube list format. It outlives the test, so TearDown puts it
        // back to 0; the Wii test clears it itself after SetUp.
        g_gamecube = 1;
        for (uint32_t i = 0; i < kAxBlock; i += 4) w32(kZeros + i, 0);
        // Counting down from 4 * kAxBlock writes kIn - 0xA00 up to kIn - 4. The 0x01 case starts
        // its nine blocks there, so the first four add nothing and the five inputs land on buses 4
        // to 8.
        for (uint32_t i = 4 * kAxBlock; i != 0; i -= 4) w32(kIn - i, 0);  // zero blocks before the inputs
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < kN; ++i) w32(kIn + j * kAxBlock + 4 * i, static_cast<uint32_t>(in(j, i)));
    }
    void TearDown() override { g_gamecube = 0; }

    static void run(const std::vector<uint16_t>& list, uint32_t at = kList) {
        for (size_t i = 0; i < list.size(); ++i) w16(at + 2 * static_cast<uint32_t>(i), list[i]);
        // Execution starts at kList whatever `at` is, so words placed elsewhere run only if the
        // list at kList jumps to them.
        ax_command_list(kList);
    }

    // Bus b starts at initial[b] and steps by delta[b].
    static void set_buses(const std::vector<int32_t>& initial, const std::vector<int16_t>& delta) {
        for (int b = 0; b < 9; ++b) {
            // A set-up record is 6 bytes a bus: a 32-bit start value, then a 16-bit signed step.
            // Bus 2, for example, has its value at offset 12 and its step at 16.
            w32(kRecord + 6 * b, static_cast<uint32_t>(initial[b]));
            w16(kRecord + 6 * b + 4, static_cast<uint16_t>(delta[b]));
        }
        run({0x0000, hi(kRecord), lo(kRecord), 0x000F});
    }
    static void set_constant_buses() {
        set_buses({1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000}, std::vector<int16_t>(9, 0));
    }

    static std::vector<int32_t> block(uint32_t phys) {
        std::vector<int32_t> b;
        for (int i = 0; i < kN; ++i) b.push_back(r32(phys + 4 * i));
        return b;
    }
    // All nine buses, through main out (0x06) and the two aux exchanges.
    static Buses dump() {
        // Main is stored first because the aux exchanges add their returned blocks into it;
        // returning zeros keeps it unchanged. The three destinations are 0x780 apart, three blocks
        // each, so bus k ends up at kDump + k * kAxBlock. The aux sends do not alter the aux buses
        // either, so a dump can be repeated.
        run({0x0006, hi(kDump), lo(kDump), 0x0004, hi(kDump + 0x780), lo(kDump + 0x780), hi(kZeros), lo(kZeros),
             0x0005, hi(kDump + 0xF00), lo(kDump + 0xF00), hi(kZeros), lo(kZeros), 0x000F});
        Buses b;
        for (int k = 0; k < 9; ++k) b.push_back(block(kDump + k * kAxBlock));
        return b;
    }
};

TEST_F(AxMixer, BusSetUp) {
    // In the first case a start value of 0 must win over the step: sample 1 stays 0 rather than
    // becoming 7. The last case gives each bus a different value and slope, so swapped or
    // misaligned records show up.
    struct Case {
        const char* what;
        std::vector<int32_t> initial;
        std::vector<int16_t> delta;
        std::function<int32_t(int bus, int i)> expected;
    } cases[] = {
        {"zero initial values clear, whatever the delta", std::vector<int32_t>(9, 0), std::vector<int16_t>(9, 7),
         [](int, int) { return 0; }},
        {"100 stepping by -1", std::vector<int32_t>(9, 100), std::vector<int16_t>(9, -1),
         [](int, int i) { return 100 - i; }},
        {"each bus its own record, in order", {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000},
         {-4, -3, -2, -1, 0, 1, 2, 3, 4}, [](int b, int i) { return 1000 * (b + 1) + (b - 4) * i; }},
    };
    for (const Case& c : cases) {
        set_buses(std::vector<int32_t>(9, 5), std::vector<int16_t>(9, 1));  // something to clear
        set_buses(c.initial, c.delta);
        const Buses b = dump();
        for (int k = 0; k < 9; ++k)
            for (int i = 0; i < kN; ++i) ASSERT_EQ(b[k][i], c.expected(k, i)) << c.what << ", bus " << k << ", " << i;
    }
    // Sample 0 holds the start value itself, so the last sample has taken 159 steps: 100 - 159 =
    // -59. The ramp must carry on through zero.
    set_buses(std::vector<int32_t>(9, 100), std::vector<int16_t>(9, -1));
    EXPECT_EQ(dump()[kMainL][kN - 1], -59);
}

// Each command runs on buses holding 1000 (b + 1); `expected` gives the buses
// afterwards and `stored` the blocks it must write, as (address, old bus).
TEST_F(AxMixer, BusExchangeCommands) {
    // The four return blocks of 0x13 have separate addresses in the list, while 0x04, 0x05 and
    // 0x09 take one address and read consecutive blocks from it.
    const uint32_t in0 = kIn, in1 = kIn + kAxBlock, in2 = kIn + 2 * kAxBlock, in3 = kIn + 3 * kAxBlock;
    auto old = [](int b) { return 1000 * (b + 1); };
    struct Case {
        const char* what;
        std::vector<uint16_t> command;
        std::function<int32_t(int bus, int i)> expected;
        std::vector<std::pair<uint32_t, int>> stored;
    } cases[] = {
        {"0x01 adds nine blocks scaled by main, aux A and aux B volumes",
         {0x0001, hi(kIn - 4 * kAxBlock), lo(kIn - 4 * kAxBlock), 0x8000, 0x4000, 0x0000},
         [&](int b, int i) {
             const int32_t block = b >= 4 && b < 9 ? in(b - 4, i) : 0;  // the blocks before kIn are zero
             // Volumes are fractions of 0x8000. Bus 4 at sample 1 gets in(0, 1) = 11 at 0x4000,
             // and (11 * 0x4000) >> 15 = 5, so it ends at 5005. Buses 6 to 8 have real input but
             // volume 0, so they must not change.
             const int32_t volume = b < 3 ? 0x8000 : b < 6 ? 0x4000 : 0;
             return old(b) + ((block * volume) >> 15);
         },
         {}},
        {"0x04 sends aux A and returns into main",
         {0x0004, hi(kOut), lo(kOut), hi(kIn), lo(kIn)},
         [&](int b, int i) { return b < 3 ? old(b) + in(b, i) : old(b); },
         {{kOut, kAuxAL}, {kOut + 0x280, kAuxAR}, {kOut + 0x500, kAuxAS}}},
        {"0x05 sends aux B and returns into main",
         {0x0005, hi(kOut), lo(kOut), hi(kIn), lo(kIn)},
         [&](int b, int i) { return b < 3 ? old(b) + in(b, i) : old(b); },
         {{kOut, kAuxBL}, {kOut + 0x280, kAuxBR}, {kOut + 0x500, kAuxBS}}},
        {"0x06 stores main", {0x0006, hi(kOut), lo(kOut)}, [&](int b, int) { return old(b); },
         {{kOut, kMainL}, {kOut + 0x280, kMainR}, {kOut + 0x500, kMainS}}},
        {"0x07 loads one block into main left and right",
         {0x0007, hi(in1), lo(in1)},
         [&](int b, int i) { return b == kMainS ? 0 : b < 2 ? in(1, i) : old(b); },
         {}},
        {"0x09 adds three blocks into main", {0x0009, hi(kIn), lo(kIn)},
         [&](int b, int i) { return b < 3 ? old(b) + in(b, i) : old(b); }, {}},
        {"0x10 swaps aux B left and right, adding the new ones into main",
         {0x0010, hi(kOut), lo(kOut), hi(kIn), lo(kIn)},
         [&](int b, int i) {
             // The returned blocks replace aux B left and right and are also added to main left
             // and right. Aux B surround takes no part.
             if (b == kAuxBL || b == kAuxBR) return in(b - kAuxBL, i);
             return b < 2 ? old(b) + in(b, i) : old(b);
         },
         {{kOut, kAuxBL}, {kOut + 0x280, kAuxBR}}},
        {"0x11 loads minus the block left, the block right",
         {0x0011, hi(in2), lo(in2)},
         [&](int b, int i) { return b == kMainL ? -in(2, i) : b == kMainR ? in(2, i) : b == kMainS ? 0 : old(b); },
         {}},
        {"0x13 sends aux A and aux B surround, adds four blocks",
         {0x0013, hi(kOut), lo(kOut), hi(kOut + 0x780), lo(kOut + 0x780), hi(in0), lo(in0), hi(in1), lo(in1),
          hi(in2), lo(in2), hi(in3), lo(in3)},
         [&](int b, int i) {
             switch (b) {
             case kMainL: return old(b) + in(0, i);
             case kMainR: return old(b) + in(1, i);
             case kAuxBL: return old(b) + in(2, i);
             case kAuxBR: return old(b) + in(3, i);
             default: return old(b);
             }
         },
         {{kOut, kAuxAL}, {kOut + 0x280, kAuxAR}, {kOut + 0x500, kAuxAS}, {kOut + 0x780, kAuxBS}}},
    };
    for (const Case& c : cases) {
        set_constant_buses();
        // Clearing four blocks, the most a case stores (0x13), keeps an earlier case's output from
        // passing for this one's.
        for (uint32_t i = 0; i < 0xA00; i += 4) w32(kOut + i, 0);
        std::vector<uint16_t> list = c.command;
        list.push_back(0x000F);
        run(list);
        // Each bus held its own constant, so a stored block identifies its bus. Finding the old
        // value also proves that the command sent the bus before changing it.
        for (const auto& [address, bus] : c.stored)
            EXPECT_EQ(block(address), std::vector<int32_t>(kN, old(bus))) << c.what << ": bus " << bus;
        const Buses b = dump();
        for (int k = 0; k < 9; ++k)
            for (int i = 0; i < kN; ++i) ASSERT_EQ(b[k][i], c.expected(k, i)) << c.what << ", bus " << k << ", " << i;
    }
}

TEST_F(AxMixer, OutputSaturatesRightThenLeft) {
    // Left falls from 40000 to 39841 over the block, still above 32767, so every left sample must
    // clamp. Surround is written as 32-bit samples to the first address, the stereo pairs to the
    // second.
    set_buses({40000, -40000, 7, 0, 0, 0, 0, 0, 0}, {-1, 0, 0, 0, 0, 0, 0, 0, 0});
    run({0x000E, hi(kOut), lo(kOut), hi(kDump), lo(kDump), 0x000F});
    for (int i = 0; i < kN; ++i) {
        // A stereo frame is 4 bytes with the right sample first, at offset 0, and the left at
        // offset 2.
        ASSERT_EQ(r16(kDump + 4 * i), -32768) << i;
        ASSERT_EQ(r16(kDump + 4 * i + 2), 32767) << i;
        ASSERT_EQ(r32(kOut + 4 * i), 7) << i;
    }
}

TEST_F(AxMixer, ListControl) {
    const std::vector<uint16_t> store = {0x0006, hi(kOut), lo(kOut)};
    // The appended store is a probe: it runs only if the mixer steps over the head by exactly the
    // right number of bytes. If 0x08 took fewer than 22, a leftover 0xFFFF would be read as a
    // command.
    auto with_store = [&](std::vector<uint16_t> head, bool end = true) {
        head.insert(head.end(), store.begin(), store.end());
        if (end) head.push_back(0x000F);
        return head;
    };
    struct Case {
        const char* what;
        std::vector<uint16_t> list;
        bool stored;
        int frames;
        const char* log;
    } cases[] = {
        {"an unknown command ends the list", with_store({0x0014}), false, 0,
         "ax: unknown command 0014 in the GameCube's list at 00100000"},
        {"0x08 takes 22 bytes", with_store({0x0008, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                             0xFFFF, 0xFFFF}),
         true, 1, ""},
        {"0x0A to 0x0C take 2 bytes", with_store({0x000A, 0x000B, 0x000C}), true, 1, ""},
        {"0x0D continues elsewhere", {0x000D, hi(kList + 0x100), lo(kList + 0x100)}, true, 1, ""},
        {"a list looping on itself stops", {0x000D, hi(kList), lo(kList)}, false, 0, ""},
        {"the end command stops before the rest", {0x000F, 0x0006, hi(kOut), lo(kOut)}, false, 1, ""},
    };
    // This is the target of the 0x0D case. It is written once, before the loop; the longest case
    // list is 15 words, 30 bytes, so none reaches offset 0x100 and overwrites it.
    for (uint32_t i = 0; i < store.size(); ++i) w16(kList + 0x100 + 2 * i, store[i]);
    w16(kList + 0x100 + 2 * static_cast<uint32_t>(store.size()), 0x000F);
    for (const Case& c : cases) {
        set_constant_buses();
        // The marker differs from the 1000 that main left holds, so the word at kOut tells whether
        // the store ran.
        w32(kOut, 0xDEADBEEF);
        const uint64_t frames = g_ax_frame;
        CaptureStderr();
        run(c.list);
        const std::string log = GetCapturedStderr();
        EXPECT_EQ(r32(kOut), c.stored ? 1000 : static_cast<int32_t>(0xDEADBEEF)) << c.what;
        // The frame count rises only for lists that reach the end command; those stopped by an
        // unknown command or by looping leave it alone. The counter is global, so the difference
        // is compared.
        EXPECT_EQ(g_ax_frame, frames + c.frames) << c.what;
        EXPECT_THAT(log, HasSubstr(c.log)) << c.what;
    }
}

// Rows of gains: row r is 0x4000 + r for every sample.
TEST_F(AxMixer, CompressorHoldsAndRecovers) {
    for (uint32_t row = 0; row < 20; ++row)
        for (int i = 0; i < kN; ++i) w16(kGains + row * 320 + 2 * i, static_cast<uint16_t>(0x4000 + row));
    // The steps depend on their order, as the position carries over. A block over the threshold
    // uses the row at the current position and then sets the position to 3; a quieter one first
    // lowers a non-zero position, then uses that position plus 11. From 3 it goes to 2 and row 13.
    // The first step sits exactly at 4000 and does not count as over.
    struct Step {
        const char* what;
        int32_t left, right;
        int row;  // -1: the buses stay as they are
        uint16_t pos_after;
    } steps[] = {
        {"below the threshold, nothing held: unchanged", 4000, -4000, -1, 0},
        {"over: row 0, hold 3", 5000, 100, 0, 3},
        {"below: recovering row 2 + 11", 100, 100, 13, 2},
        {"a negative right sample is over: row 2", 100, -5000, 2, 3},
        {"below", 100, 100, 13, 2},
        {"below", 100, 100, 12, 1},
        {"below", 100, 100, 11, 0},
        {"below, nothing held", 100, 100, -1, 0},
    };
    g_ax_compressor_pos = 0;
    for (const Step& s : steps) {
        set_buses({s.left, s.right, 0, 0, 0, 0, 0, 0, 0}, std::vector<int16_t>(9, 0));
        // The words after the command are the threshold, the hold length and the address of the
        // gain rows.
        run({0x0012, 4000, 3, hi(kGains), lo(kGains), 0x000F});
        const Buses b = dump();
        // 0x8000 leaves a sample unchanged after the shift by 15. In row 2, -5000 * 0x4002 >> 15
        // rounds down to -2501, where row 0 would give exactly -2500.
        const int64_t gain = s.row < 0 ? 0x8000 : 0x4000 + s.row;
        EXPECT_EQ(b[kMainL][kN - 1], (s.left * gain) >> 15) << s.what;
        EXPECT_EQ(b[kMainR][0], (s.right * gain) >> 15) << s.what;
        EXPECT_EQ(g_ax_compressor_pos, s.pos_after) << s.what;
    }
}

TEST_F(AxMixer, WiiListsAreWalkedButNotMixed) {
    g_gamecube = 0;
    const uint64_t frames = g_ax_frame;
    CaptureStderr();
    // The argument counts matter here: with a wrong length for 0x0005 or 0x000D, the walk would
    // take an argument as a command. The second list shows that 0x000F, the GameCube's end
    // command, is unknown in this format, so the two lists together add one frame.
    run({0x0005, 1, 2, 3, 4, 5, 0x000D, 1, 2, 3, 4, 5, 6, 7, 8, 0x000E});
    run({0x000F});
    const std::string log = GetCapturedStderr();
    EXPECT_EQ(g_ax_frame, frames + 1);
    EXPECT_THAT(log, HasSubstr("ax: unknown command 000F in the list at 00100000"));
}

TEST_F(AxMixer, AddressesOutsideGuestMemoryAreSkipped) {
    set_constant_buses();
    // The voice list, both output addresses and the block for 0x0009 all point outside guest
    // memory. Main left must still be 1000 at the end, so the 0x0009 add had no effect.
    run({0x0002, 0x1FFF, 0x0000, 0x0003, 0x000E, 0x1FFF, 0x0000, 0x1FFF, 0x0000, 0x0009, 0x1900, 0, 0x000F});
    // Taken after the first list, so that only the unreadable list is measured: it must not count
    // as a frame.
    const uint64_t frames = g_ax_frame;
    ax_command_list(0x1FFF0000);  // the list itself
    EXPECT_EQ(g_ax_frame, frames);
    EXPECT_EQ(dump()[kMainL][0], 1000);
}

}  // namespace
