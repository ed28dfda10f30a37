// The GX FIFO: bursts into guest memory, the CP breakpoint holding them back,
// watermarks, the CP and PE registers and their interrupt causes.
#include <gtest/gtest.h>

#include <atomic>

#include "gx/gx_bus.h"
#include "tests/support/gx_stream.h"

namespace {

using gxtest::Stream;

// Drives the FIFO by sending 32-byte bursts, either straight to gx_pipe_burst or built up from
// small stores to the gather pipe, and then compares three views of the result: guest RAM, the
// pointer, status and interrupt registers, and the BP values in g_gx. The fixture restarts memory
// and the front end for each test, with no renderer and an empty 64 KiB ring at kBase. A burst is
// stored at the write pointer first, and it is parsed when read enable and the GP link are both on
// and no breakpoint holds it, so tests set the control register before sending.
constexpr uint32_t kBase = 0x00400000;  // physical
constexpr uint16_t kReadEnable = 1, kBreakpoint = 2, kOverflowIrq = 4, kGpLink = 16, kBreakpointIrq = 32;

class GxFifo : public testing::Test {
protected:
    void SetUp() override {
        mem_init();
        gx_start(false);
        gx_pi_fifo_write(0x0C, kBase);
        gx_pi_fifo_write(0x10, kBase + 0x10000);
        gx_pi_fifo_write(0x14, kBase);
        // The pending word is a global that outlives a test; a leftover value would let the
        // breakpoint test's non-zero check pass by itself.
        std::atomic_ref<uint32_t>(g_ppc_pending).store(0);
    }
    // Writes the whole register, so a bit left out of `bits` is switched off. Tests rely on this
    // to drop the breakpoint and its interrupt in one call.
    static void control(uint16_t bits) { gx_cp_write(0x02, bits, 2); }
    static void breakpoint_at(uint32_t address) {
        gx_cp_write(0x3E, address >> 16, 2);
        gx_cp_write(0x3C, address & 0xFFFF, 2);
    }
    // A burst that sets BP register `reg` to `value`, padded with no-ops.
    static void burst_setting(uint8_t reg, uint32_t value) {
        Stream s;
        // The BP load takes 5 bytes (0x61, the register, three value bytes with the high one
        // first), and padding adds 27 no-ops to fill the burst.
        s.bp(reg, value).pad();
        gx_pipe_burst(s.bytes.data(), 32);
    }
    static uint32_t wptr() { return gx_pi_fifo_read(0x14); }
};

// The ring is cut to 0x100 bytes and writing starts in its last 32-byte slot, so the first burst
// ends exactly at the end address and the pointer returns to kBase.
TEST_F(GxFifo, BurstsLandAtTheWritePointerAndWrapAtTheEnd) {
    gx_pi_fifo_write(0x10, kBase + 0x100);
    gx_pi_fifo_write(0x14, kBase + 0xE0);
    control(kReadEnable | kGpLink);
    burst_setting(0x01, 0x111111);
    // Bit 0x20000000 reports the wrap alongside the address, giving 0x20400000 here. It is still
    // set after the next burst, which does not wrap.
    EXPECT_EQ(wptr(), kBase | 0x20000000);
    EXPECT_EQ(gx_ram(kBase + 0xE0)[0], 0x61);
    burst_setting(0x02, 0x222222);
    EXPECT_EQ(gx_ram(kBase)[1], 0x02);
    EXPECT_EQ(wptr(), (kBase + 0x20) | 0x20000000);
    EXPECT_EQ(g_gx->bp[0x01], 0x111111u);
    EXPECT_EQ(g_gx->bp[0x02], 0x222222u);
}

TEST_F(GxFifo, WithoutTheGpLinkBurstsAreStoredButNeverParsed) {
    control(kReadEnable);
    burst_setting(0x01, 0x123456);
    EXPECT_EQ(wptr(), kBase + 32);
    EXPECT_EQ(gx_ram(kBase)[4], 0x56);
    control(kReadEnable | kGpLink);
    burst_setting(0x02, 0x654321);
    // Turning the link on does not go back to bursts stored while it was off: the first stays
    // unparsed and parsing starts with the one sent afterwards.
    EXPECT_EQ(g_gx->bp[0x01], 0u);
    EXPECT_EQ(g_gx->bp[0x02], 0x654321u);
}

TEST_F(GxFifo, ABreakpointHoldsBurstsUntilItMovesOrIsDisabled) {
    breakpoint_at(kBase + 0x40);
    control(kReadEnable | kGpLink | kBreakpoint);
    burst_setting(0x01, 1);  // at kBase: parsed
    burst_setting(0x02, 2);  // at kBase + 0x20: parsed
    burst_setting(0x03, 3);  // at the breakpoint: held
    burst_setting(0x04, 4);
    burst_setting(0x05, 5);
    EXPECT_EQ(g_gx->bp[0x02], 2u);
    EXPECT_EQ(g_gx->bp[0x03], 0u);
    EXPECT_EQ(gx_cp_read(0x30, 2), 96u);  // three bursts held
    // The read pointer, low half at 0x38 and high half at 0x3A, stops on the breakpoint address
    // itself, so the burst stored there is not consumed.
    EXPECT_EQ(gx_cp_read(0x38, 2), (kBase + 0x40) & 0xFFFF);
    EXPECT_EQ(gx_cp_read(0x3A, 2), (kBase + 0x40) >> 16);
    EXPECT_EQ(gx_cp_read(0x00, 2) & 16, 16u);
    EXPECT_EQ(gx_irq() & (1u << 11), 0u) << "no breakpoint interrupt unless enabled";
    // The breakpoint has already been reached, so enabling its interrupt raises the cause at once,
    // without another burst.
    control(kReadEnable | kGpLink | kBreakpoint | kBreakpointIrq);
    EXPECT_NE(gx_irq() & (1u << 11), 0u);
    EXPECT_NE(std::atomic_ref<uint32_t>(g_ppc_pending).load(), 0u);

    // Moving the breakpoint to the third held burst releases the first two.
    breakpoint_at(kBase + 0x80);
    // The fifth burst lies at kBase + 4 * 0x20 = kBase + 0x80, the new breakpoint. The third and
    // fourth are parsed during the register write, leaving 32 bytes held.
    EXPECT_EQ(g_gx->bp[0x04], 4u);
    EXPECT_EQ(g_gx->bp[0x05], 0u);
    EXPECT_EQ(gx_cp_read(0x30, 2), 32u);

    // Clearing the breakpoint bit parses the last held burst straight away; no new burst is needed
    // to restart the reader.
    control(kReadEnable | kGpLink);
    EXPECT_EQ(g_gx->bp[0x05], 5u);
    EXPECT_EQ(gx_cp_read(0x30, 2), 0u);
    EXPECT_EQ(gx_cp_read(0x38, 4), gx_cp_read(0x34, 4)) << "nothing held: read pointer = write pointer";
    EXPECT_EQ(gx_irq(), 0u);
}

TEST_F(GxFifo, TheHighWatermarkWarnsOnceAndRaisesTheCpInterrupt) {
    // With the mark at 64 and a breakpoint on the very first burst, the held bytes grow 32, 64,
    // 96, 128. The message names 96, so reaching 64 exactly does not count as over the mark.
    gx_cp_write(0x28, 64, 2);
    breakpoint_at(kBase);
    control(kReadEnable | kGpLink | kBreakpoint | kOverflowIrq);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 4; ++i) burst_setting(0x01, i);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("gx: the FIFO filled up behind a breakpoint (96 bytes held): the writer waits"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("128 bytes"), std::string::npos) << "told once";
    EXPECT_EQ(gx_cp_read(0x00, 2) & 1, 1u);
    // Bit 11 is the same cause the breakpoint interrupt uses; a handler has to read the status
    // register to tell them apart.
    EXPECT_NE(gx_irq() & (1u << 11), 0u);
}

