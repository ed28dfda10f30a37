#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/guest_memory.h"

namespace {

constexpr uint32_t kCache = 0xE0000000;     // locked cache
constexpr uint32_t kPhysical = 0x01700000;  // memory side, at 0x81700000 on the cached view
constexpr uint32_t kMemory = 0x80000000 | kPhysical;
constexpr uint32_t kTrigger = 0x2, kLoad = 0x10, kFlush = 0x1;

class StringOps : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(mem_init()); }

    static void fill(uint32_t address, uint32_t length, uint8_t seed) {
        std::vector<uint8_t> bytes(length);
        for (uint32_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
        mem_write(address, bytes.data(), length);
    }
    static bool same(uint32_t a, uint32_t b, uint32_t length) {
        return std::memcmp(g_mem + a, g_mem + b, length) == 0;
    }
};

TEST_F(StringOps, LockedCacheDmaWithTriggerClearDoesNothing) {
    fill(kMemory, 4096, 1);
    fill(kCache, 4096, 2);
    const unsigned dmal = kCache | kLoad | kFlush | 0xC;
    EXPECT_EQ(ppc_lc_dma(kPhysical, dmal), dmal);
    EXPECT_FALSE(same(kMemory, kCache, 32));
}

TEST_F(StringOps, LockedCacheDmaMovesTheEncodedLength) {
    struct Case {
        uint32_t upper_length, lower_length, bytes;
    } cases[] = {
        {0, 0, 4096},  // both fields 0: 128 blocks
        {0, 1, 32},
        {1, 2, 6 * 32},
        {0x1F, 3, 127 * 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Load: memory to cache. The register's upper bits are not part of the address.
        fill(kMemory, 4096 + 32, 3);
        fill(kCache, 4096 + 32, 4);
        const unsigned dmal = kCache | kLoad | kTrigger | kFlush | (c.lower_length << 2);
        EXPECT_EQ(ppc_lc_dma(0xE0000000 | kPhysical | c.upper_length, dmal), dmal & ~kTrigger);
        EXPECT_TRUE(same(kCache, kMemory, c.bytes));
        EXPECT_NE(g_mem[kCache + c.bytes], g_mem[kMemory + c.bytes]) << "moved too much";

        // Store: cache to memory, with the cache side given through the uncached mirror.
        fill(kMemory, 4096 + 32, 5);
        fill(0x90001000, 4096 + 32, 6);
        const unsigned store = 0xD0001000 | kTrigger | (c.lower_length << 2);
        EXPECT_EQ(ppc_lc_dma(kPhysical | c.upper_length, store), store & ~kTrigger);
        EXPECT_TRUE(same(kMemory, 0x90001000, c.bytes));
        EXPECT_NE(g_mem[kMemory + c.bytes], g_mem[0x90001000 + c.bytes]) << "moved too much";
    }
}

TEST_F(StringOps, LockedCacheStoreToTheGatherPipeBypassesMemory) {
    // Zero words are no-ops for the graphics FIFO. A copy instead would write the
    // unmapped 0x8C008000 and fault.
    std::memset(g_mem + kCache, 0, 4 * 32);
    EXPECT_EQ(ppc_lc_dma(0x0C008000 | 1, kCache | kTrigger), kCache);
    EXPECT_EQ(ppc_lc_dma(0xCC008000 | 1, kCache | kTrigger), kCache);
}

TEST_F(StringOps, LockedCacheDmaOutsideGuestMemoryStopsTheRun) {
    // Two blocks from the last line of the locked cache run past its end.
    EXPECT_EXIT(ppc_lc_dma(kPhysical, 0xE0003FE0 | kLoad | kTrigger | (2 << 2)),
                ::testing::ExitedWithCode(1), "");
    // Memory side past the end of MEM1.
    EXPECT_EXIT(ppc_lc_dma(0x017FFFE0, kCache | kTrigger | (2 << 2)), ::testing::ExitedWithCode(1), "");
}

TEST_F(StringOps, LoadStringFillsRegistersAndWraps) {
    const uint8_t bytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    mem_write(0x81700200, bytes, sizeof bytes);
    struct Case {
        int rd;
        unsigned count;
        std::vector<std::pair<int, uint32_t>> registers;
    } cases[] = {
        {30, 12, {{30, 0x01020304}, {31, 0x05060708}, {0, 0x090A0B0C}, {1, 0xEEEEEEEE}}},
        {5, 5, {{5, 0x01020304}, {6, 0x05000000}, {7, 0xEEEEEEEE}}},
        {5, 0, {{5, 0xEEEEEEEE}}},
    };
    for (const Case& c : cases) {
        PPCContext ctx{};
        for (uint32_t& r : ctx.r) r = 0xEEEEEEEE;
        ppc_lswx(ctx, c.rd, 0x81700200, c.count);
        for (auto [reg, value] : c.registers)
            EXPECT_EQ(ctx.r[reg], value) << "rd " << c.rd << " count " << c.count << " r" << reg;
    }
    // Through the uncached mirror.
    PPCContext ctx{};
    ppc_lswx(ctx, 3, 0xC1700201, 3);
    EXPECT_EQ(ctx.r[3], 0x02030400u);
}

TEST_F(StringOps, StoreStringTakesBytesFromTheTopAndWraps) {
    PPCContext ctx{};
    ctx.r[31] = 0x11223344;
    ctx.r[0] = 0x55667788;
    std::memset(g_mem + 0x81700300, 0xEE, 16);
    ppc_stswx(ctx, 31, 0xC1700300, 6);  // through the uncached mirror
    const uint8_t expected[7] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xEE};
    EXPECT_EQ(0, std::memcmp(g_mem + 0x81700300, expected, sizeof expected));

    ppc_stswx(ctx, 31, 0x81700300, 0);
    EXPECT_EQ(g_mem[0x81700300], 0x11);
}

}  // namespace
