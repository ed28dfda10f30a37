// Headless builds (the unit tests) have no playback device.
#include "audio/audio_output_sink.h"
#include "runtime/log.h"

std::unique_ptr<AudioSink> audio_open_device() {
    rt_log("audio: no playback device in this build");
    return nullptr;
}
