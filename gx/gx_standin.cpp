// Stand-in for the graphics front end until it exists: registers are plain
// storage, bursts are dropped, nothing is recorded, no interrupts.
#include <cstdint>

#include "gx/gx.h"
#include "gx/gx_registers.h"

namespace {

uint32_t cp_regs[0x1000 / 4];
uint32_t pe_regs[0x1000 / 4];
uint32_t fifo_regs[3];

}  // namespace

void gx_init() {}
void gx_report() {}
void gx_submit_pending() {}

uint32_t gx_cp_read(uint32_t offset, int) { return cp_regs[(offset & 0xFFC) / 4]; }
void gx_cp_write(uint32_t offset, uint32_t value, int) { cp_regs[(offset & 0xFFC) / 4] = value; }
uint32_t gx_pe_read(uint32_t offset, int) { return pe_regs[(offset & 0xFFC) / 4]; }
void gx_pe_write(uint32_t offset, uint32_t value, int) { pe_regs[(offset & 0xFFC) / 4] = value; }
uint32_t gx_pi_fifo_read(uint32_t offset) { return fifo_regs[(offset - 12) / 4 % 3]; }
void gx_pi_fifo_write(uint32_t offset, uint32_t value) { fifo_regs[(offset - 12) / 4 % 3] = value; }
void gx_pipe_burst(const uint8_t*, int) {}
uint32_t gx_irq() { return 0; }
