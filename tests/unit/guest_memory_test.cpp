/*
 * Checks how guest addresses reach memory, the frame buffer peek hook or the register bus. Tests
 * store through one path, such as mem_write or ppc_io_write, and read back through another, so the
 * paths must agree on address, width and byte order. Memory is set up once for the suite and is
 * not cleared between tests, so a test writes the bytes it depends on before reading them. The
 * peek hook is a global that individual tests install and the fixture removes afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/guest_memory.h"

namespace {

class GuestMemory : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(mem_init()); }
    // The test of peeks without a hook relies on this, as it does not clear the pointer itself.
    void TearDown() override { g_efb_peek = nullptr; }
};

// The whole range has to fit, not just its start: two bytes at 0x817FFFFF reach 0x81800000, one
// past the window. 0xFFFFFFF0 plus 0x20 wraps round to 0x10 and must not pass for a small address.
// The mirror at 0xC0000000 does not count as mapped, although accesses there are redirected to
// memory.
TEST_F(GuestMemory, MappedCoversExactlyTheThreeWindows) {
    struct Case {
        uint32_t address, length;
        bool mapped;
    } cases[] = {
        {0x80000000, 0x1800000, true}, {0x817FFFFF, 1, true},  {0x817FFFFF, 2, false},
        {0x7FFFFFFF, 2, false},        {0x90000000, 0x4000000, true}, {0x93FFFFFC, 8, false},
        {0xE0000000, 0x4000, true},    {0xE0004000, 1, false}, {0xC0000000, 4, false},
        {0x00000000, 4, false},        {0xFFFFFFF0, 0x20, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mem_mapped(c.address, c.length), c.mapped) << std::hex << c.address << "+" << c.length;
}

TEST_F(GuestMemory, DirectAccessIsBigEndian) {
    guest_w32(0x81700000, 0x11223344);
    guest_w16(0x81700004, 0x5566);
    guest_w8(0x81700006, 0x77);
    uint8_t bytes[7];
    mem_read(0x81700000, bytes, sizeof bytes);
    const uint8_t expected[7] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof bytes));
    // Unaligned on purpose: it takes the last two bytes of the 32-bit store and the two of the
    // 16-bit store.
    EXPECT_EQ(guest_r32(0x81700002), 0x33445566u);
    EXPECT_EQ(guest_r16(0x81700001), 0x2233u);
    EXPECT_EQ(guest_r8(0x81700006), 0x77u);
}

TEST_F(GuestMemory, UncachedMirrorAndLockedCacheReachMemory) {
    // Writes through the I/O path land in memory; reads of the same bytes agree.
    struct Case {
        uint32_t io_address, memory_address;
    } cases[] = {
        {0xC1700010, 0x81700010},
        {0xD0000000, 0x90000000},
        {0xE0000010, 0xE0000010},
    };
    // The first two rows reach memory 0x40000000 below the address used, so 0xC1700010 lands at
    // 0x81700010. The locked cache row keeps its address. Stores and loads use separate halves of
    // the twelve cleared bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.io_address);
        mem_write(c.memory_address, "\0\0\0\0\0\0\0\0\0\0\0\0", 12);  // other tests share memory
        ppc_io_write(c.io_address, 0xA1B2C3D4, 4);
        EXPECT_EQ(guest_r32(c.memory_address), 0xA1B2C3D4u);
        ppc_io_write(c.io_address + 4, 0xFFFFBEEF, 2);  // only the low bits are stored
        EXPECT_EQ(guest_r16(c.memory_address + 4), 0xBEEFu);
        ppc_io_write(c.io_address + 6, 0xFFFFFF5A, 1);
        EXPECT_EQ(guest_r8(c.memory_address + 6), 0x5Au);
        EXPECT_EQ(guest_r8(c.memory_address + 7), 0u) << "a byte store touched its neighbour";

        guest_w32(c.memory_address + 8, 0x0102A3B4);
        EXPECT_EQ(ppc_io_read(c.io_address + 8, 4), 0x0102A3B4u);
        EXPECT_EQ(ppc_io_read(c.io_address + 10, 2), 0xA3B4u);  // zero-extended
        EXPECT_EQ(ppc_io_read(c.io_address + 11, 1), 0xB4u);
        EXPECT_EQ(ppc_io_read(c.io_address + 8, 3), 0x0102A3B4u);  // other sizes act as 4
        EXPECT_EQ(guest_r32(c.io_address + 8), 0x0102A3B4u);
    }
}

uint32_t efb_address_seen;
int efb_size_seen;
// Returns the whole word whatever size is asked for, so picking out the right bytes is left to the
// caller, which is what the test looks at.
uint32_t fake_efb_peek(uint32_t address, int size) {
    efb_address_seen = address;
    efb_size_seen = size;
    return 0x11223344;
}

// The hook gets the address rounded down to a word, along with the original size. The bytes are
// then picked in big-endian order: one byte at 0xC8001239 is the second of 0x11223344, hence 0x22.
TEST_F(GuestMemory, EfbReadsPickTheirLaneOfThePeekedWord) {
    g_efb_peek = fake_efb_peek;
    struct Case {
        uint32_t address;
        int size;
        uint32_t value;
    } cases[] = {
        {0xC8001238, 4, 0x11223344}, {0xC8001238, 2, 0x1122}, {0xC800123A, 2, 0x3344},
        {0xC8001238, 1, 0x11},       {0xC8001239, 1, 0x22},   {0xC800123A, 1, 0x33},
        {0xC800123B, 1, 0x44},
    };
    for (const Case& c : cases) {
        efb_address_seen = 0;
        EXPECT_EQ(ppc_io_read(c.address, c.size), c.value) << std::hex << c.address << " size " << c.size;
        EXPECT_EQ(efb_address_seen, 0xC8001238u);
        EXPECT_EQ(efb_size_seen, c.size);
    }
    EXPECT_EQ(guest_r16(0xC8000002), 0x3344u);
}

TEST_F(GuestMemory, EfbWithoutHookReadsZeroAndIgnoresWrites) {
    EXPECT_EQ(ppc_io_read(0xC8000010, 4), 0u);
    EXPECT_EQ(ppc_io_read(0xC8000011, 1), 0u);

    // 0x88000000 is unmapped: reaching memory would fault.
    g_efb_peek = fake_efb_peek;
    efb_size_seen = 0;
    ppc_io_write(0xC8000000, 0x12345678, 4);
    guest_w16(0xC8000002, 0x1234);
    EXPECT_EQ(efb_size_seen, 0) << "a write reached the peek hook";
}

TEST_F(GuestMemory, RegisterWindowRoutesToTheRegisterBus) {
    // These addresses are unmapped as memory: a read or write there would fault.
    for (uint32_t reg : {0xCC004010u, 0xCD001000u}) {
        // Two different values are stored, one through each path, so the second read cannot
        // succeed on what the first store left behind.
        ppc_io_write(reg, 0xCAFEF00D, 4);
        EXPECT_EQ(ppc_io_read(reg, 4), 0xCAFEF00Du);
        guest_w32(reg, 0x600DD00D);
        EXPECT_EQ(guest_r32(reg), 0x600DD00Du);
    }
}

// The limit counts characters, so 7 is just enough for "kestrel" and 0 gives an empty string.
// 0x81700108 is the byte after the NUL, where "tail" begins. The last case reads the same string
// through the uncached mirror.
TEST_F(GuestMemory, CStringStopsAtNulOrLimit) {
    const char text[] = "kestrel\0tail";
    mem_write(0x81700100, text, sizeof text);
    struct Case {
        uint32_t address;
        size_t max_length;
        const char* expected;
    } cases[] = {
        {0x81700100, 64, "kestrel"},  {0x81700100, 7, "kestrel"}, {0x81700100, 3, "kes"},
        {0x81700100, 0, ""},          {0x81700108, 64, "tail"},   {0xC1700100, 64, "kestrel"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(guest_cstr(c.address, c.max_length), c.expected) << std::hex << c.address;
}

}  // namespace
