// Guest memory as translated code reaches it: big-endian, direct below
// 0xC0000000, through the host's I/O helpers above.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/ppc_interface.h"

namespace guest {

inline bool is_io(uint32_t address) { return address >= 0xC0000000u; }

inline uint8_t r8(uint32_t a) { return is_io(a) ? ppc_io_read(a, 1) : g_mem[a]; }
inline uint16_t r16(uint32_t a) {
    if (is_io(a)) return static_cast<uint16_t>(ppc_io_read(a, 2));
    uint16_t v;
    memcpy(&v, g_mem + a, 2);
    return __builtin_bswap16(v);
}
inline uint32_t r32(uint32_t a) {
    if (is_io(a)) return ppc_io_read(a, 4);
    uint32_t v;
    memcpy(&v, g_mem + a, 4);
    return __builtin_bswap32(v);
}
inline uint64_t r64(uint32_t a) { return uint64_t{r32(a)} << 32 | r32(a + 4); }

inline void w8(uint32_t a, uint8_t v) {
    if (is_io(a)) return ppc_io_write(a, v, 1);
    g_mem[a] = v;
}
inline void w16(uint32_t a, uint16_t v) {
    if (is_io(a)) return ppc_io_write(a, v, 2);
    v = __builtin_bswap16(v);
    memcpy(g_mem + a, &v, 2);
}
inline void w32(uint32_t a, uint32_t v) {
    if (is_io(a)) return ppc_io_write(a, v, 4);
    v = __builtin_bswap32(v);
    memcpy(g_mem + a, &v, 4);
}
inline void w64(uint32_t a, uint64_t v) {
    w32(a, static_cast<uint32_t>(v >> 32));
    w32(a + 4, static_cast<uint32_t>(v));
}

// The interrupt-request hint, read the way translated code tests it.
inline bool interrupt_requested() { return __atomic_load_n(&g_ppc_pending, __ATOMIC_RELAXED) != 0; }

}  // namespace guest
