// The renderer's profiling counters ("PELLAM_PERF"): nanoseconds spent in the
// stages of a frame, summed by whichever thread runs them and printed and
// reset by the video thread once a second.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

enum VideoPerf {
    kPerfVertices,   // vertex decoding on the game thread
    kPerfTextures,   // texture decoding on the game thread
    kPerfWaiting,    // the game thread waiting for the renderer in video_submit
    kPerfReplay,     // replaying record chunks
    kPerfPresent,    // presenting
    kVideoPerfCount
};

extern std::atomic<uint64_t> g_vperf[kVideoPerfCount];
// Set at program start when "PELLAM_PERF" exists; nothing is measured otherwise.
extern bool g_vperf_on;

// Adds the time of its scope to one counter when profiling is on.
class VideoPerfScope {
public:
    explicit VideoPerfScope(VideoPerf which) : which_(which) {
        if (g_vperf_on) start_ = std::chrono::steady_clock::now();
    }
    ~VideoPerfScope() {
        if (!g_vperf_on) return;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_);
        g_vperf[which_].fetch_add(uint64_t(ns.count()), std::memory_order_relaxed);
    }
    VideoPerfScope(const VideoPerfScope&) = delete;
    VideoPerfScope& operator=(const VideoPerfScope&) = delete;

private:
    VideoPerf which_;
    std::chrono::steady_clock::time_point start_;
};
