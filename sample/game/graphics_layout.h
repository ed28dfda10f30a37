// Where the game's pictures, display lists and frame copies sit in guest
// memory (0x80600000-0x80700000, above the external frame buffer), and the
// disc files its title screen reads.
#pragma once

#include <cstdint>

namespace sample {

constexpr uint32_t kGraphicsBase = 0x80600000;
constexpr uint32_t kFontFile = kGraphicsBase;                    // font.bin as read from the disc
constexpr uint32_t kFontFileMax = 0x10000;
constexpr uint32_t kPromptFile = kGraphicsBase + 0x10000;        // start_button.tex
constexpr uint32_t kPromptFileMax = 0x2000;
constexpr uint32_t kTitleLine = kGraphicsBase + 0x12000;         // title.txt
constexpr uint32_t kTitleLineMax = 0x100;
constexpr uint32_t kTexturesBase = kGraphicsBase + 0x20000;      // generated textures, 0x2000 apart
constexpr uint32_t kTextureSlot = 0x2000;
constexpr uint32_t kReflection = kGraphicsBase + 0x40000;        // the pool's copy of the mirrored scene
constexpr uint32_t kReflectionMax = 0x26000;                     // 320 x 240 RGB565
constexpr uint32_t kStaticList = kGraphicsBase + 0x80000;        // the garden's display list
constexpr uint32_t kStaticListMax = 0x60000;
constexpr uint32_t kGraphicsEnd = kGraphicsBase + 0x100000;
static_assert(kStaticList + kStaticListMax <= kGraphicsEnd);
static_assert(kReflection + kReflectionMax <= kStaticList);

// The font file: a header (big-endian: magic, then 16-bit cell width and
// height, texture width and height), the advance of each character 32-127 in
// texels, then an I4 texture of 16 x 6 cells.
constexpr uint32_t kFontMagic = 0x464F4E54;  // "FONT"
struct FontHeader {
    static constexpr uint32_t kMagic = 0, kCellWidth = 4, kCellHeight = 6, kTexWidth = 8, kTexHeight = 10;
    static constexpr uint32_t kAdvances = 16, kTexels = 128;  // byte offsets in the file
};
constexpr uint32_t kFontFirstChar = 32, kFontChars = 96, kFontColumns = 16;

// The start button picture: a 64 x 32 RGB5A3 texture, bare texels.
constexpr uint16_t kPromptWidth = 64, kPromptHeight = 32;

constexpr char kFontFileName[] = "font.bin";
constexpr char kPromptFileName[] = "start_button.tex";

}  // namespace sample
