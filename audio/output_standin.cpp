// Stand-in for the audio output until it exists: silence.
#include "audio/audio.h"

void audio_init(bool) {}
void audio_play(const uint8_t*, uint32_t, uint32_t) {}
