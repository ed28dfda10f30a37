#include "audio/ax_resample.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "audio/audio.h"
#include "audio/ax_accel.h"

namespace {

using pbw::kSrcCoefTable, pbw::kSrcFraction, pbw::kSrcHistory, pbw::kSrcRatio, pbw::kSrcType, pbw::kSrcTypeNone;

// 4 tables x 128 phases x 4 taps.
constexpr int kCoefCount = 2048;
int16_t coefs[kCoefCount];
bool have_coefs = false;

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

const int16_t* table_for(const uint16_t* pb) {
    return have_coefs && pb[kSrcType] == 0 ? coefs + (pb[kSrcCoefTable] & 3) * 512 : nullptr;
}

// 64 bits: a fraction plus any 32-bit ratio cannot wrap.
uint64_t ratio(const uint16_t* pb) { return uint64_t{pb[kSrcRatio]} << 16 | pb[kSrcRatio + 1]; }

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

void ax_resample_from(uint16_t* pb, const int16_t* in, int16_t (&out)[kAxSubFrame]) {
    if (pb[kSrcType] >= kSrcTypeNone) {
        std::copy(in, in + kAxSubFrame, out);
        for (int j = 0; j < 4; ++j) pb[kSrcHistory + j] = static_cast<uint16_t>(out[kAxSubFrame - 4 + j]);
        return;
    }
    uint64_t pos = pb[kSrcFraction];
    const uint64_t step = ratio(pb);
    const int16_t* table = table_for(pb);
    // The history, then the samples this sub-frame consumes; a new sample replaces the oldest.
    int16_t x[4 + kAxResampleBatch];
    for (int j = 0; j < 4; ++j) x[j] = static_cast<int16_t>(pb[kSrcHistory + j]);
    std::copy(in, in + ((pos + kAxSubFrame * step) >> 16), x + 4);
    const int16_t* h = x;
    for (int16_t& s : out) {
        pos += step;
        h += pos >> 16;
        pos &= 0xFFFF;
        s = interpolate(h, pos, table);
    }
    pb[kSrcFraction] = static_cast<uint16_t>(pos);
    for (int j = 0; j < 4; ++j) pb[kSrcHistory + j] = static_cast<uint16_t>(h[j]);
}

void ax_resample(uint16_t* pb, Accel& accel, int16_t (&out)[kAxSubFrame]) {
    Accel local = accel;  // not reachable through pb or out: its state stays in registers
    resample_fetching(pb, local, out);
    accel = local;
}
