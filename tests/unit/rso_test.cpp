// The guest's link and unlink of relocatable modules, and the address
// translations that follow from them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "runtime/guest_memory.h"
#include "runtime/module.h"
#include "runtime/rso.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// The guest's own link and unlink: they report that they ran and return what
// the test asks for.
uint32_t link_result;
// Show that the host's hooks still run the guest's own functions, and how often.
int link_runs, unlink_runs;
// r3 carries the header's address in and the result out, so the host has to read the address
// before this overwrites it.
void guest_link(PPCContext& ctx) {
    ++link_runs;
    ctx.r[3] = link_result;
}
void guest_unlink(PPCContext& ctx) {
    ++unlink_runs;
    ctx.r[3] = 0x77;
}

// The function pointers through which the guest's calls go. rso_install replaces what they hold,
// and the tests call through them as the guest would.
PPCFunc link_slot, unlink_slot;

// Must stand before kModules, which keeps a pointer into this string.
const std::string kLongName(256, 'r');  // the longest name the host reads
// Each row is a name, the virtual address the module was recompiled for, and its size in bytes.
// The order is also the index into links.
const PPCRsoModule kModules[] = {
    {"stage.rso", 0x80400000, 0x1000},
    {"menu.rso", 0x80800000, 0x2000},
    {kLongName.c_str(), 0x80C00000, 0x100},
};
// The row with a null name ends the table. Each row pairs the guest's own function with the slot
// that leads to it.
const PPCHook kHooks[] = {
    {"RSOLinkListFixed", 0, guest_link, &link_slot},
    {"RSOUnLinkList", 0, guest_unlink, &unlink_slot},
    {nullptr, 0, nullptr, nullptr},
};
// For each module, the address of the header it is linked at, or 0 when it is not linked.
uint32_t links[std::size(kModules)];
PPCModule tables = {nullptr, 0, kHooks, nullptr, kModules, std::size(kModules), links};

// The two headers are 0x10000 apart, more than the largest module, so the linked copies cannot
// overlap. Both also lie outside the modules' virtual ranges, which keeps real and virtual
// addresses distinct.
constexpr uint32_t kHeader = 0x80500000;
constexpr uint32_t kOtherHeader = 0x80510000;
constexpr uint32_t kNameAddress = 0x80600000;

class Rso : public testing::Test {
protected:
    // Guest memory is set up once for all the tests of this fixture; each test writes the header
    // fields it needs.
    static void SetUpTestSuite() { ASSERT_TRUE(mem_init()); }

    void SetUp() override {
        g_ppc_module = &tables;
        for (uint32_t& address : links) address = 0;
        link_slot = guest_link;
        unlink_slot = guest_unlink;
        link_result = 1;
        link_runs = unlink_runs = 0;
        // Comes last: it reads the module table and overwrites the slots set just above.
        rso_install();
    }
    void TearDown() override { g_ppc_module = nullptr; }

    // Places a module header at `header` whose name is `name` (stored at
    // `name_address`, given the length `length`) and lets the guest link it.
    // Returns what the host printed; r3 after the call goes to *result.
    static std::string link(uint32_t header, const std::string& name, uint32_t* result = nullptr,
                            uint32_t name_address = kNameAddress, uint32_t length = ~0u) {
        // Always stored at kNameAddress, even if the header is given a mirror of it. No terminator
        // is written, so only the length in the header says where the name ends.
        mem_write(kNameAddress, name.data(), name.size());
        // The header holds the name's address at offset 16 and its length at offset 20.
        guest_w32(header + 16, name_address);
        guest_w32(header + 20, length == ~0u ? static_cast<uint32_t>(name.size()) : length);
        return call(link_slot, header, result);
    }
    static std::string unlink(uint32_t header, uint32_t* result = nullptr) {
        return call(unlink_slot, header, result);
    }

private:
    static std::string call(PPCFunc slot, uint32_t header, uint32_t* result) {
        PPCContext ctx{};
        // The header's address is the argument; the same register holds the result after the call.
        ctx.r[3] = header;
        // Capturing starts right before the call and ends right after it, so the returned text is
        // this call's alone.
        CaptureStderr();
        slot(ctx);
        if (result) *result = ctx.r[3];
        return GetCapturedStderr();
    }
};

