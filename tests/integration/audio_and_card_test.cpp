// The DSP hand-shake, ARAM and the memory card, driven by guest code through
// the registers; saves outlive the run that made them.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/fixtures/test_game_layout.h"
#include "tests/integration/test_disc.h"

using namespace test_game;

namespace {

// The expected text covers the whole of standard output, so a missing, extra or reordered answer
// fails the test too.
TEST(AudioPath, DspBootsTakesCommandListsAndAramCopies) {
    const auto r = run_test_game({.scenario = kAudioPath});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "dsp boot 8071FEED, ready DCD10000\n"
              "list 0 answered DCD10002\n"
              "list 1 answered DCD10002\n"
              "aram round trip of 65536 bytes: same\n")
        << r.err;
}

// Both runs get the same card path, and the directory outlives them, so the file is all that links
// the two processes. The guest's save counter shows it: 1 after the first run, found as 1 and
// raised to 2 by the second.
TEST(MemoryCard, ASaveIsFoundByTheNextRun) {
    ScratchDir root;
    const std::string card = root.path() + "/saves/MemoryCardA.USA.raw";
    const auto first = run_test_game({.scenario = kCardSave, .options = {"--card", card}});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "no save yet\nsaved 1, read back intact\n") << first.err;
    // The file has the full card size, 2097152 bytes, however little the guest saved.
    EXPECT_EQ(std::filesystem::file_size(card), 2u * 1024 * 1024);

    const auto second = run_test_game({.scenario = kCardSave, .options = {"--card", card}});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, "found save 1\nsaved 2, read back intact\n") << second.err;
}

// A missing card is an answer the guest handles, not a fault, so the status stays 0.
TEST(MemoryCard, RunWithoutACardSaysSo) {
    const auto r = run_test_game({.scenario = kCardSave, .options = {"--no-card"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "no card\n") << r.err;
}

}  // namespace
