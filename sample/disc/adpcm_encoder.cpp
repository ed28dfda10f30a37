/*
 * Compresses PCM by brute force: each frame of 14 samples is tried with eight predictors and
 * thirteen scales, and the pair with the least squared error is kept. Seven predictors are fixed
 * and one is fitted to the whole sound beforehand. The encoder runs the decoder's arithmetic as it
 * goes, so each frame starts from the history a player would have and rounding errors do not build
 * up unseen. The header is filled last, since its loop fields need the finished frames and decoded
 * samples.
 */
#include "sample/disc/adpcm_encoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "sample/toolkit/adpcm_header.h"

namespace {

using namespace adpcm_header;

// Weights in 1/2048 units for the last decoded sample and the one before it. {4096, -2048} means 2
// * y1 - y2, which continues a straight line.
struct Pair {
    int c0, c1;
};

// Seven predictors that cover silence-to-noise and low-to-high pitch (2 cos w,
// -r^2 for resonances of decreasing sharpness); the eighth is fitted to the
// sound itself.
constexpr std::array<Pair, 7> kFixedPairs = {{
    {0, 0}, {2048, 0}, {4096, -2048}, {3891, -1946}, {3584, -1741}, {3072, -1229}, {2458, -819},
}};

int16_t saturate(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// The least-squares second-order predictor of the whole sound, as 11-bit
// fractions the decoder's 16-bit words can hold.
Pair fitted_pair(std::span<const int16_t> pcm) {
    double r11 = 0, r12 = 0, r22 = 0, r01 = 0, r02 = 0;
    // Starts at 2 because each term needs two earlier samples; shorter sounds leave the sums at
    // zero.
    for (size_t i = 2; i < pcm.size(); ++i) {
        const double x = pcm[i], y1 = pcm[i - 1], y2 = pcm[i - 2];
        r11 += y1 * y1, r12 += y1 * y2, r22 += y2 * y2, r01 += x * y1, r02 += x * y2;
    }
    const double det = r11 * r22 - r12 * r12;
    // Silence, a constant level or a very short sound gives no unique solution, so the predictor
    // just repeats the last sample.
    if (std::abs(det) < 1e-9) return {2048, 0};
    const double a1 = (r01 * r22 - r02 * r12) / det, a2 = (r02 * r11 - r01 * r12) / det;
    auto fixed = [](double a) { return static_cast<int>(std::clamp(std::lround(a * 2048), -32768L, 32767L)); };
    return {fixed(a1), fixed(a2)};
}

struct Decoder {
    int yn1 = 0, yn2 = 0;
};

struct Frame {
    std::array<int, 14> nibbles;
    std::array<int16_t, 14> decoded;
};

// Encodes 14 samples with one pair and scale, each nibble rounded against the
// decoder's own history; returns the squared error.
int64_t encode_frame(const int16_t* x, const Pair& p, int scale, Decoder& d, Frame& frame) {
    int64_t error = 0;
    for (int i = 0; i < 14; ++i) {
        const int predicted = (p.c0 * d.yn1 + p.c1 * d.yn2 + 0x400) >> 11;
        // With x = 100, a prediction of 40 and scale 3, 60 / 8 rounds to 8 and is clamped to 7.
        // The decoder then gets 40 + 56 = 96, an error of 4.
        const long n = std::clamp(std::lround(double(x[i] - predicted) / double(1 << scale)), -8L, 7L);
        const int16_t out = saturate(int64_t{predicted} + (n << scale));
        frame.nibbles[i] = static_cast<int>(n);
        frame.decoded[i] = out;
        error += int64_t{x[i] - out} * (x[i] - out);
        d.yn2 = d.yn1;
        d.yn1 = out;
    }
    return error;
}

void put16(std::vector<uint8_t>& b, uint32_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}
void put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
    put16(b, at, static_cast<uint16_t>(v >> 16));
    put16(b, at + 2, static_cast<uint16_t>(v));
}

}  // namespace