TEST_F(Rso, InstallPutsTheHooksInTheSlots) {
    EXPECT_EQ(link_slot, hle_RSOLinkListFixed);
    EXPECT_EQ(unlink_slot, hle_RSOUnLinkList);
}

TEST_F(Rso, SuccessfulLinkRecordsTheModuleAndTranslatesItsCopy) {
    link_result = 0x55;
    uint32_t result = 0;
    EXPECT_EQ(link(kHeader, "stage.rso", &result), "rso: stage.rso linked at 80500000 (virtual 80400000)\n");
    EXPECT_EQ(link_runs, 1);
    EXPECT_EQ(result, 0x55u) << "r3 keeps the guest's own result";
    EXPECT_EQ(links[0], kHeader);
    EXPECT_EQ(links[1], 0u);

    // The offset into the linked copy is added to the module's virtual base: 0x80500010 -
    // 0x80500000 + 0x80400000 = 0x80400010. The range is 0x1000 bytes long, so 0xFFF is the last
    // offset that translates, and 0 means no module.
    EXPECT_EQ(rso_virtual(kHeader + 0x10), 0x80400010u);
    EXPECT_EQ(rso_virtual(kHeader), 0x80400000u);
    EXPECT_EQ(rso_virtual(kHeader + 0xFFF), 0x80400FFFu);
    EXPECT_EQ(rso_virtual(kHeader + 0x1000), 0u);
    EXPECT_EQ(rso_virtual(kHeader - 1), 0u);
}

TEST_F(Rso, FailedLinkRecordsNothingAndPrintsNothing) {
    link_result = 0;
    // Starts at 1 so that the 0 below is seen to come from the guest.
    uint32_t result = 1;
    EXPECT_EQ(link(kHeader, "stage.rso", &result), "");
    EXPECT_EQ(link_runs, 1);
    EXPECT_EQ(result, 0u);
    for (uint32_t address : links) EXPECT_EQ(address, 0u);
    EXPECT_EQ(rso_virtual(kHeader + 0x10), 0u);
}

