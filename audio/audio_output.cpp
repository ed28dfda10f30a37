// The audio output as the runner and the audio DMA see it: one player for the
// process, bound to the host device unless audio is off, and to the WAV dump
// named by PELLAM_AUDIODUMP.
#include <cstdlib>
#include <memory>

#include "audio/audio.h"
#include "audio/audio_output_player.h"
#include "audio/audio_output_sink.h"
#include "audio/audio_output_wav.h"
#include "hw/hw_lock.h"
#include "runtime/env_diagnostics.h"

namespace {

const bool g_debug = env_diagnostic(EnvDiagnostic::kAudioDebug) != nullptr;

// Live for the process and never destroyed: the clock thread's audio DMA may
// still play while a stop runs the exit handlers. The dump's header gets its
// final size at exit.
WavDump* g_dump;
AudioSink* g_device;
AudioPlayer* g_player;

// Blocks arrive under the hardware lock: holding it, no block is half written.
void close_dump() {
    std::lock_guard lock(g_hw);
    g_dump->close();
}

}  // namespace

void audio_init(bool enabled) {
    if (const char* path = env_diagnostic(EnvDiagnostic::kAudioDump); path && *path) {
        auto dump = std::make_unique<WavDump>(path);
        if (dump->is_open()) {
            g_dump = dump.release();
            std::atexit(close_dump);
            std::at_quick_exit(close_dump);  // every quit (runtime/quit.h)
        }
    }
    if (enabled) g_device = audio_open_device().release();
    g_player = new AudioPlayer(g_device, g_dump, g_debug);
}

void audio_play(const uint8_t* samples, uint32_t frames, uint32_t rate) {
    if (g_player) g_player->play(samples, frames, rate);
}
