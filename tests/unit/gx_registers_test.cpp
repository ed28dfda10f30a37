// The register field readers: plain and signed fields, the packed per-stage
// and per-map layouts that are easiest to get wrong.
#include <gtest/gtest.h>

#include "gx/gx_registers.h"

namespace {

// The field has shift 12 and width 11, so it covers bits 12 to 22 and bit 22 is its sign. 0x400000
// sets only that bit and reads as -1024; 0x3FF000 sets all the others and reads as 1023.
TEST(GxRegisters, FieldsReadWriteAndSignExtend) {
    constexpr GxField f{12, 11};
    EXPECT_EQ(f.of(0x7FF000), 0x7FFu);
    EXPECT_EQ(f.signed_of(0x7FF000), -1);
    EXPECT_EQ(f.signed_of(0x400000), -1024);
    EXPECT_EQ(f.signed_of(0x3FF000), 1023);
    EXPECT_EQ(f.with(0xFFFFFFFF, 0), 0xFF800FFFu);
    // A full-width field is the edge case for the mask, since shifting a 32-bit one by 32 is
    // undefined in C++.
    EXPECT_EQ((GxField{0, 32}.of(0xDEADBEEF)), 0xDEADBEEFu);
    EXPECT_EQ(bp::kScissorOffsetX.signed_of(0x3FF) * 2, -2);
}

TEST(GxRegisters, PackedLayouts) {
    struct Case {
        const char* what;
        uint32_t got, want;
    };
    // Two TEV stages share an order register: stage 3 is the upper half of 0x28 + 3 / 2 = 0x29, so
    // its map starts at bit 12 and its enable is bit 18.
    const Case cases[] = {
        {"map 5 image 0", bp::map_register(bp::kTexImage0, 5), 0xA9},
        {"map of 0xBB", uint32_t(bp::map_of_register(0xBB)), 7},
        {"0x9C is no map register", uint32_t(bp::map_of_register(0x9C)), uint32_t(-1)},
        {"stage 3's order register", bp::tev_order(3), 0x29},
        {"stage 3's map", bp::tev_order_map(3).of(0x005000), 5},
        {"stage 3's texture enable", bp::tev_order_enable(3).of(1u << 18), 1},
        {"stage 5's konst colour", bp::konst_color(5).of(0x1Fu << 14), 0x1F},
        {"stage 4's konst alpha", bp::konst_alpha(4).of(0x1Fu << 9), 0x1F},
        {"indirect stage 2's coordinate", bp::ind_order_coord(2).of(6u << 15), 6},
        {"copy format 0b1010", bp::copy_format(1u << 3 | 2u << 4), 10},
        {"texture coordinate 4's shift lies in group C", cp::kTexCoordLayout[4].shift_group, 2},
        {"colour 1's descriptor mode", cp::kColor0Mode.next(1, 2).of(3u << 15), 3},
        {"light 2's colour", xf::light(2) + xf::kLightColor, 0x623},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

}  // namespace
