// A guest plays an ADPCM tone through the whole audio path (DSP mailbox, AX
// mixer, audio DMA, output): the dump holds that tone at its pitch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "tests/fixtures/test_game_layout.h"
#include "tests/integration/test_disc.h"

using namespace test_game;

namespace {

struct Channel {
    double frequency;  // from rising zero crossings
    int peak;
};

// Samples after the 44-byte header, left and right interleaved.
Channel measure(const std::vector<int16_t>& samples, int channel, int rate) {
    // Skip the first quarter: the voice starts a few frames in.
    const size_t frames = samples.size() / 2, first = frames / 4;
    int crossings = 0, peak = 0;
    size_t first_crossing = 0, last_crossing = 0;
    for (size_t i = first + 1; i < frames; ++i) {
        const int a = samples[2 * (i - 1) + channel], b = samples[2 * i + channel];
        peak = std::max(peak, std::abs(b));
        if (a < 0 && b >= 0) {
            if (crossings == 0) first_crossing = i;
            last_crossing = i;
            ++crossings;
        }
    }
    if (crossings < 2) return {0, peak};
    return {(crossings - 1) * double(rate) / double(last_crossing - first_crossing), peak};
}

TEST(AudioTone, ADpcmToneReachesTheDumpAtItsPitch) {
    ScratchDir root;
    const std::string wav = root.path() + "/dump.wav";
    const auto r = run_test_game({.scenario = kAdpcmTone, .argument = 200, .options = {"--no-audio"},
                                  .env = {"PELLAM_AUDIODUMP=" + wav}});
    ASSERT_EQ(r.status, 0) << r.err;

    std::ifstream in(wav, std::ios::binary);
    ASSERT_TRUE(in) << "no dump";
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 44u + 32000u * 4 / 2) << "less than half a second of sound";
    uint32_t data_bytes;
    memcpy(&data_bytes, bytes.data() + 40, 4);
    EXPECT_EQ(data_bytes, bytes.size() - 44) << "the header was finished when the game left";
    std::vector<int16_t> samples((bytes.size() - 44) / 2);
    memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);

    for (int channel : {0, 1}) {
        SCOPED_TRACE(channel ? "right" : "left");
        const Channel c = measure(samples, channel, 32000);
        EXPECT_NEAR(c.frequency, 1000.0, 5.0);
        EXPECT_GT(c.peak, 8000) << "the tone is audible";
    }
}

}  // namespace
