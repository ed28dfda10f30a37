// The guest address space: layout, byte order, program loading and access helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/ppc_interface.h"

constexpr uint32_t kMem1Base = 0x80000000u;
constexpr uint32_t kMem1Size = 0x01800000u;
constexpr uint32_t kMem2Base = 0x90000000u;
constexpr uint32_t kMem2Size = 0x04000000u;
constexpr uint32_t kLockedCacheBase = 0xE0000000u;
constexpr uint32_t kLockedCacheSize = 0x4000u;

// Reserves 4 GiB without access and commits the three windows above.
bool mem_init();

// True when [address, address + length) lies inside one committed window.
bool mem_mapped(uint32_t address, uint32_t length);

// Raw copies, no routing, no byte swapping.
void mem_write(uint32_t address, const void* source, size_t length);
void mem_read(uint32_t address, void* destination, size_t length);

// Loads a DOL main program; returns its entry point, 0 when the file cannot be
// opened or is shorter than its 256-byte header.
uint32_t mem_load_dol(const char* path);

// 0xC0000000-0xDFFFFFFF is the uncached mirror of 0x80000000-0x9FFFFFFF: the
// address of the same bytes on the cached view.
inline uint32_t mem_cached_view(uint32_t address) { return (address >> 29) == 6 ? address - 0x40000000u : address; }

// A NUL-terminated guest string of at most max_length bytes.
std::string guest_cstr(uint32_t address, size_t max_length);

// Reader of CPU loads from the embedded frame buffer window (0xC8xxxxxx); takes
// a word-aligned address and the access size, returns the 32-bit word.
using EfbPeekFn = uint32_t (*)(uint32_t address, int size);
extern EfbPeekFn g_efb_peek;

// Big-endian access as the guest sees it: addresses at or above 0xC0000000 go
// through ppc_io_read/ppc_io_write, lower ones straight to guest memory.
inline uint32_t be32(uint32_t v) { return __builtin_bswap32(v); }
inline uint16_t be16(uint16_t v) { return __builtin_bswap16(v); }

uint8_t guest_r8(uint32_t address);
uint16_t guest_r16(uint32_t address);
uint32_t guest_r32(uint32_t address);
void guest_w8(uint32_t address, uint8_t value);
void guest_w16(uint32_t address, uint16_t value);
void guest_w32(uint32_t address, uint32_t value);
