// The DSP mailbox, ARAM DMA and the audio interface, as the bus reaches them.
#pragma once

#include <cstdint>

// 16-bit registers of the DSP block by even offset within 0xCC005000; the caller holds g_hw.
uint16_t dsp_read(uint32_t offset);
void dsp_write(uint32_t offset, uint16_t value);

// True when a DSP, ARAM or audio-DMA interrupt is asserted with its mask.
bool dsp_interrupt_asserted();

// The audio interface control register (0xCD006C00) and sample counter (0xCD006C08).
uint32_t ai_control_read();
void ai_control_write(uint32_t value);
uint32_t ai_samples();

// Audio DMA pacing; returns when it next needs to run (steady-clock ns).
int64_t ai_tick();

// Prints what a dropped block left to report outside the hardware lock (the
// guest threads, with PELLAM_AUDIODBG). Called without g_hw.
void audio_dma_print_reports();

// Completes a finished ARAM DMA; returns when it next needs to run.
int64_t ar_tick();

// A byte of ARAM (0 without ARAM); used by the mixer's sample fetches.
uint8_t aram_read(uint32_t address);
// ARAM itself for fetch loops, nullptr without ARAM; `mask` gets its size - 1.
const uint8_t* aram_bytes(uint32_t& mask);

// Start-up: ARAM on GameCube discs, the hook on the guest's audio-DMA handler.
void dsp_init();
