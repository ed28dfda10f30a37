#include "audio/audio_output_speed.h"

#include <algorithm>
#include <cmath>

double audio_speed::for_queue(double smoothed) {
    const double error = smoothed - kTargetSeconds;
    const double limit = std::fabs(error) > 0.01 ? 0.02 : 0.005;
    return std::clamp(1 + 0.25 * error, 1 - limit, 1 + limit);
}

double SpeedController::update(double queued) {
    // Slow smoothing: the device drains in bursts of its own buffer size.
    smoothed_ += (queued - smoothed_) * 0.01;
    return audio_speed::for_queue(smoothed_);
}
