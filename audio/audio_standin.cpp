// Stand-in for the mixer and the audio output until they exist: silence.
#include "audio/audio.h"

bool ax_load_coefs(const std::string&) { return true; }
void audio_init(bool) {}
void ax_command_list(uint32_t) {}
void audio_play(const uint8_t*, uint32_t, uint32_t) {}
