// Stand-in for the mixer and the audio output until they exist: silence.
#include "audio/audio.h"

bool ax_load_coefs(const std::string&) { return true; }
void audio_init(bool) {}
