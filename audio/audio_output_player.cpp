/*
 * Each block is converted once into a shared buffer, which goes first to the dump and then to the
 * sink, so a block the sink drops is still offered to the dump. While playing, the queue length
 * found before a block is added steers the speed; an empty queue pauses the sink until enough has
 * built up again.
 */
#include "audio/audio_output_player.h"

#include "runtime/log.h"

AudioPlayer::AudioPlayer(AudioSink* sink, WavDump* dump, bool debug) : sink_(sink), dump_(dump), debug_(debug) {}

void AudioPlayer::convert(const uint8_t* samples, uint32_t frames) {
    lr_.resize(size_t{frames} * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        const uint8_t* f = samples + size_t{i} * 4;
        // Bytes 12 34 56 78 (hex) become left 0x5678 and right 0x1234.
        lr_[2 * i] = static_cast<int16_t>(f[2] << 8 | f[3]);
        lr_[2 * i + 1] = static_cast<int16_t>(f[0] << 8 | f[1]);
    }
}

bool AudioPlayer::queue(uint32_t frames, uint32_t rate, double& queued_seconds) {
    const size_t queued = sink_->queued_bytes();
    if (queued == 0 && playing_) {
        // Playing gaps sounds worse than a short pause to rebuild the queue.
        sink_->pause();
        playing_ = false;
        if (underruns_++ % 20 == 0) rt_log("audio: %llu underruns", static_cast<unsigned long long>(underruns_));
    }
    // A tenth of a second at four bytes a frame: 12800 bytes at 32 kHz.
    if (queued > static_cast<size_t>(0.1 * rate * 4)) {
        if (dropped_++ % 100 == 0)
            rt_log("audio: %llu blocks dropped (the device is behind)", static_cast<unsigned long long>(dropped_));
        return false;
    }
    sink_->put(lr_.data(), frames);
    queued_seconds = queued / (4.0 * rate);
    return true;
}

void AudioPlayer::play(const uint8_t* samples, uint32_t frames, uint32_t rate) {
    if (frames == 0 || (!sink_ && !dump_)) return;
    convert(samples, frames);
    if (dump_) dump_->write(lr_.data(), frames, rate);
    if (!sink_) return;
    if (rate != sink_rate_) {
        // Must come before the block is queued, since a rate applies to what is queued after it.
        sink_->set_input_rate(rate);
        sink_rate_ = rate;
    }
    double q;
    if (!queue(frames, rate, q)) return;
    if (playing_) {
        const double speed = speed_.update(q);
        sink_->set_speed(static_cast<float>(speed));
        if (debug_ && ++blocks_ % 1000 == 0)
            rt_log("audio: queue %.1f ms (smoothed %.1f), speed %.4f", q * 1000, speed_.smoothed() * 1000, speed);
    } else if (static_cast<double>(frames) / rate + q >= audio_speed::kTargetSeconds) {
        // With 320-frame blocks at 32 kHz, the second one gets here: 10 ms queued plus its own 10
        // ms.
        sink_->resume();
        playing_ = true;
        speed_.restart();
    }
}
