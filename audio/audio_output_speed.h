// The playback-speed controller: keeps the host device's queue near its
// target by playing a little faster or slower, never audibly so.
#pragma once

namespace audio_speed {

constexpr double kTargetSeconds = 0.02;

// Speed for a smoothed queue length in seconds: above 1 drains the queue
// faster. Gentle (within 0.5 %) near the target, up to 2 % far from it.
double for_queue(double smoothed);

}  // namespace audio_speed

// Smooths the measured queue length block by block and turns it into a speed.
class SpeedController {
public:
    // Called when the device starts playing: the queue is at its target.
    void restart() { smoothed_ = audio_speed::kTargetSeconds; }
    // Folds in the queue measured at one block (seconds); returns the speed.
    double update(double queued);
    double smoothed() const { return smoothed_; }

private:
    double smoothed_ = audio_speed::kTargetSeconds;
};
