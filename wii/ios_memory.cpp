/*
 * Turns guest addresses into host pointers and moves big-endian values through them. Callers check
 * a range with ios_guest_ok first, then use the accessors, which do no checking; ios_guest_string
 * checks for itself as it reads. Both paths fold the address with mem_cached_view.
 */
#include "wii/ios_memory.h"

#include <cstring>

#include "runtime/guest_memory.h"
#include "runtime/log.h"

bool ios_guest_ok(const std::string& who, const char* what, uint32_t address, uint64_t length) {
    const uint32_t cached = mem_cached_view(address);
    // The length is compared before the cast, which would otherwise cut 0x100000008 down to 8 and
    // let it pass.
    if (length <= UINT32_MAX && mem_mapped(cached, static_cast<uint32_t>(length))) return true;
    rt_log("ios: %s: %s %08X/%llu outside guest memory", who.c_str(), what, address,
           static_cast<unsigned long long>(length));
    return false;
}

uint8_t* ios_host(uint32_t address) { return g_mem + mem_cached_view(address); }

uint32_t ios_r32(uint32_t address) {
    uint32_t v;
    memcpy(&v, ios_host(address), 4);
    return be32(v);
}

void ios_w8(uint32_t address, uint8_t value) { *ios_host(address) = value; }

void ios_w16(uint32_t address, uint16_t value) {
    value = be16(value);
    memcpy(ios_host(address), &value, 2);
}

void ios_w32(uint32_t address, uint32_t value) {
    value = be32(value);
    memcpy(ios_host(address), &value, 4);
}

void ios_w64(uint32_t address, uint64_t value) {
    ios_w32(address, static_cast<uint32_t>(value >> 32));
    ios_w32(address + 4, static_cast<uint32_t>(value));
}

void ios_zero(uint32_t address, uint32_t length) { memset(ios_host(address), 0, length); }

void ios_copy_in(uint32_t address, const void* source, uint32_t length) {
    memcpy(ios_host(address), source, length);
}

bool ios_guest_string(const std::string& who, uint32_t address, uint32_t max_length, std::string& text) {
    text.clear();
    // Checked byte by byte, so a string may end at the last mapped byte. With no NUL within
    // max_length bytes, the text is cut there and the result is still true.
    for (uint32_t i = 0; i < max_length; ++i) {
        if (!mem_mapped(mem_cached_view(address + i), 1)) {
            rt_log("ios: %s: string at %08X runs outside guest memory", who.c_str(), address);
            return false;
        }
        const char c = static_cast<char>(*ios_host(address + i));
        if (c == 0) break;
        text += c;
    }
    return true;
}
