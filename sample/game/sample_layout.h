// Where the sample game's code and data sit in guest memory. The game module
// and the tool that writes its disc agree on these addresses.
#pragma once

#include <cstdint>

namespace sample {

constexpr uint32_t kTextBase = 0x80003100;
constexpr uint32_t kTextSize = 0x200;
constexpr uint32_t kDataBase = 0x80100000;
constexpr uint32_t kBssBase = 0x80110000;
constexpr uint32_t kBssSize = 0x10000;
constexpr uint32_t kStackTop = 0x81700000;
constexpr uint32_t kDiscBuffer = kBssBase + 0x1000;  // 32-byte aligned, for the drive
constexpr uint32_t kLineBuffer = kBssBase + 0x2000;  // texts the game formats
constexpr uint32_t kCardBuffer = kBssBase + 0x3000;  // 32-byte aligned, for the card
constexpr uint32_t kSaveOffset = 0xA000;             // the game's save: the card's block 5
constexpr uint32_t kSaveMagic = 0x515A4B32;          // "QZK2"
constexpr uint32_t kGxFifo = 0x80400000;             // the graphics FIFO
constexpr uint32_t kGxFifoSize = 0x20000;
constexpr uint32_t kGxTexture = 0x80420000;          // 32-byte aligned
constexpr uint32_t kXfb = 0x80500000;                // the external frame buffer

// Guest functions, 0x40 bytes of text each.
constexpr uint32_t kStart = kTextBase + 0x000;
constexpr uint32_t kMain = kTextBase + 0x040;
constexpr uint32_t kQzWriteConsole = kTextBase + 0x0C0;
constexpr uint32_t kFunctionSize = 0x40;

// Texts in the data section, each at its own address.
struct Text {
    uint32_t address;
    const char* text;
};
constexpr Text kGreeting{kDataBase + 0x000, "Tandemry Kip 2 sample: hello from the guest\n"};
constexpr Text kTitleFile{kDataBase + 0x300, "title.txt"};
constexpr Text kTexts[] = {kGreeting, kTitleFile};

// The disc file whose text the game prints.
constexpr char kTitleText[] = "Walk the garden and gather the glowing orbs\n";

}  // namespace sample
