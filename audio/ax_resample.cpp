#include "audio/ax_resample.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "audio/audio.h"
#include "audio/ax_accel.h"
#include "runtime/log.h"

namespace {

using pbw::kSrcCoefTable, pbw::kSrcFraction, pbw::kSrcHistory, pbw::kSrcRatio, pbw::kSrcType, pbw::kSrcTypeNone;

// 4 tables x 128 phases x 4 taps.
constexpr int kCoefCount = 2048;
int16_t coefs[kCoefCount];
bool have_coefs = false;
// Every phase's |c0| + |c1| + |c2| + |c3| is below 65536, so a four-tap sum
// of 16-bit samples stays inside 32 bits and 16-bit multiply-adds give it exactly.
bool coefs_fit_32 = false;

bool phases_fit_32() {
    for (int phase = 0; phase < kCoefCount; phase += 4) {
        int32_t magnitude = 0;
        for (int k = 0; k < 4; ++k) magnitude += coefs[phase + k] < 0 ? -coefs[phase + k] : coefs[phase + k];
        if (magnitude >= 0x10000) return false;
    }
    return true;
}

}  // namespace

bool ax_load_coefs(const std::string& dir) {
    have_coefs = false;
    FILE* f = std::fopen((dir + "/dsp_coef.bin").c_str(), "rb");
    if (!f) return false;
    uint8_t bytes[kCoefCount * 2 + 1];
    const size_t n = std::fread(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    if (n != kCoefCount * 2) return false;
    for (int i = 0; i < kCoefCount; ++i) coefs[i] = static_cast<int16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    have_coefs = true;
    coefs_fit_32 = phases_fit_32();
    return true;
}

namespace {

// One output sample at fraction `pos` between the four samples at `h`, oldest first.
int16_t interpolate(const int16_t* h, uint64_t pos, const int16_t* table) {
    const int64_t h0 = h[0], h1 = h[1];
    if (table) {
        const int16_t* c = table + (pos >> 9) * 4;
        return ax_saturate((h0 * c[0] + h1 * c[1] + int64_t{h[2]} * c[2] + int64_t{h[3]} * c[3]) >> 15);
    }
    const auto p = static_cast<int64_t>(pos);
    return static_cast<int16_t>(pos == 0 ? h0 : (h0 * (0x10000 - p) + h1 * p) >> 16);
}

// Four outputs of the table path at once, from the history windows h and the
// coefficient rows c; exact while the table fits 32 bits.
inline __m128i interpolate_four_32(const int16_t* const (&h)[4], const int16_t* const (&c)[4]) {
    const auto load = [](const int16_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
    const auto pairs = [&](int k) {  // [h0c0 + h1c1, h2c2 + h3c3] of outputs k and k + 1
        return _mm_castsi128_ps(
            _mm_madd_epi16(_mm_unpacklo_epi64(load(h[k]), load(h[k + 1])),
                           _mm_unpacklo_epi64(load(c[k]), load(c[k + 1]))));
    };
    const __m128 low = pairs(0), high = pairs(2);
    const __m128i first = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i second = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
    // The pack saturates the four sums to 16 bits.
    const __m128i sums = _mm_srai_epi32(_mm_add_epi32(first, second), 15);
    return _mm_packs_epi32(sums, sums);
}

// At ratio 1.0 every output takes the same row, over windows one sample
// apart: eight outputs from unaligned loads of the windows' pairs. The same
// 32-bit sums as `interpolate_four_32`.
inline void interpolate_steady_32(const int16_t* h, const int16_t* c, int16_t (&out)[kAxSubFrame]) {
    // Taps 0 and 1, and taps 2 and 3, paired in every 32-bit lane.
    const __m128i first = _mm_unpacklo_epi16(_mm_set1_epi16(c[0]), _mm_set1_epi16(c[1]));
    const __m128i second = _mm_unpacklo_epi16(_mm_set1_epi16(c[2]), _mm_set1_epi16(c[3]));
    const auto load = [](const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    for (int i = 0; i < kAxSubFrame; i += 8) {
        // Output i + j takes h[i + j .. i + j + 3].
        const __m128i a = load(h + i), b = load(h + i + 1), c2 = load(h + i + 2), d = load(h + i + 3);
        const __m128i low = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), first),
                                          _mm_madd_epi16(_mm_unpacklo_epi16(c2, d), second));
        const __m128i high = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), first),
                                           _mm_madd_epi16(_mm_unpackhi_epi16(c2, d), second));
        const __m128i packed = _mm_packs_epi32(_mm_srai_epi32(low, 15), _mm_srai_epi32(high, 15));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
    }
}

