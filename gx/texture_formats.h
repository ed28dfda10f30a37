// The console's texture formats: sizes, palettes, and decoding to RGBA8.
#pragma once

#include <cstddef>
#include <cstdint>

// Formats 0-6 (I4 I8 IA4 IA8 RGB565 RGB5A3 RGBA8), 8-10 (C4 C8 C14X2), 14 (CMPR).
bool gxtex_known(unsigned format);
bool gxtex_is_ci(unsigned format);
unsigned gxtex_ci_entries(unsigned format);

// Bytes of one level of width x height texels, whole blocks.
size_t gxtex_size(unsigned format, int width, int height);

// Decodes one level into width x height RGBA8 texels, top row first. For the
// palette formats `palette` holds the big-endian 16-bit entries and
// `palette_format` says how to expand them (0 IA8, 1 RGB565, 2-3 RGB5A3).
void gxtex_decode(unsigned format, int width, int height, const uint8_t* source, uint8_t* rgba,
                  const uint8_t* palette, unsigned palette_format);

// Encodes width x height RGBA8 texels into formats 0-6 the way an EFB copy
// lands in memory; `out` holds gxtex_size(format, width, height) bytes.
// Returns false for other formats.
bool gxtex_encode(unsigned format, int width, int height, const uint8_t* rgba, uint8_t* out);
