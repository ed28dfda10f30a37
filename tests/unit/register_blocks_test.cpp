// The register-block table: every block is found over its whole range and
// nowhere else, so no row shadows another.
#include <gtest/gtest.h>

#include "hw/register_blocks.h"
#include "hw/registers.h"
#include "runtime/console.h"

namespace {

TEST(RegisterBlocks, EachBlockAnswersExactlyItsRange) {
    g_gamecube = 1;  // the drive's block is there
    for (const RegisterBlock& block : register_blocks()) {
        // Comparing addresses works because the lookup returns a pointer into the same table that
        // register_blocks() gives; a copy would fail here.
        EXPECT_EQ(register_block_at(block.base), &block) << block.name;
        EXPECT_EQ(register_block_at(block.base + block.size - 1), &block) << block.name;
        // One past the end may be unclaimed or belong to a neighbour. A neighbour must begin
        // exactly there: an overlapping block would answer with a lower base.
        const RegisterBlock* after = register_block_at(block.base + block.size);
        EXPECT_NE(after, &block) << block.name;
        if (after) {
            EXPECT_EQ(after->base, block.base + block.size) << block.name << " then " << after->name;
        }
    }
    g_gamecube = 0;
}

TEST(RegisterBlocks, TheDriveIsOnlyOnTheGameCube) {
    g_gamecube = 0;
    EXPECT_EQ(register_block_at(kDiscInterfaceBase), nullptr);
    g_gamecube = 1;
    ASSERT_NE(register_block_at(kDiscInterfaceBase), nullptr);
    EXPECT_STREQ(register_block_at(kDiscInterfaceBase)->name, "disc interface");
    // The flag is a global shared with the other tests, so it goes back to 0.
    g_gamecube = 0;
}

TEST(RegisterBlocks, UnmodelledPagesAreStorage) {
    // Null means that no block claims the address.
    for (uint32_t address : {0xCC004000u, 0xCC008000u, 0xCD007000u, 0xCD000400u, 0xCD006040u})
        EXPECT_EQ(register_block_at(address), nullptr) << std::hex << address;
}

}  // namespace
