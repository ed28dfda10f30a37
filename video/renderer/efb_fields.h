// The BP registers and fields that EFB copies and clears read on replay.
// (They move into the front end's register vocabulary once it names them.)
#pragma once

#include <cstdint>

namespace efb_bp {

constexpr uint8_t kZMode = 0x40;         // bit 4: depth update
constexpr uint8_t kBlendMode = 0x41;     // bit 3: colour update, bit 4: alpha update
constexpr uint8_t kPixelControl = 0x43;  // bits 0-2: EFB pixel format
constexpr uint8_t kCopySource = 0x49;    // x bits 0-9, y bits 10-19
constexpr uint8_t kCopySize = 0x4A;      // width - 1 bits 0-9, height - 1 bits 10-19
constexpr uint8_t kCopyDest = 0x4B;      // physical address >> 5
constexpr uint8_t kClearAR = 0x4F;       // R bits 0-7, A bits 8-15
constexpr uint8_t kClearGB = 0x50;       // B bits 0-7, G bits 8-15
constexpr uint8_t kClearZ = 0x51;        // 24-bit depth
constexpr uint8_t kCopyExecute = 0x52;

constexpr uint32_t kZUpdate = 1u << 4;
constexpr uint32_t kColorUpdate = 1u << 3, kAlphaUpdate = 1u << 4;
constexpr uint32_t kPixelFormatRgba6Z24 = 1, kPixelFormatZ24 = 3;

// Copy-execute bits.
constexpr uint32_t kCopyHalfSize = 1u << 9;
constexpr uint32_t kCopyClear = 1u << 11;
constexpr uint32_t kCopyToXfb = 1u << 14;
constexpr uint32_t kCopyIntensity = 1u << 15;

// The copy format field: bit 3 as bit 3, bits 4-6 as bits 0-2.
inline uint32_t copy_format(uint32_t execute) { return ((execute >> 3) & 1) << 3 | ((execute >> 4) & 7); }

struct CopyRect {
    int x, y, w, h;
};
inline CopyRect copy_rect(const uint32_t* bp) {
    return {int(bp[kCopySource] & 0x3FF), int((bp[kCopySource] >> 10) & 0x3FF), int(bp[kCopySize] & 0x3FF) + 1,
            int((bp[kCopySize] >> 10) & 0x3FF) + 1};
}
inline uint32_t copy_destination(const uint32_t* bp) { return (bp[kCopyDest] << 5) & 0x1FFFFFE0; }
inline uint32_t pixel_format(const uint32_t* bp) { return bp[kPixelControl] & 7; }

}  // namespace efb_bp
