// Guest calls by address, hooks and symbols over the game module's tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "runtime/guest_memory.h"
#include "runtime/module.h"
#include "runtime/module_tables_check.h"
#include "runtime/rso.h"
#include "runtime/symbols.h"

using testing::HasSubstr;

namespace {

// Host entries that leave their own mark in r3, so a test sees which one ran.
template <uint32_t Mark>
void marked(PPCContext& ctx) {
    ctx.r[3] = Mark;
}

// The guest's own link and unlink: both succeed.
void guest_link(PPCContext& ctx) { ctx.r[3] = 1; }
void guest_unlink(PPCContext& ctx) { ctx.r[3] = 0; }
void alpha_body(PPCContext& ctx) { ctx.r[3] = 0xA; }
void beta_body(PPCContext& ctx) { ctx.r[3] = 0xB; }

// The hook table points at these call slots. Hooking a name replaces what its slot holds, so SetUp
// puts the plain bodies back before each test.
PPCFunc link_slot, unlink_slot, alpha_slot, beta_slot;

constexpr uint32_t kVirtualBase = 0x80400000;
constexpr uint32_t kModuleSize = 0x1000;
constexpr uint32_t kHeader = 0x80500000;  // where the guest put the module's copy
constexpr uint32_t kOtherHeader = 0x80700000;
constexpr uint32_t kNameAddress = 0x80600000;
const char kModuleName[] = "stage.rso";

// Addresses must rise strictly from entry to entry, as the tables check demands. The last one lies
// in the relocatable module's virtual range, at offset 0x10.
const PPCFunction kFunctions[] = {
    {0x80001000, 0, marked<1>},
    {0x80001040, 0, marked<2>},
    {kVirtualBase + 0x10, 0, marked<3>},
};
// PPCModule carries no count for the hooks or the symbols, so the row with a null name must stay
// last in both tables.
const PPCHook kHooks[] = {
    {"RSOLinkListFixed", 0, guest_link, &link_slot},
    {"RSOUnLinkList", 0, guest_unlink, &unlink_slot},
    {"alpha", 0, alpha_body, &alpha_slot},
    {"beta", 0, beta_body, &beta_slot},
    {nullptr, 0, nullptr, nullptr},
};
const PPCSymbol kSymbols[] = {{"alpha", 0x80001000, 0}, {"beta", 0x80001040, 0}, {nullptr, 0, 0}};
const PPCRsoModule kRso[] = {{kModuleName, kVirtualBase, kModuleSize}};
// One entry per relocatable module: the guest address its copy is linked at, or 0 while it is not
// linked.
uint32_t rso_links[1];
PPCModule tables = {kFunctions, std::size(kFunctions), kHooks, kSymbols, kRso, 1, rso_links};

// Fixture that starts each test from the same small tables with the module unlinked. Tests link
// and unlink by calling through the slots, as guest code would, and then watch what ppc_lookup
// answers.
class ModuleTables : public testing::Test {
protected:
    // Runs once per suite. The death-test alias makes a second suite of this fixture, so mem_init
    // has to succeed when it is called again in the same process.
    static void SetUpTestSuite() { ASSERT_TRUE(mem_init()); }

    void SetUp() override {
        // Some tests point this global at tables in their own stack frame, so it has to be set
        // again before anything looks up an address.
        g_ppc_module = &tables;
        rt_clear_symbols();  // stops name addresses as "%08X"
        rso_links[0] = 0;
        link_slot = guest_link;
        unlink_slot = guest_unlink;
        alpha_slot = alpha_body;
        beta_slot = beta_body;
        ppc_lookup_changed();  // other tests' tables may have filled the lookup cache
        // Must come after the slots are reset. guest_link only sets r3, so the effect that link()
        // has on lookups depends on what this call installs around the slots.
        rso_install();
        guest_w32(kNameAddress, 0);
        // Only the nine characters are copied, without a terminating zero; the length stored at
        // header + 20 says where the name ends.
        mem_write(kNameAddress, kModuleName, strlen(kModuleName));
        // Both headers carry the same name, so linking the second one is a move of the same module
        // and not a second module.
        for (uint32_t header : {kHeader, kOtherHeader}) {
            guest_w32(header + 16, kNameAddress);
            guest_w32(header + 20, static_cast<uint32_t>(strlen(kModuleName)));
        }
    }

