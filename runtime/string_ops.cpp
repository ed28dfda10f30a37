// Guest instructions the game module hands to the host: the locked-cache DMA
// and the load/store string word indexed pair.
#include <cstring>

#include "runtime/guest_memory.h"
#include "runtime/log.h"

namespace {

constexpr uint32_t kGatherPipe = 0xCC008000u;

}  // namespace

unsigned ppc_lc_dma(unsigned dmau, unsigned dmal) {
    if (!(dmal & 0x2)) return dmal;  // trigger clear: a plain register write

    const uint32_t blocks = (dmau & 0x1F) * 4 + ((dmal >> 2) & 3);
    const uint32_t bytes = blocks == 0 ? 128 * 32 : blocks * 32;

    const uint32_t cache = mem_cached_view(dmal & 0xFFFFFFE0u);
    const uint32_t memory = (dmau & 0x1FFFFFE0u) | 0x80000000u;
    const bool load = dmal & 0x10;
    const bool to_gather_pipe = !load && (dmau & 0x0FFFF000u) == 0x0C008000u;

    // A bad pair of registers must end the run as a guest fault would, never
    // reach host memory past the end of the reservation.
    if (!mem_mapped(cache, bytes) || (!to_gather_pipe && !mem_mapped(memory, bytes)))
        rt_die("locked-cache DMA of %u bytes between %08X and %08X is outside guest memory", bytes,
               cache, memory);

    if (load) {
        std::memcpy(g_mem + cache, g_mem + memory, bytes);
    } else if (to_gather_pipe) {
        for (uint32_t i = 0; i < bytes; i += 4) {
            uint32_t word;
            std::memcpy(&word, g_mem + cache + i, 4);
            ppc_mmio_write(kGatherPipe, be32(word), 4);
        }
    } else {
        std::memcpy(g_mem + memory, g_mem + cache, bytes);
    }
    return dmal & ~0x2u;
}

void ppc_lswx(PPCContext& ctx, int rd, unsigned address, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        uint32_t& reg = ctx.r[(static_cast<unsigned>(rd) + i / 4) % 32];
        if (i % 4 == 0) reg = 0;
        reg |= uint32_t{guest_r8(address + i)} << (24 - 8 * (i % 4));
    }
}

void ppc_stswx(PPCContext& ctx, int rs, unsigned address, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t reg = ctx.r[(static_cast<unsigned>(rs) + i / 4) % 32];
        guest_w8(address + i, static_cast<uint8_t>(reg >> (24 - 8 * (i % 4))));
    }
}
