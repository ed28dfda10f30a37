// The sample game's best score on the memory card and its loader thread,
// acted out by the test game with the sample's own code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "sample/game/garden_layout.h"
#include "sample/game/sample_areas.h"
#include "sample/game/save_game.h"
#include "tests/fixtures/test_game_layout.h"
#include "tests/integration/test_disc.h"

using namespace test_game;

namespace {

ProcessResult best_score_run(const std::string& card, uint32_t score) {
    return run_test_game({.scenario = kBestScore, .argument = score, .options = {"--card", card}});
}

// Overwrites the card file's page at `offset` with what an erase leaves.
void erase_page(const std::string& card, uint32_t offset) {
    std::fstream f(card, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offset);
    const std::string erased(0x80, '\xFF');
    f.write(erased.data(), erased.size());
}

constexpr char kPrefix[] = "Tandemry Kip 2 sample: ";

TEST(SampleBestScore, SavesInTurnsAndKeepsTheLastGoodSaveWhenTheNewestIsBroken) {
    ScratchDir root;
    const std::string card = root.path() + "/MemoryCardA.USA.raw";
    struct Step {
        uint32_t store;
        std::string out;
        uint32_t damage = 0;  // card offset of a page to erase after the run, 0: none
    };
    const std::string p = kPrefix;
    const Step steps[] = {
        {0, p + "no best score on the memory card yet\n"},
        {5, p + "no best score on the memory card yet\n" + p + "best score 5 saved to the memory card\n"},
        {7, p + "best score on the memory card: 5\n" + p + "best score 7 saved to the memory card\n"},
        // The save of 7 went to the second slot; a save cut off after its erase leaves it blank.
        {0, p + "best score on the memory card: 7\n", sample::kSaveSlotOffsets[1]},
        {0, p + "best score on the memory card: 5\n"},
        {9, p + "best score on the memory card: 5\n" + p + "best score 9 saved to the memory card\n"},
        {0, p + "best score on the memory card: 9\n"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.out);
        const auto r = best_score_run(card, step.store);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, step.out) << r.err;
        if (step.damage) erase_page(card, step.damage);
    }
}

TEST(SampleBestScore, WithoutACardTheGameGoesOnAndSaysSo) {
    const auto r = run_test_game({.scenario = kBestScore, .argument = 3, .options = {"--no-card"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(kPrefix) + "no memory card, no best score\n" + kPrefix +
                         "no memory card, the score is not saved\n");
}

// Every orb of the disc's areas can be reached: inside Kip's walk, clear of
// the pool, not where Kip starts, at most a jump high.
TEST(SampleAreas, EveryOrbCanBeReached) {
    using namespace sample;
    for (const Area& area : sample_areas()) {
        for (uint32_t i = 0; i < area.orb_count; ++i) {
            SCOPED_TRACE("area " + std::to_string(area.number) + " orb " + std::to_string(i));
            const Orb& o = area.orbs[i];
            EXPECT_LT(std::max(std::abs(o.x), std::abs(o.z)), kWalkLimit);
            EXPECT_TRUE(std::abs(o.x - kPoolCentre.x) > kPoolHalfX + 0.5f || std::abs(o.z - kPoolCentre.z) > kPoolHalfZ + 0.5f);
            EXPECT_GT(std::hypot(o.x - kKipStart.x, o.z - kKipStart.z), 1.5f);
            EXPECT_GE(o.height, 1.0f);
            EXPECT_LE(o.height, 1.8f);
        }
    }
}

TEST(SampleAreaLoader, TheSecondThreadReadsTheAreaWhileTheMainThreadReadsAndSleeps) {
    const auto r = run_test_game({.scenario = kAreaLoader, .argument = 1, .files = sample_area_files()});
    ASSERT_EQ(r.status, 0) << r.err;
    const sample::Area area1 = sample_areas()[1];
    char expected[512];
    snprintf(expected, sizeof expected,
             "%sa second guest thread runs\n"
             "main read area0.bin meanwhile: 6 orbs\n"
             "%sthe loader thread read area1.bin (6 orbs)\n"
             "area 1 after retraces: 6 orbs, tint %08X, first at %.2f %.2f %.2f\n"
             "%sarea9.bin is missing or damaged, area 9 has one orb\n"
             "area 9 after retraces: 1 orbs, tint FFFFFFFF, first at 0.00 -6.00 1.10\n",
             kPrefix, kPrefix, area1.tint, area1.orbs[0].x, area1.orbs[0].z, area1.orbs[0].height, kPrefix);
    EXPECT_EQ(r.out, expected) << r.err;
}

TEST(SampleAreaLoader, AnAreaFileThatDoesNotCheckOutGetsTheStandIn) {
    std::vector<DiscFile> files = sample_area_files();
    files[2].bytes[0] ^= 0xFF;  // the magic
    const auto r = run_test_game({.scenario = kAreaLoader, .argument = 2, .files = files});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with(std::string(kPrefix) + "a second guest thread runs\nmain read area0.bin meanwhile: 6 orbs\n" + kPrefix + "area2.bin is missing or damaged, area 2 has one orb\n"
                                  "area 2 after retraces: 1 orbs"))
        << r.out;
}

}  // namespace
