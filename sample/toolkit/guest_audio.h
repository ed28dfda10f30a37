// The guest's DSP and ARAM driver, written as translated guest code is: the
// DSP boot hand-shake, AX command lists through the mailbox, ARAM DMA.
#pragma once

#include <cstdint>

#include "runtime/ppc_interface.h"

namespace guest::audio {

constexpr uint32_t kMailboxToDspHigh = 0xCC005000;
constexpr uint32_t kMailboxToDspLow = 0xCC005002;
constexpr uint32_t kMailboxFromDspHigh = 0xCC005004;
constexpr uint32_t kMailboxFromDspLow = 0xCC005006;
constexpr uint32_t kDspControl = 0xCC00500A;
constexpr uint32_t kAramMainHigh = 0xCC005020;
constexpr uint32_t kAramMainLow = 0xCC005022;
constexpr uint32_t kAramAddressHigh = 0xCC005024;
constexpr uint32_t kAramAddressLow = 0xCC005026;
constexpr uint32_t kAramCountHigh = 0xCC005028;  // bit 15: ARAM to main memory
constexpr uint32_t kAramCountLow = 0xCC00502A;   // writing it starts the DMA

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
