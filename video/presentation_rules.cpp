/*
 * Computes each result from the arguments alone, so the calls need no order. The automatic scale
 * and the letterbox share one aspect ratio helper, which keeps the chosen resolution in step with
 * the rectangle drawn. Apart from the window size and the frame cap, the rest judges a frame
 * buffer held as bytes and converts it to RGBA.
 */
#include "video/presentation_rules.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kCpuXfbFirst = 0x1000, kCpuXfbEnd = 0x1800000;

float aspect_of(bool widescreen) { return widescreen ? 16.0f / 9.0f : 4.0f / 3.0f; }

uint8_t clamp_byte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f)); }

}  // namespace

WindowSize default_window_size(const VideoOptions& options) {
    return {options.window_w ? options.window_w : (options.widescreen ? 1280 : 960),
            options.window_h ? options.window_h : 720};
}

int automatic_scale(int w, int h, bool widescreen) {
    const float covered = std::min(static_cast<float>(h), static_cast<float>(w) / aspect_of(widescreen));
    // At 1280 x 720 widescreen, 720 / 480 - 0.01 is 1.49, so the factor is 2. The 0.01 lets 484
    // lines still count as factor 1.
    const int s = static_cast<int>(std::ceil(covered / 480.0f - 0.01f));
    return std::clamp(s, 1, 4);
}

PictureRect letterbox(int w, int h, bool widescreen) {
    const float a = aspect_of(widescreen);
    const float ww = static_cast<float>(w), wh = static_cast<float>(h);
    // Either the height or the width is filled: 1280 x 960 at 16:9 gives 1280 x 720 at y 120.
    const float tw = wh < ww / a ? a * wh : ww;
    const float th = std::min(wh, ww / a);
    return {static_cast<int>(std::lround((ww - tw) / 2)), static_cast<int>(std::lround((wh - th) / 2)),
            static_cast<int>(std::lround(tw)), static_cast<int>(std::lround(th))};
}

// A cap of 60 lets a present through after 15.3 ms instead of 16.7, so one that comes slightly
// early is not held back.
bool frame_cap_allows(double elapsed, int cap) { return cap <= 0 || elapsed >= 0.92 / cap; }

bool cpu_xfb_address(uint32_t address) { return address >= kCpuXfbFirst && address < kCpuXfbEnd; }

WindowSize cpu_xfb_size(unsigned stride, unsigned lines) {
    return {static_cast<int>(stride / 2), static_cast<int>(std::clamp(lines, 240u, 576u))};
}

bool any_nonzero(const uint8_t* bytes, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        memcpy(&word, bytes + i, 8);
        if (word) return true;
    }
    for (; i < n; ++i)
        if (bytes[i]) return true;
    return false;
}

void yuv422_to_rgba(const uint8_t* yuv, int width, int height, uint8_t* rgba) {
    // An odd width leaves its last column at these zeros, since the loop below writes whole pairs.
    memset(rgba, 0, size_t(width) * size_t(height) * 4);
    for (int row = 0; row < height; ++row) {
        const uint8_t* in = yuv + size_t(row) * size_t(width) * 2;
        uint8_t* out = rgba + size_t(row) * size_t(width) * 4;
        for (int pair = 0; pair < width / 2; ++pair, in += 4) {
            const float u = float(in[1]) - 128, v = float(in[3]) - 128;
            for (int k = 0; k < 2; ++k) {
                const float y = float(in[2 * k]) - 16;
                *out++ = clamp_byte(1.164f * y + 1.596f * v);
                *out++ = clamp_byte(1.164f * y - 0.392f * u - 0.813f * v);
                *out++ = clamp_byte(1.164f * y + 2.017f * u);
                *out++ = 255;
            }
        }
    }
}
