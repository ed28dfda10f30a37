// Where played blocks go: a host playback device with a queue in front of it
// whose length can be measured and whose playback speed can be varied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class AudioSink {
public:
    virtual ~AudioSink() = default;
    // Declares the rate of the blocks queued from now on.
    virtual void set_input_rate(uint32_t rate) = 0;
    // Bytes of 16-bit stereo input still waiting to be played.
    virtual size_t queued_bytes() = 0;
    // Queues interleaved left/right samples.
    virtual void put(const int16_t* lr, uint32_t frames) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Above 1 plays (and drains the queue) faster.
    virtual void set_speed(float speed) = 0;
};

// Opens the host's default playback device, paused; null after one log line
// when there is none. Headless builds link a stand-in that never opens one.
std::unique_ptr<AudioSink> audio_open_device();
