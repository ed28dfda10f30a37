// The latency the audio output adds: the queue length the speed controller
// settles at while a paced thread feeds blocks (160 frames at 32 kHz, one per
// 5 ms) into SDL's dummy driver, which drains from its own thread.
//
// The dummy driver's clock is poor: it sleeps a whole number of milliseconds
// per buffer and oversleeps, so it drains about 2 % slow. A proportional
// controller settles 4 s x (clock difference) away from its target, so two
// runs are made: at the console's nominal pace (what the dummy gives), and at
// the dummy's own measured pace, which stands for a real device whose clock
// agrees with the console's to a few hundredths of a percent.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdlib>
#include <vector>

#include "audio/audio_output_device.h"
#include "audio/audio_output_player.h"
#include "platform/precise_wait.h"
#include "platform/steady_clock.h"

namespace {

constexpr uint32_t kRate = 32'000;
constexpr uint32_t kFrames = 160;
constexpr double kPeriodNs = 5'000'000;

void sleep_until(int64_t t) {
    const timespec ts{static_cast<time_t>(t / 1'000'000'000), static_cast<long>(t % 1'000'000'000)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

std::unique_ptr<SdlAudioDevice> open_dummy() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return SdlAudioDevice::open();
}

// Input frames per second the dummy device drains at speed 1, kept topped up.
double dummy_drain_rate(int seconds) {
    auto device = open_dummy();
    const std::vector<int16_t> lr(kFrames * 2);
    device->put(lr.data(), kFrames * 4);
    device->resume();
    const int64_t start = steady_ns() + 500'000'000;  // past the start-up
    uint64_t taken_at_start = 0;
    int64_t next = steady_ns();
    bool started = false;
    for (;;) {
        sleep_until(next += 5'000'000);
        while (device->queued_bytes() < kFrames * 4 * 4) device->put(lr.data(), kFrames);
        if (!started && steady_ns() >= start) {
            taken_at_start = device->frames_taken();
            started = true;
        }
        if (started && steady_ns() >= start + seconds * 1'000'000'000LL)
            return (device->frames_taken() - taken_at_start) / ((steady_ns() - start) / 1e9);
    }
}

void BM_AudioQueueSettled(benchmark::State& state) {
    precise_wait_prepare_thread();
    const bool device_pace = state.range(0) != 0;
    const int seconds = 20;
    const double drain = dummy_drain_rate(3);
    const double period = device_pace ? kPeriodNs * kRate / drain : kPeriodNs;
    const std::vector<uint8_t> block(kFrames * 4, 0x11);
    for (auto _ : state) {
        auto device = open_dummy();
        if (!device) {
            state.SkipWithError("no dummy audio device");
            return;
        }
        AudioPlayer player(device.get(), nullptr, false);
        const int blocks = static_cast<int>(seconds * 1e9 / period);
        double queue_sum = 0;
        int queue_count = 0;
        const int64_t start = steady_ns();
        for (int i = 0; i < blocks; ++i) {
            sleep_until(start + static_cast<int64_t>(i * period));
            if (i >= blocks / 2) {  // the second half is taken as settled
                // Measured as the controller sees it: before the block is queued.
                queue_sum += device->queued_bytes() / (4.0 * kRate) * 1000;
                ++queue_count;
            }
            player.play(block.data(), kFrames, kRate);
        }
        state.counters["settled_queue_ms"] = queue_sum / queue_count;
        state.counters["smoothed_ms"] = player.smoothed() * 1000;
        state.counters["dummy_pace_ratio"] = drain / kRate;
        state.counters["underruns"] = static_cast<double>(player.underruns());
        state.counters["dropped"] = static_cast<double>(player.dropped());
    }
}

// A device whose clock agrees with the console's, simulated: it takes 256
// input frames at a time at 32 kHz x the speed it was given, while blocks
// arrive every 5 ms of the same simulated time. Isolates what the controller
// adds from the host driver's clock errors; 60 simulated seconds.
class ClockedSink : public AudioSink {
public:
    void set_input_rate(uint32_t rate) override { rate_ = rate; }
    size_t queued_bytes() override { return queued_frames_ * 4; }
    void put(const int16_t*, uint32_t frames) override { queued_frames_ += frames; }
    void pause() override { playing_ = false; }
    void resume() override { playing_ = true; }
    void set_speed(float speed) override { speed_ = speed; }

    // Lets `seconds` of device time pass.
    void advance(double seconds) {
        if (!playing_) return;
        owed_ += seconds * rate_ * speed_;
        while (owed_ >= kChunk) {
            owed_ -= kChunk;
            queued_frames_ = queued_frames_ > kChunk ? queued_frames_ - kChunk : 0;
        }
    }

private:
    static constexpr uint64_t kChunk = 256;
    uint32_t rate_ = 32'000;
    uint64_t queued_frames_ = 0;
    double owed_ = 0;
    double speed_ = 1;
    bool playing_ = false;
};

void BM_AudioQueueSettled_ClockedDevice(benchmark::State& state) {
    const std::vector<uint8_t> block(kFrames * 4, 0x11);
    for (auto _ : state) {
        ClockedSink sink;
        AudioPlayer player(&sink, nullptr, false);
        const int blocks = 60 * 200;
        double queue_sum = 0;
        int queue_count = 0;
        for (int i = 0; i < blocks; ++i) {
            sink.advance(kPeriodNs / 1e9);
            if (i >= blocks / 2) {
                queue_sum += sink.queued_bytes() / (4.0 * kRate) * 1000;
                ++queue_count;
            }
            player.play(block.data(), kFrames, kRate);
        }
        state.counters["settled_queue_ms"] = queue_sum / queue_count;
        state.counters["smoothed_ms"] = player.smoothed() * 1000;
        state.counters["underruns"] = static_cast<double>(player.underruns());
    }
}
BENCHMARK(BM_AudioQueueSettled_ClockedDevice)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_AudioQueueSettled)
    ->ArgName("device_pace")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
