// The disc tool's ADPCM encoder against the mixer's own decoder: what the
// runtime plays back is close to the source, and a looping sound goes on
// from its loop start with the history the header gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/ax_accel.h"
#include "hw/audio_dsp.h"
#include "runtime/console.h"
#include "runtime/guest_memory.h"
#include "sample/disc/adpcm_encoder.h"
#include "sample/toolkit/adpcm_header.h"

namespace {

// A main-memory offset, not a guest address: the CPU writes go to it through 0x80000000, while the
// DMA registers take it bare.
constexpr uint32_t kStaging = 0x00200000;

uint32_t be32(const std::vector<uint8_t>& b, uint32_t at) {
    // The braces widen each byte before its shift; a plain byte of 0x80 or more shifted by 24
    // would not fit in an int.
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}
uint16_t be16(const std::vector<uint8_t>& b, uint32_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

// The sound's frames into ARAM at 0 by DMA, as a game loads them.
void load_frames(const std::vector<uint8_t>& sound) {
    // The sound must hold at least the header, or this unsigned subtraction wraps to a huge
    // length.
    const uint32_t bytes = static_cast<uint32_t>(sound.size()) - adpcm_header::kSize;
    // The DMA ignores the low five bits of its count, so the length is rounded up, 100 bytes to
    // 128, or the tail would be lost. Zeros fill the rest, so nothing left in staging by an
    // earlier sound follows this one.
    const uint32_t length = (bytes + 31) & ~31u;
    for (uint32_t i = 0; i < length; ++i)
        guest_w8(0x80000000u + kStaging + i, i < bytes ? sound[adpcm_header::kSize + i] : 0);
    dsp_write(0x20, kStaging >> 16);
    dsp_write(0x22, kStaging & 0xFFFF);
    dsp_write(0x24, 0);
    dsp_write(0x26, 0);
    // Bit 15 of this half is the direction; a length below 2 GiB leaves it clear, meaning into
    // ARAM.
    dsp_write(0x28, static_cast<uint16_t>(length >> 16));
    // This write starts the transfer, so it has to come after the other five.
    dsp_write(0x2A, static_cast<uint16_t>(length));
}

// `count` samples from the mixer's fetcher, its PB set up from the header.
std::vector<int16_t> play(const std::vector<uint8_t>& sound, size_t count) {
    using namespace adpcm_header;
    load_frames(sound);
    uint16_t pb[pbw::kWords] = {};
    auto set32 = [&](int word, uint32_t v) {
        pb[word] = static_cast<uint16_t>(v >> 16);
        pb[word + 1] = static_cast<uint16_t>(v);
    };
    pb[pbw::kRunning] = 1;
    pb[pbw::kLoopFlag] = be16(sound, kLoopFlag);
    // The header's addresses count nibbles from the start of the frames. They fit the PB unchanged
    // only because load_frames puts the frames at ARAM 0.
    set32(pbw::kLoopAddr, be32(sound, kLoopStart));
    set32(pbw::kEndAddr, be32(sound, kLoopEnd));
    set32(pbw::kCurAddr, be32(sound, kCurrent));
    for (int i = 0; i < 16; ++i) pb[pbw::kAdpcmCoefs + i] = be16(sound, kCoefficients + 2 * i);
    pb[pbw::kPredScale] = be16(sound, kPredScale);
    // The decoder state for the jump back. A loop may start inside a frame, where the decoder
    // meets neither that frame's header nor the two samples before it.
    pb[pbw::kLoopPredScale] = be16(sound, kLoopPredScale);
    pb[pbw::kLoopYn1] = be16(sound, kLoopYn1);
    pb[pbw::kLoopYn2] = be16(sound, kLoopYn2);
    Accel accel(pb);
    std::vector<int16_t> out(count);
    for (int16_t& s : out) s = accel.sample();
    return out;
}

// Signal-to-noise ratio in dB of `played` against `source` over [first, last).
double snr(const std::vector<int16_t>& source, const std::vector<int16_t>& played, size_t first, size_t last) {
    double signal = 0, noise = 0;
    for (size_t i = first; i < last; ++i) {
        signal += double(source[i]) * source[i];
        // The cast comes before the product: a difference of 65535 squared would overflow an int.
        noise += double(source[i] - played[i]) * (source[i] - played[i]);
    }
    // The floor of 1 keeps an exact match from dividing by zero. A result of 20 dB means the noise
    // has a hundredth of the signal's energy.
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

class AdpcmEncoder : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(mem_init());
        // Set before dsp_init, which gives the block its ARAM only for this console; without it
        // the frames would have nowhere to go.
        g_gamecube = 1;
        dsp_init();
    }
};

TEST_F(AdpcmEncoder, PlaysBackCloseToTheSource) {
    struct Case {
        const char* name;
        double (*wave)(double t, uint32_t i);
        double min_snr_db;
    };
    const Case cases[] = {
        {"a low sine", [](double t, uint32_t) { return 0.6 * std::sin(2 * M_PI * 110 * t); }, 30},
        {"a bright chord",
         [](double t, uint32_t) {
             return 0.25 * (std::sin(2 * M_PI * 440 * t) + std::sin(2 * M_PI * 554.4 * t) +
                            std::sin(2 * M_PI * 659.3 * t) + 0.5 * std::sin(2 * M_PI * 2637 * t));
         },
         20},
        {"a decaying noise burst",
         [](double t, uint32_t i) {
             // A repeatable hash of the index, so each run encodes the same noise. The
             // multiplication binds before the xor, and unsigned wrap-around is well defined.
             const uint32_t h = (i * 2654435761u) ^ (i >> 3) * 40503u;
             return std::exp(-t * 20) * (double(h % 2001) / 1000.0 - 1.0) * 0.8;
         },
         8},
        {"full scale, clipped", [](double t, uint32_t) { return 1.4 * std::sin(2 * M_PI * 300 * t); }, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> source(8000);
        for (uint32_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<int16_t>(std::clamp(c.wave(i / 32000.0, i), -1.0, 1.0) * 32767);
        const std::vector<uint8_t> sound = adpcm_encode(source, 32000);
        EXPECT_EQ(be32(sound, adpcm_header::kSamples), source.size());
        EXPECT_EQ(be16(sound, adpcm_header::kLoopFlag), 0);
        // The end address is that of the last sample itself, not one past it.
        EXPECT_EQ(be32(sound, adpcm_header::kLoopEnd), adpcm_header::nibble_of_sample(7999));
        // The 100 samples beyond the end show whether playback stops there or runs on into
        // whatever follows.
        const std::vector<int16_t> played = play(sound, source.size() + 100);
        EXPECT_GT(snr(source, played, 0, source.size()), c.min_snr_db);
        for (size_t i = source.size(); i < played.size(); ++i) ASSERT_EQ(played[i], 0) << "a sound without a loop ends";
    }
}

TEST_F(AdpcmEncoder, ALoopingSoundGoesOnFromItsLoopStart) {
    // 300 samples of attack, then a loop of exactly ten periods of 80 samples
    // (400 Hz) that starts mid-frame.
    constexpr uint32_t kLoopStart = 300, kLoopLength = 800;
    std::vector<int16_t> source(kLoopStart + kLoopLength);
    for (uint32_t i = 0; i < source.size(); ++i) {
        // The ramp reaches 1 at sample 300, so the loop has a constant level and sample 1100, were
        // there one, would equal sample 300: the seam has no jump of its own.
        const double attack = std::min(1.0, i / double(kLoopStart));
        source[i] = static_cast<int16_t>(attack * 20000 * std::sin(2 * M_PI * i / 80.0) +
                                         attack * 6000 * std::sin(2 * M_PI * 3 * i / 80.0));
    }
    const std::vector<uint8_t> sound = adpcm_encode(source, 32000, kLoopStart);
    EXPECT_EQ(be16(sound, adpcm_header::kLoopFlag), 1);
    EXPECT_EQ(be32(sound, adpcm_header::kLoopStart), adpcm_header::nibble_of_sample(kLoopStart));

    // The attack and three passes: 300 + 3 * 800 = 2700 samples.
    const std::vector<int16_t> played = play(sound, kLoopStart + 3 * kLoopLength);
    std::vector<int16_t> expected(played.size());
    // Past the source the index folds back into the loop: 1100 gives 300, and 1950 gives 300 +
    // 1650 % 800 = 350.
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = source[i < source.size() ? i : kLoopStart + (i - kLoopStart) % kLoopLength];
    EXPECT_GT(snr(expected, played, 0, source.size()), 25);
    // Measured apart from the first pass, whose good samples could otherwise hide an error that
    // begins at the jump back.
    EXPECT_GT(snr(expected, played, source.size(), expected.size()), 25) << "the second and third pass";
}

}  // namespace
