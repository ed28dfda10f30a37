// The host's default playback device, through SDL's audio and a resampler
// whose ratio can glide: blocks wait in a ring in front of the resampler,
// which the device's own thread drains at the requested speed. The only
// place that talks to SDL's audio.
#pragma once

#include <samplerate.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "audio/audio_output_sink.h"

class SdlAudioDevice final : public AudioSink {
public:
    // Opens the default playback device, paused, for 32 kHz input; null after
    // one log line when SDL's audio or the device is not there.
    static std::unique_ptr<SdlAudioDevice> open();
    ~SdlAudioDevice() override;

    void set_input_rate(uint32_t rate) override;
    size_t queued_bytes() override;
    void put(const int16_t* lr, uint32_t frames) override;
    void pause() override;
    void resume() override;
    void set_speed(float speed) override;

    // The rate the device itself plays at.
    uint32_t device_rate() const { return device_rate_; }
    // Input frames the resampler has taken so far (any rate).
    uint64_t frames_taken();

private:
    SdlAudioDevice() = default;
    static void fill(void* self, uint8_t* out, int bytes);
    static long pull(void* self, float** data);
    void fill(int16_t* out, int frames);
    long pull(float** data);
    bool has_input();

    uint32_t device_ = 0;
    uint32_t device_rate_ = 0;
    SRC_STATE* resampler_ = nullptr;
    std::atomic<float> speed_{1.0f};

    // Shared between the producer and the device thread.
    std::mutex mx_;
    std::vector<int16_t> ring_;
    uint64_t written_ = 0;  // frames ever queued
    uint64_t read_ = 0;     // frames ever taken by the resampler
    std::deque<std::pair<uint64_t, uint32_t>> rate_changes_;  // first frame, rate

    // The device thread's own.
    uint32_t pull_rate_ = 32'000;
    uint32_t next_rate_ = 0;  // the resampler is finishing input at pull_rate_
    bool dry_ = false;        // the resampler ran out of input and must restart
    std::vector<float> in_;
    std::vector<float> out_;
};