TEST_F(Rso, NameIsReadAsTheGuestGivesIt) {
    // The name must match exactly, in case and in length: 8 characters of stage.rso read as
    // stage.rs and match nothing. A name without a match is reported but recorded nowhere. Of the
    // 260 characters in the last case only 256 are read, and these equal the third module's name.
    const struct {
        const char* what;
        std::string name;
        uint32_t name_address, length;
        int module;  // index of the module linked, -1 for none
        std::string line;
    } cases[] = {
        {"exact name", "menu.rso", kNameAddress, 8, 1, "rso: menu.rso linked at 80500000 (virtual 80800000)\n"},
        {"name through the uncached mirror", "menu.rso", kNameAddress + 0x40000000, 8, 1,
         "rso: menu.rso linked at 80500000 (virtual 80800000)\n"},
        {"one trailing character more", "stage.rsox", kNameAddress, 10, -1,
         "rso: stage.rsox linked at 80500000, not recompiled: its code cannot run\n"},
        {"length one short", "stage.rso", kNameAddress, 8, -1,
         "rso: stage.rs linked at 80500000, not recompiled: its code cannot run\n"},
        {"other case", "STAGE.RSO", kNameAddress, 9, -1,
         "rso: STAGE.RSO linked at 80500000, not recompiled: its code cannot run\n"},
        {"empty name", "", kNameAddress, 0, -1, "rso:  linked at 80500000, not recompiled: its code cannot run\n"},
        {"name longer than the host reads", kLongName + "tail", kNameAddress, 260, 2,
         "rso: " + kLongName + " linked at 80500000 (virtual 80C00000)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one header address, so a link left from the previous case would spoil
        // the check of all the entries.
        for (uint32_t& address : links) address = 0;
        EXPECT_EQ(link(kHeader, c.name, nullptr, c.name_address, c.length), c.line);
        for (int i = 0; i < static_cast<int>(std::size(links)); ++i)
            EXPECT_EQ(links[i], i == c.module ? kHeader : 0u) << "module " << i;
    }
}

TEST_F(Rso, UnlinkClearsTheModuleAtThatAddressOnly) {
    link(kHeader, "stage.rso");
    link(kOtherHeader, "menu.rso");
    EXPECT_EQ(unlink(0x80520000), "") << "no module there";
    // Entries of modules that are not linked hold 0, so a plain comparison with the argument would
    // match them.
    EXPECT_EQ(unlink(0), "") << "unlinked modules are not at address 0";
    EXPECT_EQ(links[0], kHeader);

    uint32_t result = 0;
    EXPECT_EQ(unlink(kHeader, &result), "rso: stage.rso unlinked\n");
    // The two calls that matched nothing ran the guest's function as well.
    EXPECT_EQ(unlink_runs, 3);
    EXPECT_EQ(result, 0x77u) << "r3 keeps the guest's own result";
    EXPECT_EQ(links[0], 0u);
    EXPECT_EQ(links[1], kOtherHeader);
    EXPECT_EQ(rso_virtual(kHeader + 0x10), 0u);
    // The other module keeps its translation.
    EXPECT_EQ(rso_virtual(kOtherHeader + 0x10), 0x80800010u);
}

TEST_F(Rso, OneUnlinkClearsEveryModuleLinkedAtThatAddress) {
    // The guest freed stage.rso without unlinking it and put menu.rso in its place.
    link(kHeader, "stage.rso");
    // Both entries now hold the same header address. The unlink clears both and reports them in
    // the order of the module table.
    link(kHeader, "menu.rso");
    EXPECT_EQ(unlink(kHeader), "rso: stage.rso unlinked\nrso: menu.rso unlinked\n");
    for (uint32_t address : links) EXPECT_EQ(address, 0u);
}

TEST_F(Rso, ModuleAtAVirtualAddressIgnoresTheLinkState) {
    // The lookup goes by the ranges in kModules and needs no link. 0x80801FFF is the last byte of
    // menu.rso and 0x80401000 the first past stage.rso; a header's address is a real address, not
    // a virtual one, and finds nothing.
    EXPECT_EQ(rso_module_at(0x80400000), &kModules[0]);
    EXPECT_EQ(rso_module_at(0x80801FFF), &kModules[1]);
    EXPECT_EQ(rso_module_at(0x80401000), nullptr);
    EXPECT_EQ(rso_module_at(0x803FFFFF), nullptr);
    EXPECT_EQ(rso_module_at(kHeader), nullptr);
}

TEST(RsoInstall, WithoutRelocatableModulesNothingIsHooked) {
    const PPCHook no_hooks[] = {{nullptr, 0, nullptr, nullptr}};
    // With no modules in the table it makes no difference whether the hooks are named: the slots
    // keep the guest's functions and the lookups find nothing.
    for (const PPCHook* hooks : {kHooks, no_hooks}) {
        link_slot = guest_link;
        unlink_slot = guest_unlink;
        PPCModule empty = {nullptr, 0, hooks, nullptr, nullptr, 0, nullptr};
        g_ppc_module = &empty;
        rso_install();
        EXPECT_EQ(link_slot, guest_link);
        EXPECT_EQ(unlink_slot, guest_unlink);
        EXPECT_EQ(rso_virtual(kHeader), 0u);
        EXPECT_EQ(rso_module_at(0x80400000), nullptr);
    }
    // The table is a local of the loop, so the global must not keep pointing at it.
    g_ppc_module = nullptr;
}

TEST(RsoInstallDeathTest, RelocatableModulesWithoutTheHookNamesStop) {
    // Each table lacks at least one of the two names. One hook alone is not enough, because links
    // and unlinks have to be followed together.
    const PPCHook only_link[] = {{"RSOLinkListFixed", 0, guest_link, &link_slot}, {nullptr, 0, nullptr, nullptr}};
    const PPCHook only_unlink[] = {{"RSOUnLinkList", 0, guest_unlink, &unlink_slot}, {nullptr, 0, nullptr, nullptr}};
    const PPCHook none[] = {{nullptr, 0, nullptr, nullptr}};
    for (const PPCHook* hooks : {only_link, only_unlink, none}) {
        PPCModule partial = {nullptr, 0, hooks, nullptr, kModules, std::size(kModules), links};
        g_ppc_module = &partial;
        // The stop happens in a child process, so the loop goes on to the next table.
        EXPECT_EXIT(rso_install(), testing::ExitedWithCode(1),
                    testing::HasSubstr("pellam: RSO modules are recompiled but RSOLinkListFixed or "
                                       "RSOUnLinkList is not named\n"));
    }
    g_ppc_module = nullptr;
}

}  // namespace
