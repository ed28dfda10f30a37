// Bus operations of the command lists: exchanges of 160-sample blocks with
// guest memory (big-endian signed 32-bit), set-up, output and the compressor.
// A block outside guest memory is skipped (and logged once).
#pragma once

#include <cstdint>

void ax_bus_setup(uint32_t record);
void ax_bus_clear(int bus);
void ax_bus_store(int bus, uint32_t address);                   // block = bus
void ax_bus_load(int bus, uint32_t address, bool negate = false);  // bus = block (or -block)
void ax_bus_add(int bus, uint32_t address);                     // bus += block
void ax_bus_add_scaled(int bus, uint32_t address, uint16_t volume);

// Main surround as 32-bit words to `surround`; saturated stereo frames,
// right sample first, to `stereo`.
void ax_output(uint32_t surround, uint32_t stereo);

void ax_compressor(uint16_t threshold, uint16_t hold, uint32_t gain_table);
