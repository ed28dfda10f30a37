// The Wii Remote services: the game's WPAD and KPAD library functions
// answered from the host's controller state. The game layer chooses the
// controllers before the guest starts.
#pragma once

#include <cstdint>

#include "wii/classic_filter.h"

// Up to four Classic Controllers, on channels 0 to 3.
void wpad_set_classic(bool on);

// The Remote of channel 0 has a Nunchuk.
void wpad_set_nunchuk(bool on);

// Bytes cleared in each KPAD status record (240 unless the game's library
// uses another size).
void wpad_set_kpad_status_size(uint32_t bytes);
