// The render record stream: typed records, host byte order, unaligned,
// appended by the front end and replayed in order by the video thread.
#pragma once

#include <cstdint>

enum RecordKind : uint8_t {
    kRecBp = 1,          // u32 register << 24 | value
    kRecXf = 2,          // u16 address, u16 count, count u32 words
    kRecDraw = 3,        // u8 primitive, u8 flags, u32 batches, per batch u32 n + n GVtx
    kRecTexture = 4,     // u8 map, u32 id, u16 width, u16 height, u8 levels, RGBA8 levels
    kRecBindTexture = 5, // u8 map, u32 id
    kRecBindCopy = 6,    // u8 map, u32 physical address of the copy
    kRecFrame = 7,
    kRecDrawDone = 8,
};

// Above this many recorded bytes a draw asks for a hand-over.
constexpr uint32_t kRecordHandoverBytes = 0xFFFFF;
