// Reading a whole file at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The file's bytes; nothing when it is missing, is no regular file or cannot
// be read in full.
std::optional<std::vector<uint8_t>> read_whole_file(const std::string& path);
