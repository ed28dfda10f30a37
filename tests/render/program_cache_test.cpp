// The program cache on the driver: a second run takes every program from the
// disk cache, unusable cache files are rebuilt, the shader list written by
// one run builds the next run's programs in the background.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "tests/render/draw_fixture.h"
#include "video/gx_fields.h"
#include "video/renderer/draw.h"
#include "video/renderer/program_cache.h"
#include "video/renderer/renderer.h"

namespace {

namespace df = draw_fixture;
namespace fs = std::filesystem;

// One program per stage count, so this is also the number of cache files and shader-list lines the
// tests expect.
constexpr int kScenePrograms = 3;

// Three configurations: one, two and three TEV stages.
void draw_scene() {
    const uint8_t white[4] = {255, 255, 255, 255};
    for (unsigned stages = 1; stages <= kScenePrograms; stages++) {
        df::reset();
        // The register holds the stage count minus one from bit 10 up: 1, 2 and 3 stages write 0,
        // 0x400 and 0x800. The reset before it leaves the stage count as the only difference
        // between the quads.
        df::bp(kBpGenMode, (stages - 1) << 10);
        df::quad(0, 0, 64, 64, white, white);
    }
}

// Either a snapshot of the running counters in g_video or the difference of two snapshots.
struct Counts {
    uint64_t programs, linked, from_cache;
};

Counts counts() { return {g_video.cnt[kCntPrograms], g_video.cnt[kCntLinked], g_video.cnt[kCntFromCache]}; }

class ProgramCache : public testing::Test {
protected:
    void SetUp() override {
        df::reset();
        // The process id keeps test processes that run side by side out of each other's files. The
        // directory is emptied first because ids get reused.
        dir = fs::temp_directory_path() / ("program_cache_" + std::to_string(getpid()));
        fs::remove_all(dir);
        g_video.opt.shader_dir = (dir / "shaders").string();
        g_video.opt.shader_list = (dir / "list.txt").string();
        fs::create_directories(dir);
        program_cache_forget();
    }
    void TearDown() override {
        // The options live in the global g_video and outlast the fixture, so the paths are dropped
        // before their directory goes.
        program_cache_forget();
        g_video.opt.shader_dir.clear();
        g_video.opt.shader_list.clear();
        fs::remove_all(dir);
    }
    // A new run: nothing in memory, the same files on disk.
    Counts new_run_draws_scene() {
        // The first snapshot is taken after the forget, so the returned differences cover the
        // draws alone.
        program_cache_forget();
        Counts before = counts();
        draw_scene();
        Counts after = counts();
        return {after.programs - before.programs, after.linked - before.linked, after.from_cache - before.from_cache};
    }
    // Directory order is unspecified, so which program a given index belongs to is not fixed.
    std::vector<fs::path> cache_files() {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(g_video.opt.shader_dir)) files.push_back(entry.path());
        return files;
    }
    fs::path dir;
};

TEST_F(ProgramCache, SecondRunLinksNothing) {
    // The directory starts empty, so the first run must link all three programs and leave a file
    // for each.
    Counts first = new_run_draws_scene();
    EXPECT_EQ(first.programs, uint64_t(kScenePrograms));
    EXPECT_EQ(first.linked, uint64_t(kScenePrograms));
    EXPECT_EQ(cache_files().size(), size_t(kScenePrograms));
    Counts second = new_run_draws_scene();
    EXPECT_EQ(second.programs, uint64_t(kScenePrograms));
    EXPECT_EQ(second.from_cache, uint64_t(kScenePrograms));
    EXPECT_EQ(second.linked, 0u);
}

TEST_F(ProgramCache, UnusableFilesAreRebuiltWithOneLineEach) {
    new_run_draws_scene();
    std::vector<fs::path> files = cache_files();
    ASSERT_EQ(files.size(), size_t(kScenePrograms));
    std::vector<uintmax_t> sizes;
    // The sizes are taken before any damage, because the truncation below halves the original
    // length.
    for (const fs::path& f : files) sizes.push_back(fs::file_size(f));
    fs::resize_file(files[0], 3);  // too short
    fs::resize_file(files[1], sizes[1] / 2);  // truncated
    {
        // Opening for both input and output does not truncate: only the first four bytes change,
        // while the length and the rest stay intact. The inner scope closes the stream, so the
        // bytes are on disk before the next run reads them.
        std::fstream foreign(files[2], std::ios::in | std::ios::out | std::ios::binary);
        foreign.write("\x01\x02\x03\x04", 4);  // another driver's format
    }
    testing::internal::CaptureStderr();
    Counts run = new_run_draws_scene();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(run.linked, uint64_t(kScenePrograms));
    EXPECT_EQ(run.from_cache, 0u);
    size_t lines = 0;
    // Stepping one past each hit keeps the search from finding the same message again.
    for (size_t at = 0; (at = log.find("is not usable here", at)) != std::string::npos; at++) lines++;
    EXPECT_EQ(lines, size_t(kScenePrograms)) << log;
    // A first file still at its three bytes would fail here.
    for (const fs::path& f : files) EXPECT_GT(fs::file_size(f), 4u) << f;
    // And the rebuilt files serve the next run.
    EXPECT_EQ(new_run_draws_scene().from_cache, uint64_t(kScenePrograms));
}

TEST_F(ProgramCache, ShaderListBuildsTheNextRunsProgramsInTheBackground) {
    new_run_draws_scene();
    std::ifstream list(g_video.opt.shader_list);
    std::string text((std::istreambuf_iterator<char>(list)), {});
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kScenePrograms) << text;
    // A line that does not parse is skipped with its number.
    std::ofstream(g_video.opt.shader_list, std::ios::app) << "# comment\nq12=3\n";
    // With the binaries gone but the list kept, the programs have to be linked again. The list
    // survives because it lies beside the shader directory, not in it.
    fs::remove_all(g_video.opt.shader_dir);

    program_cache_forget();
    testing::internal::CaptureStderr();
    program_cache_start();
    // The pass limit turns a background link that never finishes into failed checks below instead
    // of a hang.
    for (int pass = 0; pass < 1000 && program_cache_pending() > 0; pass++) draw_idle_step();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("line 5 not understood"), std::string::npos) << log;
    EXPECT_NE(log.find(": 4 programs, 3 to link, 1 lines not understood"), std::string::npos) << log;
    EXPECT_NE(log.find("3 of 3 programs linked in the background"), std::string::npos) << log;
    EXPECT_EQ(cache_files().size(), size_t(kScenePrograms));

    // Neither counter may move: the draws must find their programs in memory, without linking or
    // reading a file.
    Counts before = counts();
    draw_scene();
    Counts after = counts();
    EXPECT_EQ(after.linked, before.linked);
    EXPECT_EQ(after.from_cache, before.from_cache);
    // Nothing new to list.
    std::ifstream again(g_video.opt.shader_list);
    std::string text2((std::istreambuf_iterator<char>(again)), {});
    // Programs already listed are not appended again, and the two foreign lines stay as they were.
    EXPECT_EQ(text2, text + "# comment\nq12=3\n");
}

}  // namespace