const int16_t* table_for(const uint16_t* pb) {
    return have_coefs && pb[kSrcType] == 0 ? coefs + (pb[kSrcCoefTable] & 3) * 512 : nullptr;
}

// 64 bits, so that position sums never need a second thought.
uint64_t ratio(const uint16_t* pb) {
    const uint32_t asked = uint32_t{pb[kSrcRatio]} << 16 | pb[kSrcRatio + 1];
    if (asked <= kAxMostRatio) return asked;
    static bool logged = false;  // the mixer runs under the hardware lock
    if (!logged) {
        logged = true;
        rt_log("ax: resampling ratio %08X is above 16.0; the voice is resampled at 16.0", asked);
    }
    return kAxMostRatio;
}

// Past the one-pass limit: fetches each sample as the position passes it.
void resample_fetching(uint16_t* pb, Accel& accel, int16_t (&out)[kAxSubFrame]) {
    uint64_t pos = pb[kSrcFraction];
    const uint64_t step = ratio(pb);
    const int16_t* table = table_for(pb);
    int16_t x[4];
    for (int j = 0; j < 4; ++j) x[j] = static_cast<int16_t>(pb[kSrcHistory + j]);
    for (int16_t& s : out) {
        for (pos += step; pos >= 0x10000; pos -= 0x10000) {
            x[0] = x[1];
            x[1] = x[2];
            x[2] = x[3];
            x[3] = accel.sample();
        }
        s = interpolate(x, pos, table);
    }
    pb[kSrcFraction] = static_cast<uint16_t>(pos);
    for (int j = 0; j < 4; ++j) pb[kSrcHistory + j] = static_cast<uint16_t>(x[j]);
}

}  // namespace

int ax_resample_input(const uint16_t* pb) {
    if (pb[kSrcType] >= kSrcTypeNone) return kAxSubFrame;
    const uint64_t needed = (pb[kSrcFraction] + kAxSubFrame * ratio(pb)) >> 16;
    return needed <= kAxResampleBatch ? static_cast<int>(needed) : -1;
}

void ax_resample_from(uint16_t* pb, AxResampleWindow& window, int16_t (&out)[kAxSubFrame]) {
    const int16_t* in = window.input();
    if (pb[kSrcType] >= kSrcTypeNone) {
        std::copy(in, in + kAxSubFrame, out);
        for (int j = 0; j < 4; ++j) pb[kSrcHistory + j] = static_cast<uint16_t>(out[kAxSubFrame - 4 + j]);
        return;
    }
    uint64_t pos = pb[kSrcFraction];
    const uint64_t step = ratio(pb);
    const int16_t* table = table_for(pb);
    // The history, then the samples this sub-frame consumes; a new sample replaces the oldest.
    for (int j = 0; j < 4; ++j) window.x[j] = static_cast<int16_t>(pb[kSrcHistory + j]);
    const int16_t* h = window.x;
    if (table && coefs_fit_32 && step == 0x10000) {
        interpolate_steady_32(h + 1, table + (pos >> 9) * 4, out);
        h += kAxSubFrame;
    } else if (table && coefs_fit_32) {
        for (int i = 0; i < kAxSubFrame; i += 4) {
            const int16_t* hs[4];
            const int16_t* cs[4];
            for (int k = 0; k < 4; ++k) {
                pos += step;
                h += pos >> 16;
                pos &= 0xFFFF;
                hs[k] = h;
                cs[k] = table + (pos >> 9) * 4;
            }
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), interpolate_four_32(hs, cs));
        }
    } else {
        for (int16_t& s : out) {
            pos += step;
            h += pos >> 16;
            pos &= 0xFFFF;
            s = interpolate(h, pos, table);
        }
    }
    pb[kSrcFraction] = static_cast<uint16_t>(pos);
    for (int j = 0; j < 4; ++j) pb[kSrcHistory + j] = static_cast<uint16_t>(h[j]);
}

void ax_resample(uint16_t* pb, Accel& accel, int16_t (&out)[kAxSubFrame]) {
    Accel local = accel;  // not reachable through pb or out: its state stays in registers
    resample_fetching(pb, local, out);
    accel = local;
}