    // Passes the header in r3, the first argument register. Stderr is captured and thrown away to
    // keep link messages out of the test output; googletest allows one stderr capture at a time,
    // so the two calls must stay paired.
    static void guest_call(PPCFunc slot, uint32_t header) {
        PPCContext ctx{};
        ctx.r[3] = header;
        testing::internal::CaptureStderr();
        slot(ctx);
        testing::internal::GetCapturedStderr();
    }
    static void link(uint32_t header) { guest_call(link_slot, header); }
    static void unlink(uint32_t header) { guest_call(unlink_slot, header); }
};

// The misses lie 4 bytes to either side of real entries, at both ends of the address space and at
// the module's base, which has no entry of its own. An address between two entries must not
// resolve to the lower one.
TEST_F(ModuleTables, LookupFindsExactEntriesOnly) {
    const struct {
        uint32_t address;
        PPCFunc fn;
    } cases[] = {
        {0x80001000, marked<1>}, {0x80001040, marked<2>},    {kVirtualBase + 0x10, marked<3>},
        {0x80001004, nullptr},   {0x80000FFC, nullptr},      {0x80001044, nullptr},
        {0x00000000, nullptr},   {0xFFFFFFFF, nullptr},      {kVirtualBase, nullptr},
    };
    // The second round is answered by the lookup cache and must agree.
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases) EXPECT_EQ(ppc_lookup(c.address), c.fn) << std::hex << c.address;
}

TEST_F(ModuleTables, RepeatedLookupsOverALargeTableAgreeWithIt) {
    // Far more addresses than the cache has slots, so slots are shared and
    // refilled; every answer must still be the table's.
    PPCFunc marks[] = {marked<10>, marked<11>, marked<12>, marked<13>};
    std::vector<PPCFunction> functions;
    // Entry i sits at 0x80010000 + i * 0x10, so the last is 0x8005E1F0. Neighbours get different
    // marks, so an answer taken from the next entry shows up.
    for (uint32_t i = 0; i < 20000; ++i) functions.push_back({0x80010000 + i * 0x10, 0, marks[i % 4]});
    // Borrows the vector's storage, so the vector must not grow from here on.
    PPCModule large = {functions.data(), functions.size(), kHooks, kSymbols, kRso, 1, rso_links};
    g_ppc_module = &large;
    // Answers cached from the previous table would otherwise survive the switch.
    ppc_lookup_changed();
    for (int round = 0; round < 2; ++round) {
        // Steps through every word from 8 bytes below the first entry to just past the last, so
        // three of four addresses inside the table are misses.
        for (uint32_t a = 0x8000FFF8; a < 0x80010000 + 20000 * 0x10 + 8; a += 4) {
            // Below 0x80010000 the subtraction wraps to a huge index, which the conditions in the
            // next statement reject. Example: 0x80010050 gives index 5 and so marks[1].
            const uint32_t index = (a - 0x80010000) / 0x10;
            const PPCFunc expected = a >= 0x80010000 && a % 0x10 == 0 && index < 20000 ? marks[index % 4] : nullptr;
            ASSERT_EQ(ppc_lookup(a), expected) << std::hex << a << " in round " << round;
        }
    }
}

TEST_F(ModuleTables, LinkedModuleIsFoundThroughItsVirtualAddressUntilUnlinked) {
    EXPECT_EQ(ppc_lookup(kHeader + 0x10), nullptr) << "not linked yet";
    link(kHeader);
    // 0x80500010 is offset 0x10 into the linked copy, which translates to 0x80400010, the third
    // table entry.
    EXPECT_EQ(ppc_lookup(kHeader + 0x10), marked<3>);
    EXPECT_EQ(ppc_lookup(kHeader + 0x14), nullptr);
    EXPECT_EQ(ppc_lookup(kHeader + kModuleSize + 0x10), nullptr) << "past the module's size";

    // A second link of the same module moves it; the old copy is gone.
    link(kOtherHeader);
    EXPECT_EQ(ppc_lookup(kHeader + 0x10), nullptr);
    EXPECT_EQ(ppc_lookup(kOtherHeader + 0x10), marked<3>);

    // Unlinking removes only the translation from the copy's address; the function table itself is
    // untouched.
    unlink(kOtherHeader);
    EXPECT_EQ(ppc_lookup(kOtherHeader + 0x10), nullptr);
    EXPECT_EQ(ppc_lookup(kVirtualBase + 0x10), marked<3>) << "the virtual address stays translated";
}

