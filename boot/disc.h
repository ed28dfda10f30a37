// The disc's byte address space, reassembled from an extracted disc directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads sys/boot.bin and sys/fst.bin and maps every file of the disc. False
// when the header or the file-system table is missing, too short or malformed.
bool disc_open(const std::string& path);

// True when the header carries the GameCube disc magic.
bool disc_is_gamecube();

// True when the header carries the Wii disc magic.
bool disc_is_wii();

// Copies disc bytes [offset, offset + length); bytes no file provides read as
// zero. Returns length.
uint64_t disc_read(uint64_t offset, void* destination, uint64_t length);

// The header and file-system table bytes as read by disc_open.
const std::vector<uint8_t>& disc_boot();
const std::vector<uint8_t>& disc_fst();

// Number of mapped files.
size_t disc_regions();
