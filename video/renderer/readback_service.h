// Serves a read-back request chunk on the video thread: the whole EFB
// (colour and depth at console resolution) or the texels of one EFB copy.
#pragma once

#include <cstdint>

void readback_serve(uint32_t address);
