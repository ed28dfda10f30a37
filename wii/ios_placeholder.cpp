// Placeholder for the IOS inter-processor interface until the Wii services
// exist: GameCube runs never raise it and never wait on it.
#include <cstdint>
#include <limits>

#include "wii/ios_ipc.h"

uint32_t ios_ipc_read(uint32_t) { return 0; }
void ios_ipc_write(uint32_t, uint32_t) {}
uint32_t ios_irq_flags() { return 0; }
uint32_t ios_irq_mask() { return 0; }
void ios_irq_flag_clear(uint32_t) {}
void ios_irq_mask_write(uint32_t) {}
int64_t ios_tick() { return std::numeric_limits<int64_t>::max(); }
void ios_idle() {}
