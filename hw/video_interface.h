// The video interface: timing, frame-buffer geometry, display interrupts.
#pragma once

#include <cstdint>

// 16-bit registers by even byte offset 0x00-0x7E; the caller holds g_hw.
uint16_t vi_read(uint32_t offset);
void vi_write(uint32_t offset, uint16_t value);

// True while a display interrupt has both its status and its enable bit.
bool vi_interrupt_asserted();

// Starts the current field now (the beam is at the top).
void vi_start_frame();
