// The guest's DSP and ARAM driver, written as translated guest code is: the
// DSP boot hand-shake, AX command lists through the mailbox, ARAM DMA.
#pragma once

#include <cstdint>

#include "hw/dsp_registers.h"
#include "hw/registers.h"
#include "runtime/ppc_interface.h"

namespace guest::audio {

// Registers, through the addresses games use.
constexpr uint32_t kMailboxToDspHigh = kDspBase + dspreg::kMailFromCpuHigh;
constexpr uint32_t kMailboxToDspLow = kDspBase + dspreg::kMailFromCpuLow;
constexpr uint32_t kMailboxFromDspHigh = kDspBase + dspreg::kMailToCpuHigh;
constexpr uint32_t kMailboxFromDspLow = kDspBase + dspreg::kMailToCpuLow;
constexpr uint32_t kDspControl = kDspBase + dspreg::kControl;
constexpr uint32_t kAramMainHigh = kDspBase + dspreg::kAramMainHigh;
constexpr uint32_t kAramMainLow = kDspBase + dspreg::kAramMainLow;
constexpr uint32_t kAramAddressHigh = kDspBase + dspreg::kAramAddressHigh;
constexpr uint32_t kAramAddressLow = kDspBase + dspreg::kAramAddressLow;
constexpr uint32_t kAramCountHigh = kDspBase + dspreg::kAramCountHigh;  // with dspreg::kAramToMain
constexpr uint32_t kAramCountLow = kDspBase + dspreg::kAramCountLow;    // writing it starts the DMA
constexpr uint32_t kAudioDmaHigh = kDspBase + dspreg::kAudioDmaAddressHigh;
constexpr uint32_t kAudioDmaLow = kDspBase + dspreg::kAudioDmaAddressLow;
constexpr uint32_t kAudioDmaControl = kDspBase + dspreg::kAudioDmaControl;
constexpr uint32_t kAiControl = gamecube_alias(kAudioInterfaceBase + aireg::kControl);

// Writes the DSP control register keeping what it holds, with `bits` set. Its
// three interrupt bits (0x08 audio DMA, 0x20 ARAM, 0x80 DSP) clear when written
// as 1 and stay when written as 0: passing one acknowledges that interrupt.
void dsp_control_set(uint16_t bits);

// Resets the DSP, uploads the micro-code (ten mails) and waits for it to
// report ready. Returns the mails the DSP sent: the boot ROM's, then the
// micro-code's.
void dsp_boot(PPCContext& ctx, uint32_t& boot_rom_mail, uint32_t& ready_mail);

// Sends one AX command list at `list` and waits for the DSP to finish it;
// returns the DSP's answer.
uint32_t send_command_list(PPCContext& ctx, uint32_t list);

// Copies `length` bytes (a multiple of 32) between main memory (physical
// address) and ARAM, and waits for the ARAM interrupt through the external
// interrupt handler (guest::hw::init must have run).
void aram_dma(PPCContext& ctx, uint32_t main, uint32_t aram, uint32_t length, bool to_main);

}  // namespace guest::audio
