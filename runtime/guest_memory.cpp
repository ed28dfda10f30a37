/*
 * Backs the guest's 32-bit address space with one host reservation, so a guest address is an
 * offset from g_mem. The guest_r and guest_w helpers go straight to that memory below 0xC0000000;
 * from there up they pass through ppc_io_read and ppc_io_write, which choose between registers,
 * the EFB and ordinary memory on its cached view. Multi-byte values lie big-endian in memory and
 * are swapped on access. mem_init must succeed before any access, since g_mem is null until then.
 */
#include "runtime/guest_memory.h"

#include <atomic>
#include <cstring>

#include "platform/virtual_memory.h"
#include "platform/write_watch.h"
#include "runtime/log.h"

uint8_t* g_mem = nullptr;
EfbPeekFn g_efb_peek = nullptr;

namespace {

struct Window {
    uint32_t base;
    uint32_t size;
};

constexpr Window kWindows[] = {
    {kMem1Base, kMem1Size},
    {kMem2Base, kMem2Size},
    {kLockedCacheBase, kLockedCacheSize},
};

constexpr uint64_t kAddressSpace = uint64_t{1} << 32;

std::atomic<bool> efb_write_noticed{false};

bool is_register(uint32_t address) { return (address >> 25) == 0x66; }  // 0xCC000000-0xCDFFFFFF
bool is_efb(uint32_t address) { return (address >> 24) == 0xC8; }

// A size other than 1 or 2 is treated as a full word.
int access_size(int size) { return size == 1 || size == 2 ? size : 4; }

uint32_t load_be(uint32_t address, int size) {
    const uint8_t* p = g_mem + address;
    if (size == 1) return *p;
    if (size == 2) {
        uint16_t v;
        // memcpy, because the guest address may not be aligned for a host uint16_t.
        std::memcpy(&v, p, 2);
        return be16(v);
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    return be32(v);
}

void store_be(uint32_t address, uint32_t value, int size) {
    uint8_t* p = g_mem + address;
    if (size == 1) {
        *p = static_cast<uint8_t>(value);
    } else if (size == 2) {
        const uint16_t v = be16(static_cast<uint16_t>(value));
        std::memcpy(p, &v, 2);
    } else {
        const uint32_t v = be32(value);
        std::memcpy(p, &v, 4);
    }
}

// The EFB peek hook answers whole words; narrower reads pick their big-endian lane.
uint32_t efb_read(uint32_t address, int size) {
    const uint32_t word = g_efb_peek ? g_efb_peek(address & 0xC8FFFFFCu, size) : 0;
    if (size == 4) return word;
    // From the word 0x11223344, offset 0 gives 0x1122 and offset 2 gives 0x3344.
    if (size == 2) return (address & 2) ? word & 0xFFFFu : word >> 16;
    // Offset 1 shifts the same word right by 16 and gives 0x22.
    return (word >> (24 - 8 * (address & 3))) & 0xFFu;
}

}  // namespace

bool mem_init() {
    // The reservation lives for the process; a second call keeps the first one.
    if (g_mem) return true;
    auto* base = static_cast<uint8_t*>(vmem_reserve(kAddressSpace));
    if (!base) return false;
    for (const Window& w : kWindows)
        if (!vmem_commit(base + w.base, w.size)) return false;
    // Set only once every window is committed, so a failed call leaves g_mem null and mem_mapped
    // answers false.
    g_mem = base;
    // Without the watch, EFB copies are checked by their hash alone.
    write_watch_region(base, kAddressSpace);
    return true;
}

bool mem_mapped(uint32_t address, uint32_t length) {
    if (!g_mem) return false;
    // The sums are 64-bit so that a range reaching the top of the address space cannot wrap:
    // 0xE0000000 with length 0x20000000 ends at 0x100000000 and is refused, where 32 bits would
    // give 0 and accept it.
    for (const Window& w : kWindows)
        if (address >= w.base && uint64_t{address} + length <= uint64_t{w.base} + w.size) return true;
    return false;
}

void mem_write(uint32_t address, const void* source, size_t length) {
    std::memcpy(g_mem + address, source, length);
}

void mem_read(uint32_t address, void* destination, size_t length) {
    std::memcpy(destination, g_mem + address, length);
}

unsigned ppc_io_read(unsigned address, int size) {
    size = access_size(size);
    // Registers and the EFB are tested first, since mem_cached_view would turn 0xCC000000 into
    // 0x8C000000, outside the committed windows.
    if (is_register(address)) return ppc_mmio_read(address, size);
    if (is_efb(address)) return efb_read(address, size);
    // 0xC0001234 becomes 0x80001234, while locked cache addresses from 0xE0000000 pass unchanged.
    return load_be(mem_cached_view(address), size);
}

void ppc_io_write(unsigned address, unsigned value, int size) {
    size = access_size(size);
    if (is_register(address)) {
        ppc_mmio_write(address, value, size);
    } else if (is_efb(address)) {
        // exchange returns the old flag, so only the first such write is logged, whichever thread
        // makes it.
        if (!efb_write_noticed.exchange(true, std::memory_order_relaxed))
            rt_log("pellam: the CPU writes the EFB (%08X): ignored", address);
    } else {
        store_be(mem_cached_view(address), value, size);
    }
}

uint8_t guest_r8(uint32_t address) {
    if (address >= 0xC0000000u) return static_cast<uint8_t>(ppc_io_read(address, 1));
    return g_mem[address];
}

uint16_t guest_r16(uint32_t address) {
    if (address >= 0xC0000000u) return static_cast<uint16_t>(ppc_io_read(address, 2));
    uint16_t v;
    std::memcpy(&v, g_mem + address, 2);
    return be16(v);
}

uint32_t guest_r32(uint32_t address) {
    if (address >= 0xC0000000u) return ppc_io_read(address, 4);
    uint32_t v;
    std::memcpy(&v, g_mem + address, 4);
    return be32(v);
}

void guest_w8(uint32_t address, uint8_t value) {
    if (address >= 0xC0000000u) return ppc_io_write(address, value, 1);
    g_mem[address] = value;
}

void guest_w16(uint32_t address, uint16_t value) {
    if (address >= 0xC0000000u) return ppc_io_write(address, value, 2);
    const uint16_t v = be16(value);
    std::memcpy(g_mem + address, &v, 2);
}

void guest_w32(uint32_t address, uint32_t value) {
    if (address >= 0xC0000000u) return ppc_io_write(address, value, 4);
    const uint32_t v = be32(value);
    std::memcpy(g_mem + address, &v, 4);
}

std::string guest_cstr(uint32_t address, size_t max_length) {
    std::string text;
    // Going through guest_r8 lets uncached addresses work too; with no zero byte found, the text
    // ends at max_length.
    for (size_t i = 0; i < max_length; ++i, ++address) {
        const uint8_t c = guest_r8(address);
        if (c == 0) break;
        text += static_cast<char>(c);
    }
    return text;
}
