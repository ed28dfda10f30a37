/*
 * Drives the DSP and ARAM through their registers, waiting in ppc_idle until each exchange is
 * finished. Booting and command lists trade 32-bit mails, sent and received as two 16-bit halves,
 * and acknowledge the DSP interrupt once the answer is in. ARAM copies instead wait on a counter
 * in guest memory.
 */
#include "sample/toolkit/guest_audio.h"

#include "sample/toolkit/guest_hw.h"
#include "sample/toolkit/guest_memory.h"

namespace guest::audio {
namespace {


// A control value that keeps the interrupt masks as they are.
uint16_t control_with(uint16_t bits) { return static_cast<uint16_t>((r16(kDspControl) & dspreg::kMaskBits) | bits); }

void send_mail(uint32_t mail) {
    w16(kMailboxToDspHigh, static_cast<uint16_t>(mail >> 16));
    w16(kMailboxToDspLow, static_cast<uint16_t>(mail));
}

uint32_t receive_mail(PPCContext& ctx) {
    while (!(r16(kMailboxFromDspHigh) & dspreg::kMailWaiting)) ppc_idle(ctx);
    // The waiting flag is part of the high half, so it stays set in the returned mail.
    const uint32_t high = r16(kMailboxFromDspHigh);
    return high << 16 | r16(kMailboxFromDspLow);
}

}  // namespace

void dsp_control_set(uint16_t bits) {
    // Pending interrupt bits read as 1 and would be acknowledged if written back, so they are
    // masked out first: with 0x88 pending, passing 0x80 clears only the DSP's.
    w16(kDspControl, static_cast<uint16_t>((r16(kDspControl) & ~dspreg::kAckBits) | bits));
}

void dsp_boot(PPCContext& ctx, uint32_t& boot_rom_mail, uint32_t& ready_mail) {
    // Kept on its boot ROM rather than the init code: reset and halted, then run.
    w16(kDspControl, control_with(dspreg::kInitSelect | dspreg::kHalt | dspreg::kReset));
    // Dropping the halt and reset bits lets the DSP run.
    w16(kDspControl, control_with(dspreg::kInitSelect));
    boot_rom_mail = receive_mail(ctx);
    for (uint32_t i = 0; i < 10; ++i) send_mail(0x80F30000 + i);  // the micro-code upload
    ready_mail = receive_mail(ctx);
    dsp_control_set(dspreg::kDspInt);
}

uint32_t send_command_list(PPCContext& ctx, uint32_t list) {
    send_mail(0xBABE0040);
    send_mail(list);
    const uint32_t answer = receive_mail(ctx);
    dsp_control_set(dspreg::kDspInt);
    return answer;
}

void aram_dma(PPCContext& ctx, uint32_t main, uint32_t aram, uint32_t length, bool to_main) {
    // Taken before the transfer starts; read later, it could already include this completion and
    // the wait would not end.
    const uint32_t done = r32(hw::kAramDone);
    w16(kAramMainHigh, static_cast<uint16_t>(main >> 16));
    w16(kAramMainLow, static_cast<uint16_t>(main));
    w16(kAramAddressHigh, static_cast<uint16_t>(aram >> 16));
    w16(kAramAddressLow, static_cast<uint16_t>(aram));
    w16(kAramCountHigh, static_cast<uint16_t>((length >> 16) | (to_main ? dspreg::kAramToMain : 0)));
    // Must come last, since this write starts the copy with the addresses, direction and count set
    // above.
    w16(kAramCountLow, static_cast<uint16_t>(length));
    while (r32(hw::kAramDone) == done) ppc_idle(ctx);
}

}  // namespace guest::audio
