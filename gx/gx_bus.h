// The graphics FIFO, command processor and pixel engine, as the register bus
// reaches them.
#pragma once

#include <cstdint>

// The caller holds g_hw.
uint32_t gx_cp_read(uint32_t offset, int size);
void gx_cp_write(uint32_t offset, uint32_t value, int size);
uint32_t gx_pe_read(uint32_t offset, int size);
void gx_pe_write(uint32_t offset, uint32_t value, int size);
uint32_t gx_pi_fifo_read(uint32_t offset);
void gx_pi_fifo_write(uint32_t offset, uint32_t value);

// One 32-byte burst of the write-gather pipe.
void gx_pipe_burst(const uint8_t* bytes, int length);

// The interrupt cause bits of the command processor and pixel engine.
uint32_t gx_irq();