// Two modules each linked onto the other's translated range: every step of
// the translation lands in a linked range again.
TEST_F(ModuleTables, ModulesLinkedOntoEachOtherFindNothingInsteadOfLoopingForEver) {
    const PPCRsoModule pair[] = {{"a.rso", 0x80400000, 0x1000}, {"b.rso", 0x80600000, 0x1000}};
    // The first module is linked at the second's virtual base and the second at the first's.
    uint32_t links[] = {0x80600000, 0x80400000};
    PPCModule crossed = {kFunctions, std::size(kFunctions), kHooks, kSymbols, pair, 2, links};
    g_ppc_module = &crossed;
    ppc_lookup_changed();
    // 0x80400020 lies in the second module's copy and translates to 0x80600020, which lies in the
    // first module's copy and translates back to 0x80400020. Offset 0x20 has no table entry, so no
    // step can end the chain with a hit.
    EXPECT_EQ(ppc_lookup(0x80400020), nullptr);
    EXPECT_EQ(ppc_lookup(0x80600020), nullptr);
}

TEST(ModuleTablesCheck, FirstBadEntryIsNamed) {
    const PPCFunction unsorted[] = {{0x80001000, 0, marked<1>}, {0x80000FFC, 0, marked<2>}};
    const PPCFunction repeated[] = {{0x80001000, 0, marked<1>}, {0x80001000, 0, marked<2>}};
    const PPCFunction empty_entry[] = {{0x80001000, 0, marked<1>}, {0x80001004, 0, nullptr}};
    const PPCHook no_slot[] = {{"alpha", 0, alpha_body, nullptr}, {nullptr, 0, nullptr, nullptr}};
    // The first module covers 0x80400000 to 0x80400FFF, and the second starts in the middle of
    // that.
    const PPCRsoModule overlapping[] = {{"a.rso", 0x80400000, 0x1000}, {"b.rso", 0x80400800, 0x1000}};
    // 0xFFFFF000 + 0x2000 does not fit in 32 bits and would end at 0x1000.
    const PPCRsoModule wrapping[] = {{"a.rso", 0xFFFFF000, 0x2000}};
    uint32_t links[2] = {};
    const struct {
        PPCModule tables;
        const char* problem;  // empty: valid
    } cases[] = {
        {tables, ""},
        {{nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr}, ""},
        {{unsorted, 2, kHooks, kSymbols, nullptr, 0, nullptr}, "function 1 (80000FFC) is out of order or repeated"},
        {{repeated, 2, kHooks, kSymbols, nullptr, 0, nullptr}, "function 1 (80001000) is out of order or repeated"},
        {{empty_entry, 2, kHooks, kSymbols, nullptr, 0, nullptr}, "function 1 (80001004) has no host entry"},
        {{nullptr, 3, kHooks, kSymbols, nullptr, 0, nullptr}, "the function table is missing"},
        {{kFunctions, 3, no_slot, kSymbols, nullptr, 0, nullptr}, "hook alpha has no body or no call slot"},
        {{kFunctions, 3, kHooks, kSymbols, overlapping, 2, links},
         "relocatable module 1 (80400800) overlaps an earlier one"},
        {{kFunctions, 3, kHooks, kSymbols, wrapping, 1, links},
         "relocatable module 0 (FFFFF000) has no name, no size or wraps"},
        {{kFunctions, 3, kHooks, kSymbols, kRso, 1, nullptr},
         "the relocatable-module table or its links are missing"},
    };
    // The message is compared whole, including the zero-based index. Null tables pass when their
    // count is 0, but a count of 3 with a null function table is a problem.
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_EQ(ppc_module_tables_valid(c.tables, problem), *c.problem == 0) << c.problem;
        EXPECT_EQ(problem, c.problem);
    }
}

