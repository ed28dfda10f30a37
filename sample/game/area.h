// The garden's area files ("area0.bin", "area1.bin", ... in the disc's root):
// where the orbs float and the tint of the area. All fields big-endian, as the
// game finds them in guest memory after the drive has read the file.
//
//   offset  size  field
//   0x00    4     magic kAreaMagic ("KAR1")
//   0x04    2     area number
//   0x06    2     orb count (1 to kMaxOrbs)
//   0x08    4     tint, RGBA8 (R in the high byte)
//   0x0C    4     zero
//   0x10    12*n  orbs: x, z, height (IEEE single floats, world units)
//
// Positions are in the garden's world units (sample/game/garden_layout.h):
// within Kip's walk, clear of the pool; heights are above the floor.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

namespace sample {

constexpr uint32_t kAreaMagic = 0x4B415231;  // "KAR1"
constexpr uint32_t kAreaCount = 3;           // area0.bin to area2.bin; the game wraps to area 0
constexpr uint32_t kMaxOrbs = 16;

namespace area_file {
constexpr uint32_t kMagic = 0x00;
constexpr uint32_t kNumber = 0x04;
constexpr uint32_t kOrbCount = 0x06;
constexpr uint32_t kTint = 0x08;
constexpr uint32_t kOrbs = 0x10;
constexpr uint32_t kOrbSize = 12;  // x, z, height
constexpr uint32_t kMaxSize = kOrbs + kMaxOrbs * kOrbSize;
}  // namespace area_file

struct Orb {
    float x = 0, z = 0, height = 0;
};

struct Area {
    uint32_t number = 0;
    uint32_t tint = 0xFFFFFFFF;
    uint32_t orb_count = 0;
    Orb orbs[kMaxOrbs];
};

// "area3.bin" for area 3.
inline void area_file_name(uint32_t number, char (&name)[16]) { snprintf(name, sizeof name, "area%u.bin", number); }

// The file's bytes (the disc tool writes them).
inline std::vector<uint8_t> encode_area(const Area& area) {
    std::vector<uint8_t> bytes(area_file::kOrbs + area.orb_count * area_file::kOrbSize);
    auto put32 = [&](uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    put32(area_file::kMagic, kAreaMagic);
    put32(area_file::kNumber, area.number << 16 | area.orb_count);
    put32(area_file::kTint, area.tint);
    for (uint32_t i = 0; i < area.orb_count; ++i) {
        const uint32_t at = area_file::kOrbs + i * area_file::kOrbSize;
        put32(at, std::bit_cast<uint32_t>(area.orbs[i].x));
        put32(at + 4, std::bit_cast<uint32_t>(area.orbs[i].z));
        put32(at + 8, std::bit_cast<uint32_t>(area.orbs[i].height));
    }
    return bytes;
}

// Reads an area from the file's bytes; false (and `area` untouched) when the
// magic is wrong, the orb count is 0 or above kMaxOrbs, or the bytes are short.
inline bool decode_area(std::span<const uint8_t> bytes, Area& area) {
    auto get32 = [&](uint32_t at) {
        return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
    };
    if (bytes.size() < area_file::kOrbs || get32(area_file::kMagic) != kAreaMagic) return false;
    const uint32_t count = get32(area_file::kNumber) & 0xFFFF;
    if (count == 0 || count > kMaxOrbs || bytes.size() < area_file::kOrbs + count * area_file::kOrbSize) return false;
    area.number = get32(area_file::kNumber) >> 16;
    area.orb_count = count;
    area.tint = get32(area_file::kTint);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = area_file::kOrbs + i * area_file::kOrbSize;
        area.orbs[i] = {std::bit_cast<float>(get32(at)), std::bit_cast<float>(get32(at + 4)),
                        std::bit_cast<float>(get32(at + 8))};
    }
    return true;
}

}  // namespace sample
