// Stand-in for the DSP, ARAM and audio interface until they exist: plain
// registers, no interrupts, no timed work.
#include <cstdint>

#include "hw/audio_dsp.h"
#include "platform/steady_clock.h"

namespace {

uint16_t dsp_regs[0x800];
uint32_t ai_control;

}  // namespace

uint16_t dsp_read(uint32_t offset) { return dsp_regs[(offset & 0xFFE) / 2]; }
void dsp_write(uint32_t offset, uint16_t value) { dsp_regs[(offset & 0xFFE) / 2] = value; }
bool dsp_interrupt_asserted() { return false; }
uint32_t ai_control_read() { return ai_control; }
void ai_control_write(uint32_t value) { ai_control = value; }
uint32_t ai_samples() { return 0; }
int64_t ai_tick() { return steady_ns() + 100'000'000; }
int64_t ar_tick() { return steady_ns() + 100'000'000; }
uint8_t aram_read(uint32_t) { return 0; }
void dsp_init() {}