// The two promises force the order: the other thread misses, this thread links, the other thread
// looks up again. The second lookup must not be answered from the miss cached before the link.
TEST_F(ModuleTables, LinkOnOneThreadReachesLookupsOnAnother) {
    std::promise<void> linked;
    std::promise<PPCFunc> before;
    std::thread other([&] {
        before.set_value(ppc_lookup(kHeader + 0x10));  // fills this thread's cache with "none"
        linked.get_future().wait();
        EXPECT_EQ(ppc_lookup(kHeader + 0x10), marked<3>);
    });
    // Waiting here guarantees that the miss happened before the link; without it the first lookup
    // could already find the function.
    EXPECT_EQ(before.get_future().get(), nullptr);
    link(kHeader);
    linked.set_value();
    other.join();
}

TEST_F(ModuleTables, IndirectCallRunsTheEntryWithTheContext) {
    // Needed for the last case, which reaches marked<3> through the linked copy's address.
    link(kHeader);
    const struct {
        uint32_t address;
        uint32_t mark;
    } cases[] = {{0x80001000, 1}, {0x80001040, 2}, {kVirtualBase + 0x10, 3}, {kHeader + 0x10, 3}};
    for (const auto& c : cases) {
        PPCContext ctx{};
        ppc_call_indirect(ctx, c.address);
        EXPECT_EQ(ctx.r[3], c.mark) << std::hex << c.address;
    }
}

using ModuleTablesDeathTest = ModuleTables;

// EXPECT_EXIT runs each statement in a child process, so the exit does not end the test run. The
// lr value appears twice because the second column is its name, which falls back to the address
// with no symbols loaded.
TEST_F(ModuleTablesDeathTest, GuestStopsEndWithStatusOneAndTheirMessage) {
    PPCContext ctx{};
    ctx.lr = 0x80001044;
    EXPECT_EXIT(ppc_call_indirect(ctx, 0x80001004), testing::ExitedWithCode(1),
                HasSubstr("pellam: indirect call to 80001004, not a function\n  lr  80001044  80001044\n"));
    EXPECT_EXIT(ppc_call_indirect(ctx, kHeader + 0x10), testing::ExitedWithCode(1),
                HasSubstr("indirect call to 80500010, not a function")) << "the module is not linked";
    EXPECT_EXIT(ppc_trap(ctx, 0x80001040), testing::ExitedWithCode(1),
                HasSubstr("pellam: trap at 80001040\n  lr  80001044"));
    EXPECT_EXIT(ppc_unimplemented(ctx, 0x80001000, "mfspr 1013"), testing::ExitedWithCode(1),
                HasSubstr("pellam: mfspr 1013 at 80001000\n  lr  80001044"));
}

// Names must match whole and in case: a prefix, a longer name and another case all return null and
// leave the slots alone.
TEST_F(ModuleTables, HookWithAnUnknownNameChangesNothing) {
    for (const char* name : {"gamma", "alph", "alphax", "ALPHA", ""}) {
        EXPECT_EQ(ppc_hook(name, marked<9>), nullptr) << name;
        EXPECT_EQ(alpha_slot, alpha_body) << name;
        EXPECT_EQ(beta_slot, beta_body) << name;
    }
}

TEST_F(ModuleTables, LaterHookOfANameWinsAndBothGetTheModulesBody) {
    EXPECT_EQ(ppc_hook("beta", marked<7>), beta_body);
    // The return value is the module's own body and not the hook installed one line earlier, so a
    // later hook that calls it bypasses the earlier one.
    EXPECT_EQ(ppc_hook("beta", marked<8>), beta_body);
    EXPECT_EQ(beta_slot, marked<8>);
    EXPECT_EQ(alpha_slot, alpha_body);
}

TEST_F(ModuleTables, SymbolGivesTheAddressOfAnExactName) {
    EXPECT_EQ(ppc_symbol("alpha"), 0x80001000u);
    EXPECT_EQ(ppc_symbol("beta"), 0x80001040u);
    EXPECT_EQ(ppc_symbol("bet"), 0u);
    EXPECT_EQ(ppc_symbol("gamma"), 0u);
}

TEST_F(ModuleTables, SyscallLeavesTheContextUntouched) {
    PPCContext ctx;
    // A non-zero pattern in the registers makes a stray write of zero visible to memcmp.
    memset(&ctx, 0x5A, sizeof ctx);
    ctx.r[3] = 0x12345678;
    const PPCContext before = ctx;
    ppc_syscall(ctx, 0x80001000);
    EXPECT_EQ(memcmp(&ctx, &before, sizeof ctx), 0);
}

}  // namespace
