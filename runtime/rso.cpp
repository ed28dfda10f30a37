/*
 * Keeps track of where the guest has linked its relocatable modules and maps those addresses to
 * the ones they were translated at. The link and unlink hooks run the guest's own function, then
 * update rso_links, which rso_virtual reads for each translation. rso_install must run first, or
 * the links are never filled in.
 */
#include "runtime/rso.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/module.h"

namespace {

PPCFunc orig_link;
PPCFunc orig_unlink;

// Link addresses are read from report threads while a guest thread writes them.
uint32_t load_link(size_t i) {
    // Relaxed order is enough, as each link is a value of its own that publishes no other data.
    return std::atomic_ref<uint32_t>(g_ppc_module->rso_links[i]).load(std::memory_order_relaxed);
}
void store_link(size_t i, uint32_t value) {
    std::atomic_ref<uint32_t>(g_ppc_module->rso_links[i]).store(value, std::memory_order_relaxed);
}

size_t module_count() { return g_ppc_module ? g_ppc_module->rso_count : 0; }

}  // namespace

void rso_install() {
    if (module_count() == 0) return;
    orig_link = ppc_hook("RSOLinkListFixed", hle_RSOLinkListFixed);
    orig_unlink = ppc_hook("RSOUnLinkList", hle_RSOUnLinkList);
    if (!orig_link || !orig_unlink)
        rt_die("RSO modules are recompiled but RSOLinkListFixed or RSOUnLinkList is not named");
}

void hle_RSOLinkListFixed(PPCContext& ctx) {
    // Kept now because the call replaces r3 with its result.
    const uint32_t header = ctx.r[3];
    orig_link(ctx);
    if (ctx.r[3] == 0) return;

    const uint32_t name_address = guest_r32(header + 16);
    uint32_t length = guest_r32(header + 20);
    // Bounds the copy when the guest's length field is large.
    if (length > 256) length = 256;
    std::string name;
    for (uint32_t i = 0; i < length; ++i) name += static_cast<char>(guest_r8(name_address + i));

    const PPCRsoModule* modules = g_ppc_module->rso_modules;
    for (size_t i = 0; i < module_count(); ++i) {
        if (name == modules[i].name) {
            // The link is stored before stale lookups are dropped, so new ones see it.
            store_link(i, header);
            ppc_lookup_changed();
            fprintf(stderr, "rso: %s linked at %08X (virtual %08X)\n", name.c_str(), header,
                    modules[i].virtual_base);
            return;
        }
    }
    fprintf(stderr, "rso: %s linked at %08X, not recompiled: its code cannot run\n", name.c_str(), header);
}

void hle_RSOUnLinkList(PPCContext& ctx) {
    const uint32_t header = ctx.r[3];
    orig_unlink(ctx);
    for (size_t i = 0; i < module_count(); ++i) {
        // Unlinked modules hold 0, so a zero header would match them all.
        if (header != 0 && load_link(i) == header) {
            fprintf(stderr, "rso: %s unlinked\n", g_ppc_module->rso_modules[i].name);
            store_link(i, 0);
            ppc_lookup_changed();
        }
    }
}

uint32_t rso_virtual(uint32_t address) {
    for (size_t i = 0; i < module_count(); ++i) {
        const uint32_t link = load_link(i);
        const PPCRsoModule& m = g_ppc_module->rso_modules[i];
        // Unsigned subtraction tests both ends at once: an address below link wraps to a huge
        // offset. With link 80600000, size 1000 and base 90000000, address 80600010 gives
        // 90000010.
        if (link != 0 && address - link < m.size) return address - link + m.virtual_base;
    }
    return 0;
}

const PPCRsoModule* rso_module_at(uint32_t address) {
    for (size_t i = 0; i < module_count(); ++i) {
        const PPCRsoModule& m = g_ppc_module->rso_modules[i];
        // Takes a translated address, not a linked one.
        if (address - m.virtual_base < m.size) return &m;
    }
    return nullptr;
}