std::vector<uint8_t> adpcm_encode(std::span<const int16_t> pcm, uint32_t sample_rate,
                                  std::optional<uint32_t> loop_start) {
    std::array<Pair, 8> pairs;
    std::copy(kFixedPairs.begin(), kFixedPairs.end(), pairs.begin());
    pairs[7] = fitted_pair(pcm);

    // Empty input is encoded as one silent sample, so there is at least one frame and samples - 1
    // below cannot wrap.
    const uint32_t samples = std::max<uint32_t>(static_cast<uint32_t>(pcm.size()), 1);
    const uint32_t frames = (samples + kFrameSamples - 1) / kFrameSamples;
    std::vector<int16_t> padded(frames * kFrameSamples, 0);
    std::copy(pcm.begin(), pcm.end(), padded.begin());

    std::vector<uint8_t> out(kSize + frames * kFrameBytes, 0);
    std::vector<int16_t> decoded(padded.size());
    Decoder d;
    for (uint32_t f = 0; f < frames; ++f) {
        const int16_t* x = &padded[f * kFrameSamples];
        int64_t best = std::numeric_limits<int64_t>::max();
        int best_pair = 0, best_scale = 0;
        Frame frame;
        for (int p = 0; p < 8; ++p) {
            for (int scale = 0; scale <= 12; ++scale) {
                // Each trial works on a copy, so that losing candidates leave the real history
                // untouched.
                Decoder trial = d;
                const int64_t e = encode_frame(x, pairs[p], scale, trial, frame);
                // The strict comparison keeps the first of equal results, so silence after silence
                // stays at predictor 0, scale 0.
                if (e < best) best = e, best_pair = p, best_scale = scale;
            }
        }
        // Encoded again because the trials overwrote frame; this pass also moves d on to the next
        // frame.
        encode_frame(x, pairs[best_pair], best_scale, d, frame);
        std::copy(frame.decoded.begin(), frame.decoded.end(), &decoded[f * kFrameSamples]);
        const uint32_t at = kSize + f * kFrameBytes;
        // Predictor in the high nibble, scale in the low one: predictor 7 with scale 12 gives
        // 0x7C.
        out[at] = static_cast<uint8_t>(best_pair << 4 | best_scale);
        for (int i = 0; i < 14; i += 2)
            out[at + 1 + i / 2] = static_cast<uint8_t>((frame.nibbles[i] & 0xF) << 4 | (frame.nibbles[i + 1] & 0xF));
    }

    const uint32_t loop = loop_start.value_or(0) < samples ? loop_start.value_or(0) : 0;
    put32(out, kSamples, samples);
    // 14 sample nibbles plus the two of the header byte make 16 for each frame.
    put32(out, kNibbles, frames * 16);
    put32(out, kSampleRate, sample_rate);
    put16(out, kLoopFlag, loop_start ? 1 : 0);
    put16(out, kFormat, 0);
    put32(out, kLoopStart, nibble_of_sample(loop));
    put32(out, kLoopEnd, nibble_of_sample(samples - 1));
    put32(out, kCurrent, nibble_of_sample(0));
    for (int p = 0; p < 8; ++p) {
        put16(out, kCoefficients + 4 * p, static_cast<uint16_t>(pairs[p].c0));
        put16(out, kCoefficients + 4 * p + 2, static_cast<uint16_t>(pairs[p].c1));
    }
    put16(out, kPredScale, out[kSize]);
    // A jump back to the loop start needs the state the decoder had there: the header byte of that
    // frame and the two decoded samples before it, not the source samples. For loop = 30 these are
    // frame 2, decoded[29] and decoded[28].
    put16(out, kLoopPredScale, out[kSize + loop / kFrameSamples * kFrameBytes]);
    put16(out, kLoopYn1, static_cast<uint16_t>(loop >= 1 ? decoded[loop - 1] : 0));
    put16(out, kLoopYn2, static_cast<uint16_t>(loop >= 2 ? decoded[loop - 2] : 0));
    return out;
}
