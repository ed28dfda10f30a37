// Guest symbol names and guest stack walks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct PPCContext;

// Adds the symbols of a tab-separated symbol file; an unreadable file adds nothing.
void rt_load_symbols(const char* path);

// "name", "name+0xOFF", "module+0xOFF", "name (loaded)" or "%08X".
std::string rt_name(uint32_t address);

// The link register and up to `depth` frames of the guest back chain.
void rt_backtrace(const PPCContext& ctx, FILE* stream, int depth);

// Forgets every loaded symbol (tests start from a clean table).
void rt_clear_symbols();
