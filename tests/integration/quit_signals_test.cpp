// Ctrl-C and SIGTERM end a headless run with audio on, as the player's quit
// does: at once, with status 0 and the WAV dump finished.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/fixtures/test_game_layout.h"
#include "tests/integration/test_disc.h"

using namespace test_game;

namespace {

TEST(QuitSignals, EndAHeadlessRunWithAudioOnAndFinishTheDump) {
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        ScratchDir root;
        const std::string dir = write_test_disc(root, {.scenario = kAdpcmTone, .argument = 100000});
        const std::string wav = root.path() + "/dump.wav";
        // The sound library's own handlers would only post an event nobody reads.
        const auto r = run_process({KESTREL_EXE, dir, "--module", TEST_GAME_MODULE, "--no-video", "--no-card"},
                                   {"SDL_AUDIODRIVER=dummy", "PELLAM_AUDIODUMP=" + wav}, 30,
                                   "kestrel: Tandemry Kip 2, entry", sig, 1.0);
        EXPECT_FALSE(r.timed_out) << r.err;
        EXPECT_EQ(r.status, 0) << r.err;

        std::ifstream in(wav, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        ASSERT_GT(bytes.size(), 44u + 4000u) << "some sound was played before the signal";
        uint32_t data_bytes;
        memcpy(&data_bytes, bytes.data() + 40, 4);
        EXPECT_EQ(data_bytes, bytes.size() - 44) << "the header was finished";
    }
}

}  // namespace
