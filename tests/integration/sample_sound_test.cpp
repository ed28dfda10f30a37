// The sample game's music through the whole audio path: its ADPCM voices,
// envelopes and aux effect come out of the WAV dump at a sound level and at
// the pitch of the tune's first note.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "sample/game/sample_disc.h"
#include "sample/game/sound_bank.h"
#include "tests/support/run_process.h"
#include "tests/support/wav_analysis.h"

namespace {

TEST(SampleSound, TheTuneStartsAtItsFirstNoteAndIsNeitherSilentNorClipped) {
    ScratchDir root;
    std::string error;
    ASSERT_TRUE(build_disc_directory(root.path() + "/orig", sample_disc_spec(), &error)) << error;
    std::filesystem::copy_file(SAMPLE_GAME_MODULE, root.path() + "/tandemry.dll");
    const std::string dump = root.path() + "/dump.wav";
    const auto r = run_process({KESTREL_EXE, root.path() + "/orig", "--no-video", "--no-audio", "--no-card", "--quit-after", "2"},
                               {"PELLAM_AUDIODUMP=" + dump});
    ASSERT_EQ(r.status, 0) << r.err;

    const auto wav = wav::read(dump);
    ASSERT_TRUE(wav) << "no dump";
    ASSERT_EQ(wav->rate, 32000u);
    const size_t start = wav::onset(wav->left, 500);
    ASSERT_LT(start + 12800, wav->left.size()) << "less than 0.4 s of music";
    for (const auto* side : {&wav->left, &wav->right}) {
        EXPECT_GT(wav::peak(*side), 6000) << "the music is audible";
        EXPECT_LT(wav::clipped_share(*side), 0.001) << "the music does not clip";
    }
    // The first bar is the bass alone on its first note.
    const double expected = 440.0 * std::pow(2.0, (sample::kTuneFirstNote - 69) / 12.0);
    EXPECT_NEAR(wav::dominant_hz(wav->left, start + 1600, 9600, 32000, 40, 1000), expected, expected * 0.02);
}

}  // namespace