TEST_F(GxFifo, RegisterReads) {
    gx_pi_fifo_write(0x14, 0x01234567);
    EXPECT_EQ(wptr(), 0x01234560u);
    // The pointer 0x01234560 comes back as 0x4560 << 16 | 0x0123, because the word joins the
    // halfword at 0x34 with the one at 0x36.
    EXPECT_EQ(gx_cp_read(0x34, 4), 0x45600123u) << "low half at 0x34 in the high half of the word";
    EXPECT_EQ(gx_cp_read(0x00, 2), 12u) << "idle bits only";
    // Plain registers split a 4-byte write in address order: the upper half goes to 0x20 and the
    // lower half to 0x22.
    gx_cp_write(0x20, 0xABCD1234, 4);
    EXPECT_EQ(gx_cp_read(0x20, 2), 0xABCDu);
    EXPECT_EQ(gx_cp_read(0x22, 2), 0x1234u);
    gx_cp_write(0x80, 0xFFFF, 2);
    EXPECT_EQ(gx_cp_read(0x80, 2), 0u);
}

TEST_F(GxFifo, PeStatusBitsClearOnOneAndTokensRaiseInterrupts) {
    control(kReadEnable | kGpLink);
    // Bits 0 and 1 enable the two interrupts; bits 2 and 3 are their status, which is why both
    // events together read back as 0x000F.
    gx_pe_write(0x0A, 0x0003, 2);
    burst_setting(0x48, 0x00BEEF);  // token with interrupt
    EXPECT_EQ(gx_pe_read(0x0E, 2), 0xBEEFu);
    burst_setting(0x45, 0x000002);  // draw done: no renderer, finished at once
    EXPECT_EQ(gx_pe_read(0x0A, 2), 0x000Fu);
    EXPECT_EQ(gx_irq(), (1u << 9) | (1u << 10));
    EXPECT_EQ(g_gx->st[kStDrawDone], 1u);
    gx_pe_write(0x0A, 0x0003, 2);
    EXPECT_EQ(gx_pe_read(0x0A, 2), 0x000Fu) << "writing 0 to the status bits keeps them";
    // Ones in the status bits clear them, while the zeros written to the enable bits switch those
    // off, so a handler that wants more interrupts must write the enables again.
    gx_pe_write(0x0A, 0x000C, 2);
    EXPECT_EQ(gx_pe_read(0x0A, 2), 0u) << "clears both status bits and disables both interrupts";
    EXPECT_EQ(gx_irq(), 0u);
    burst_setting(0x47, 0x001234);  // token without interrupt
    EXPECT_EQ(gx_pe_read(0x0E, 2), 0x1234u);
    EXPECT_EQ(gx_pe_read(0x0A, 2), 0u);
}

