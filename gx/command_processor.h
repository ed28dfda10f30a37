// The command processor's part of the front end's state: the CPU's FIFO
// registers, the command processor's and pixel engine's registers, and the
// bytes accepted but not yet parsed. The running guest thread changes them
// under the hardware lock (g_hw).
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

struct HeldBurst {
    uint32_t address;  // where the burst was written, physical
    uint8_t bytes[32];
};

struct GxFifo {
    uint32_t pi_base = 0, pi_end = 0, pi_wptr = 0;
    uint16_t cp_reg16[64] = {};
    std::deque<HeldBurst> held;
    std::vector<uint8_t> stream;  // accepted bytes whose last command is incomplete
    bool desync = false;          // set by the parser on a command it cannot read
    bool told = false;
    uint16_t pe_ctrl = 0, pe_token = 0;
};
