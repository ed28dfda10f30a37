// Which console the run emulates.
#pragma once

#include <cstdint>

extern uint8_t g_gamecube;   // true for a GameCube disc, set by the boot
extern uint32_t g_bus_mhz;   // bus clock in MHz: 243 until the boot finds a GameCube disc (162)