TEST_F(GxFifo, ACommandSplitAcrossBurstsIsParsedOnceWhenComplete) {
    control(kReadEnable | kGpLink);
    Stream s;
    // Thirty no-ops leave room for just two bytes of the BP load, 0x61 and the register number, in
    // the first burst.
    s.u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
    s.u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
    s.bp(0x07, 0xABCDEF).pad();  // starts at byte 30
    gx_pipe_burst(s.bytes.data(), 32);
    EXPECT_EQ(g_gx->bp[0x07], 0u);
    // Sampled after the first burst, so its 30 no-ops are already counted. The second burst
    // completes the load with 3 bytes and holds 32 - 3 = 29 no-ops.
    const uint64_t commands = g_gx->st[kStCommands];
    gx_pipe_burst(s.bytes.data() + 32, 32);
    EXPECT_EQ(g_gx->bp[0x07], 0xABCDEFu);
    EXPECT_EQ(g_gx->st[kStCommands], commands + 1 + 29) << "the BP load once, then the no-ops";
}

TEST_F(GxFifo, AnUnknownCommandLosesTheStreamButKeepsStoringBursts) {
    control(kReadEnable | kGpLink);
    Stream s;
    s.u8(0x77).pad();
    testing::internal::CaptureStderr();
    gx_pipe_burst(s.bytes.data(), 32);
    burst_setting(0x01, 1);
    // The exact match also shows that the later, valid burst adds no second message. That burst is
    // still stored, but the parser no longer knows where commands begin.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "gx: unknown command 77: the stream is lost from here\n");
    EXPECT_EQ(g_gx->bp[0x01], 0u);
    EXPECT_EQ(wptr(), kBase + 64);
    EXPECT_EQ(gx_ram(kBase + 32)[0], 0x61);
}

