// Shader lists: one line of key registers per program, read at start to
// build programs before they are first drawn; and the source hash that names
// a program's cache file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "video/shader_gen.h"

// The key registers as a shader list line (no newline).
std::string shader_list_line(const GxShaderReg* regs, int count);

// Parses a line into zeroed BP and XF arrays and generates both programs.
// False for an empty line, a malformed token, a BP address of 0x100 or more
// or an XF address outside 0x1000-0x1057.
bool list_source(const std::string& line, std::string& vertex_source, std::string& fragment_source);

// 64-bit FNV-1a over the driver identity and then the combined source.
uint64_t source_hash(const std::string& driver_identity, const std::string& combined_source);

// The lines of a shader list file that count: not empty, not a comment,
// without a trailing carriage return; each with its line number (from 1).
struct ListLine {
    unsigned number;
    std::string text;
};
std::vector<ListLine> shader_list_lines(const std::string& file_text);
