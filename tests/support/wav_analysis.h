// Reading the runner's WAV dump and measuring what it holds: level, clipping
// and the strongest frequency of a stretch.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace wav {

struct Dump {
    uint32_t rate = 0;
    std::vector<int16_t> left, right;
};

// A 16-bit stereo PCM dump with its 44-byte header; nothing when the file is
// missing or not one.
inline std::optional<Dump> read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 44 || memcmp(bytes.data(), "RIFF", 4) != 0 || memcmp(bytes.data() + 8, "WAVEfmt ", 8) != 0)
        return std::nullopt;
    Dump d;
    memcpy(&d.rate, bytes.data() + 24, 4);
    const size_t frames = (bytes.size() - 44) / 4;
    d.left.resize(frames);
    d.right.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        memcpy(&d.left[i], bytes.data() + 44 + 4 * i, 2);
        memcpy(&d.right[i], bytes.data() + 46 + 4 * i, 2);
    }
    return d;
}

// The first sample whose magnitude exceeds `threshold`, or the length.
inline size_t onset(const std::vector<int16_t>& s, int threshold) {
    for (size_t i = 0; i < s.size(); ++i)
        if (std::abs(int{s[i]}) > threshold) return i;
    return s.size();
}

inline int peak(const std::vector<int16_t>& s) {
    int p = 0;
    for (int16_t v : s) p = std::max(p, std::abs(int{v}));
    return p;
}

// Share of samples at the 16-bit limits.
inline double clipped_share(const std::vector<int16_t>& s) {
    if (s.empty()) return 0;
    const auto n = std::count_if(s.begin(), s.end(), [](int16_t v) { return v == 32767 || v == -32768; });
    return double(n) / double(s.size());
}

// The frequency between `low` and `high` Hz (1 Hz apart) holding the most
// energy in samples [first, first + count), by a Hann-windowed DFT.
inline double dominant_hz(const std::vector<int16_t>& s, size_t first, size_t count, double rate, double low,
                          double high) {
    count = std::min(count, s.size() - std::min(first, s.size()));
    std::vector<double> x(count);
    for (size_t i = 0; i < count; ++i) x[i] = s[first + i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / count));
    double best = 0, best_hz = 0;
    for (double hz = low; hz <= high; hz += 1) {
        const double w = 2 * M_PI * hz / rate;
        double re = 0, im = 0;
        for (size_t i = 0; i < count; ++i) re += x[i] * std::cos(w * i), im += x[i] * std::sin(w * i);
        if (re * re + im * im > best) best = re * re + im * im, best_hz = hz;
    }
    return best_hz;
}

}  // namespace wav
