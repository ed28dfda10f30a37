// A run with a window (on the offscreen driver) ends through the frame
// loop's quit step: after --quit-after with the statistics line, and at once
// on Ctrl-C or SIGTERM with status 0 and the WAV dump finished.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <vector>

#include "tests/fixtures/test_game_layout.h"
#include "tests/integration/test_disc.h"

using namespace test_game;

namespace {

// Runs the program as a child process on a freshly written test disc and judges it from outside,
// by its exit status, its stderr text and the dump it leaves. The environment picks SDL's
// offscreen video and dummy audio drivers, so neither a display nor a sound device is needed.
const std::vector<std::string> kWindowEnv = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                                             "MESA_SHADER_CACHE_DIR=" TEST_SHADER_CACHE_DIR};

TEST(WindowedQuit, QuitAfterPrintsTheStatisticsLine) {
    ScratchDir root;
    const std::string dir = write_test_disc(root, {.scenario = kAdpcmTone, .argument = 100000});
    const auto r = run_process({KESTREL_EXE, dir, "--module", TEST_GAME_MODULE, "--no-card", "--quit-after", "1"},
                               kWindowEnv, 30);
    EXPECT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex("\nvideo: internal resolution x2 \\(EFB 1280 x 1056\\)\n"))) << r.err;
    // At least one present is required, while the other counts may be zero. The "gx: " line has to
    // follow directly.
    EXPECT_TRUE(std::regex_search(
        r.err, std::regex("\nvideo: [0-9]+ frames, [1-9][0-9]* presents, [0-9]+ draws, [0-9]+ programs \\([0-9]+ "
                          "linked, [0-9]+ from the shader cache\\)\ngx: ")))
        << r.err;
}

TEST(WindowedQuit, SignalsEndAWindowedRunAndFinishTheDump) {
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        // A new directory for each signal keeps the second pass from reading the first one's dump.
        ScratchDir root;
        const std::string dir = write_test_disc(root, {.scenario = kAdpcmTone, .argument = 100000});
        const std::string wav = root.path() + "/dump.wav";
        std::vector<std::string> env = kWindowEnv;
        env.push_back("PELLAM_AUDIODUMP=" + wav);
        const auto r = run_process({KESTREL_EXE, dir, "--module", TEST_GAME_MODULE, "--no-card"}, env, 30,
                                   "video: internal resolution", sig, 1.0);
        EXPECT_FALSE(r.timed_out) << r.err;
        EXPECT_EQ(r.status, 0) << r.err;
        // This text is part of the statistics line; a process killed by the signal's default
        // action would not print it.
        EXPECT_NE(r.err.find(" presents, "), std::string::npos) << "the loop's quit step ran: " << r.err;
        std::ifstream in(wav, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        // Guards the read at offset 40 and rejects a dump with a header but no samples. A file of
        // 1044 bytes must store 1000 there.
        ASSERT_GT(bytes.size(), 44u);
        uint32_t data_bytes;
        memcpy(&data_bytes, bytes.data() + 40, 4);
        EXPECT_EQ(data_bytes, bytes.size() - 44) << "the header was finished";
    }
}

}  // namespace
