#include "audio/ax_resample.h"

#include <cstdio>
#include <string>

#include "audio/audio.h"
#include "audio/ax_accel.h"

namespace {

constexpr int kType = 4;
constexpr int kTable = 5;
constexpr int kRatio = 83;
constexpr int kFraction = 85;
constexpr int kHistory = 86;
constexpr int kTypeNone = 2;  // this type and above copy samples one to one

// 4 tables x 128 phases x 4 taps.
constexpr int kCoefCount = 2048;
int16_t coefs[kCoefCount];
bool have_coefs = false;

// Oldest first; a new sample replaces the oldest.
struct History {
    int16_t h[4];
    void push(int16_t s) {
        h[0] = h[1];
        h[1] = h[2];
        h[2] = h[3];
        h[3] = s;
    }
};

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

void ax_resample(uint16_t* pb, Accel& accel, int16_t (&out)[kAxSubFrame]) {
    History hist;
    if (pb[kType] >= kTypeNone) {
        for (int16_t& s : out) s = accel.sample();
        for (int j = 0; j < 4; ++j) pb[kHistory + j] = static_cast<uint16_t>(out[kAxSubFrame - 4 + j]);
        return;
    }
    for (int j = 0; j < 4; ++j) hist.h[j] = static_cast<int16_t>(pb[kHistory + j]);
    // 64 bits: a fraction plus any 32-bit ratio cannot wrap.
    uint64_t pos = pb[kFraction];
    const uint64_t step = uint64_t{pb[kRatio]} << 16 | pb[kRatio + 1];
    const int16_t* table = have_coefs && pb[kType] == 0 ? coefs + (pb[kTable] & 3) * 512 : nullptr;
    for (int16_t& s : out) {
        pos += step;
        for (; pos >= 0x10000; pos -= 0x10000) hist.push(accel.sample());
        const int64_t h0 = hist.h[0], h1 = hist.h[1];
        if (table) {
            const int16_t* c = table + (pos >> 9) * 4;
            s = ax_saturate((h0 * c[0] + h1 * c[1] + int64_t{hist.h[2]} * c[2] + int64_t{hist.h[3]} * c[3]) >> 15);
        } else {
            s = static_cast<int16_t>(pos == 0 ? h0 : (h0 * (0x10000 - static_cast<int64_t>(pos)) + h1 * static_cast<int64_t>(pos)) >> 16);
        }
    }
    pb[kFraction] = static_cast<uint16_t>(pos);
    for (int j = 0; j < 4; ++j) pb[kHistory + j] = static_cast<uint16_t>(hist.h[j]);
}
