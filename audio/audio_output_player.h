// Plays the game's blocks: converts them to host samples, keeps the sink's
// queue near 20 ms by steering its speed, pauses it to rebuild the queue after
// an underrun, drops blocks when the sink falls far behind, and copies every
// block to the WAV dump.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/audio_output_sink.h"
#include "audio/audio_output_speed.h"
#include "audio/audio_output_wav.h"

class AudioPlayer {
public:
    // Either may be null; `debug` logs the queue every 1000th block. The sink
    // starts paused at 32 kHz.
    AudioPlayer(AudioSink* sink, WavDump* dump, bool debug);

    // One block of big-endian samples in the console's order, right then left.
    void play(const uint8_t* samples, uint32_t frames, uint32_t rate);

    bool playing() const { return playing_; }
    uint64_t underruns() const { return underruns_; }
    uint64_t dropped() const { return dropped_; }
    double smoothed() const { return speed_.smoothed(); }

private:
    void convert(const uint8_t* samples, uint32_t frames);
    // Queues the block unless the sink is far behind; false when dropped.
    bool queue(uint32_t frames, uint32_t rate, double& queued_seconds);

    AudioSink* sink_;
    WavDump* dump_;
    bool debug_;
    uint32_t sink_rate_ = 32'000;
    bool playing_ = false;
    SpeedController speed_;
    uint64_t underruns_ = 0;
    uint64_t dropped_ = 0;
    uint64_t blocks_ = 0;
    std::vector<int16_t> lr_;
};
