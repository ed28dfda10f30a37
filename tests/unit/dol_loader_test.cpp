#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/guest_memory.h"

namespace {

// A DOL file under construction: a 256-byte header followed by section data.
struct DolFile {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(256, 0);

    void put(size_t offset, uint32_t value) {
        const uint32_t v = be32(value);
        std::memcpy(bytes.data() + offset, &v, 4);
    }
    // Appends `size` bytes of `fill` and points section `index` at them.
    void section(int index, uint32_t address, uint32_t size, uint8_t fill) {
        place(index, static_cast<uint32_t>(bytes.size()), address, size);
        bytes.insert(bytes.end(), size, fill);
    }
    void place(int index, uint32_t offset, uint32_t address, uint32_t size) {
        put(0x00 + 4 * index, offset);
        put(0x48 + 4 * index, address);
        put(0x90 + 4 * index, size);
    }
    void bss(uint32_t address, uint32_t size) {
        put(0xD8, address);
        put(0xDC, size);
    }
    std::string write(const char* name) const {
        const std::string path = ::testing::TempDir() + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
};

class DolLoader : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(mem_init()); }
    void SetUp() override { std::memset(g_mem + kBase, 0xAA, 0x10000); }

    static constexpr uint32_t kBase = 0x81600000;
    static bool all(uint32_t address, uint32_t length, uint8_t value) {
        for (uint32_t i = 0; i < length; ++i)
            if (g_mem[address + i] != value) return false;
        return true;
    }
};

TEST_F(DolLoader, BssIsClearedAroundTheSectionsInsideIt) {
    DolFile dol;
    dol.section(0, kBase, 0x100, 0x11);           // text before the BSS
    dol.section(7, kBase + 0x1200, 0x40, 0x22);   // small data inside the BSS
    dol.section(8, kBase + 0x1800, 0x20, 0x33);   // another, up to the BSS end
    dol.bss(kBase + 0x1000, 0x820);
    dol.put(0xE0, 0x80003100);

    EXPECT_EQ(mem_load_dol(dol.write("bss.dol").c_str()), 0x80003100u);
    EXPECT_TRUE(all(kBase, 0x100, 0x11));
    EXPECT_TRUE(all(kBase + 0x100, 0xF00, 0xAA)) << "memory before the BSS was touched";
    EXPECT_TRUE(all(kBase + 0x1000, 0x200, 0));
    EXPECT_TRUE(all(kBase + 0x1200, 0x40, 0x22));
    EXPECT_TRUE(all(kBase + 0x1240, 0x5C0, 0));
    EXPECT_TRUE(all(kBase + 0x1800, 0x20, 0x33));
    EXPECT_TRUE(all(kBase + 0x1820, 0x100, 0xAA)) << "memory after the BSS was touched";
}

TEST_F(DolLoader, SectionsPastTheFileEndAreSkipped) {
    DolFile dol;
    dol.section(0, kBase, 0x20, 0x11);
    dol.place(1, 0x110, kBase + 0x100, 0x40);         // the file ends 0x10 bytes short
    dol.place(2, 0xFFFFFF80, kBase + 0x200, 0x100);   // offset + size wraps to 0x80
    dol.section(3, kBase + 0x300, 0x20, 0x44);

    EXPECT_EQ(mem_load_dol(dol.write("past_end.dol").c_str()), 0u);
    EXPECT_TRUE(all(kBase, 0x20, 0x11));
    EXPECT_TRUE(all(kBase + 0x100, 0x200, 0xAA));
    EXPECT_TRUE(all(kBase + 0x300, 0x20, 0x44));
}

TEST_F(DolLoader, TargetsOutsideGuestMemoryAreSkippedWithoutFault) {
    DolFile dol;
    dol.section(0, 0x00001000, 0x20, 0x55);   // unmapped
    dol.section(1, 0x817FFFF0, 0x20, 0x66);   // runs off the end of MEM1
    dol.section(2, 0xFFFFFFF0, 0x20, 0x77);   // runs off the end of the address space
    dol.section(3, kBase, 0x20, 0x11);
    dol.bss(0x817FFF00, 0x200);               // runs off the end of MEM1
    dol.put(0xE0, 0x80003100);
    std::memset(g_mem + 0x817FFF00, 0xAA, 0x100);

    EXPECT_EQ(mem_load_dol(dol.write("outside.dol").c_str()), 0x80003100u);
    EXPECT_TRUE(all(kBase, 0x20, 0x11));
    EXPECT_TRUE(all(0x817FFF00, 0x100, 0xAA)) << "part of a skipped range was written";
}

TEST_F(DolLoader, MissingOrShortFileLoadsNothing) {
    DolFile dol;
    dol.place(0, 0, kBase, 0xFF);  // would copy the header itself
    dol.put(0xE0, 0x80003100);
    dol.bytes.resize(255);

    EXPECT_EQ(mem_load_dol(dol.write("short.dol").c_str()), 0u);
    EXPECT_TRUE(all(kBase, 0x100, 0xAA));
    EXPECT_EQ(mem_load_dol((::testing::TempDir() + "no_such.dol").c_str()), 0u);
    EXPECT_EQ(mem_load_dol(::testing::TempDir().c_str()), 0u);  // a directory
}

}  // namespace
