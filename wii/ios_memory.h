// Guest memory as the IOS devices reach it: every address a request names is
// checked before the host touches it, and the uncached mirror is folded onto
// the cached view first.
#pragma once

#include <cstdint>
#include <string>

// True when [address, address + length) lies in guest memory. Otherwise logs
// "ios: <who>: <what> %08X/%llu outside guest memory" and returns false.
bool ios_guest_ok(const std::string& who, const char* what, uint32_t address, uint64_t length);

// Unchecked big-endian access: the caller has checked the range.
uint8_t* ios_host(uint32_t address);
uint32_t ios_r32(uint32_t address);
void ios_w8(uint32_t address, uint8_t value);
void ios_w16(uint32_t address, uint16_t value);
void ios_w32(uint32_t address, uint32_t value);
void ios_w64(uint32_t address, uint64_t value);
void ios_zero(uint32_t address, uint32_t length);
void ios_copy_in(uint32_t address, const void* source, uint32_t length);

// A NUL-terminated guest string of at most max_length bytes. False (with a
// log line) when it runs out of guest memory before its end.
bool ios_guest_string(const std::string& who, uint32_t address, uint32_t max_length, std::string& text);