TEST_F(GxFifo, TheGatherPipeSendsWholeBurstsAndForgetsAPartOneOnReset) {
    control(kReadEnable | kGpLink);
    Stream s;
    s.bp(0x01, 0x0000AA).pad().bp(0x02, 0x0000BB).pad();
    // Packs `size` bytes of the stream into the low end of the value, first byte highest, as a
    // big-endian guest store would present them.
    const auto store = [&](size_t at, int size) {
        uint32_t value = 0;
        for (int i = 0; i < size; ++i) value = value << 8 | s.bytes[at + i];
        ppc_mmio_write(0xCC008000, value, size);
    };
    // 28 bytes of the first burst, mixed widths, then a reset drops them.
    store(0, 1);
    store(1, 2);
    store(3, 1);
    // The stores so far add up to 1 + 2 + 1 + 6 * 4 = 28 bytes, 4 short of a burst.
    for (size_t at = 4; at < 28; at += 4) store(at, 4);
    ppc_wpar_write(0x0C008000);
    EXPECT_EQ(wptr(), kBase) << "nothing left the pipe";
    // Whole bursts again: one leaves per 32 bytes, the last one whole.
    for (size_t at = 0; at < 60; at += 4) store(at, 4);
    // Sixty bytes make one burst and leave 28 waiting in the pipe. The 2 + 1 + 1 bytes stored
    // below complete the second.
    EXPECT_EQ(wptr(), kBase + 32);
    EXPECT_EQ(g_gx->bp[0x01], 0xAAu);
    EXPECT_EQ(g_gx->bp[0x02], 0u) << "the second burst is 4 bytes short";
    store(60, 2);
    store(62, 1);
    store(63, 1);
    EXPECT_EQ(wptr(), kBase + 64);
    EXPECT_EQ(g_gx->bp[0x02], 0xBBu);
}

TEST_F(GxFifo, GatherPipeStoresAppendTheirOwnSize) {
    // The link stays off because these bytes are arbitrary data, not a command stream.
    control(kReadEnable);  // stored, never parsed
    ppc_wpar_write(0x0C008000);
    struct Store {
        uint32_t value;
        int size;
    };
    // 28 bytes, then stores that append nothing, then an 8-byte store: four
    // zero bytes complete the burst and its value starts the next one.
    const Store stores[] = {{0x01020304, 4}, {0x05060708, 4}, {0x090A0B0C, 4}, {0x0D0E0F10, 4},
                            {0x11121314, 4}, {0x15161718, 4}, {0x191A1B1C, 4}, {0xEEEEEEEE, 0},
                            {0xDDDDDDDD, -1}, {0xA1A2A3A4, 8}, {0xB1B2B3B4, 4}, {0xC1C2C3C4, 8}};
    for (const Store& s : stores) ppc_mmio_write(0xCC008000, s.value, s.size);
    ASSERT_EQ(wptr(), kBase + 32) << "one burst so far";
    // The last byte of the seventh word sits at index 27, so the stores of size 0 and -1 added
    // nothing after it.
    EXPECT_EQ(gx_ram(kBase)[27], 0x1C);
    for (int i = 28; i < 32; ++i) EXPECT_EQ(gx_ram(kBase)[i], 0) << "byte " << i;
    // The second burst: A1-A4, B1-B4, four zeros, C1-C4, then 16 more bytes.
    for (int i = 0; i < 4; ++i) ppc_mmio_write(0xCC008000, 0xF0F0F0F0, 4);
    ASSERT_EQ(wptr(), kBase + 64);
    const uint8_t* second = gx_ram(kBase + 32);
    const uint8_t want[16] = {0xA1, 0xA2, 0xA3, 0xA4, 0xB1, 0xB2, 0xB3, 0xB4, 0, 0, 0, 0, 0xC1, 0xC2, 0xC3, 0xC4};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(second[i], want[i]) << "byte " << i;
}

TEST_F(GxFifo, TheReportPrintsEveryCounter) {
    control(kReadEnable | kGpLink);
    burst_setting(0x45, 0);
    testing::internal::CaptureStderr();
    gx_report();
    // No-ops count as commands: one BP load plus 27 of padding makes 28.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "gx: 28 commands, 0 draws (0 vertices), 0 display lists, 0 EFB copies (0 frames), 1 draw-done, "
              "0 texture uploads, 0 EFB peeks (0 read-backs)\n");
}

}  // namespace
