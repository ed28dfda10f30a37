// Stand-in for the external bus and the memory card until they exist: plain
// registers, no card, no fonts.
#include <cstdint>

#include "hw/external_bus.h"
#include "hw/hw.h"
#include "platform/steady_clock.h"

namespace {

uint32_t exi_regs[0x40 / 4];

}  // namespace

uint32_t exi_read(uint32_t offset) { return exi_regs[(offset & 0x3C) / 4]; }
void exi_write(uint32_t offset, uint32_t value) { exi_regs[(offset & 0x3C) / 4] = value; }
bool exi_interrupt_asserted() { return false; }
int64_t card_tick() { return steady_ns() + 100'000'000; }
uint8_t exi_byte(int, int, uint8_t) { return 0xFF; }
void exi_init() {}

void hw_attach_card(const std::string&, bool) {}
bool hw_load_fonts(const std::string&) { return true; }
