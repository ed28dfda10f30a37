// A PNG writer without a compression library: the filtered rows go into a
// zlib stream as stored (uncompressed) deflate blocks.
#include "gx/png_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kMaxStoredBlock = 65535;

// CRC-32 with the reflected polynomial 0xEDB88320, as PNG chunks use it.
uint32_t crc32(const uint8_t* bytes, size_t length, uint32_t crc = 0) {
    static const std::array<uint32_t, 256> crc_table = [] {
        std::array<uint32_t, 256> table{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        return table;
    }();
    crc = ~crc;
    for (size_t i = 0; i < length; ++i) crc = crc_table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t adler32(const Bytes& bytes) {
    constexpr uint32_t kModulus = 65521;
    constexpr size_t kRun = 5552;  // the longest run whose sums cannot overflow 32 bits
    uint32_t a = 1, b = 0;
    for (size_t start = 0; start < bytes.size(); start += kRun) {
        const size_t end = std::min(bytes.size(), start + kRun);
        for (size_t i = start; i < end; ++i) {
            a += bytes[i];
            b += a;
        }
        a %= kModulus;
        b %= kModulus;
    }
    return b << 16 | a;
}

void append_be32(Bytes& out, uint32_t v) {
    const uint8_t bytes[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    out.insert(out.end(), bytes, bytes + 4);
}

// Each row: filter type 0 (none), then its pixels.
Bytes raw_image(int width, int height, const unsigned char* rgba) {
    const size_t row_bytes = size_t(width) * 4;
    Bytes raw;
    raw.reserve(size_t(height) * (row_bytes + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgba + y * row_bytes, rgba + (y + 1) * row_bytes);
    }
    return raw;
}

// zlib header, stored blocks of at most 65535 bytes (at least one, marked
// final at the end), Adler-32 of the raw bytes.
Bytes zlib_stored(const Bytes& raw) {
    Bytes out = {0x78, 0x01};
    out.reserve(raw.size() + raw.size() / kMaxStoredBlock * 5 + 11);
    size_t at = 0;
    do {
        const size_t length = std::min(kMaxStoredBlock, raw.size() - at);
        const bool last = at + length == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(uint8_t(length));
        out.push_back(uint8_t(length >> 8));
        out.push_back(uint8_t(~length));
        out.push_back(uint8_t(~length >> 8));
        out.insert(out.end(), raw.begin() + at, raw.begin() + at + length);
        at += length;
    } while (at < raw.size());
    append_be32(out, adler32(raw));
    return out;
}

// Length, type, data, CRC-32 of type and data.
void append_chunk(Bytes& file, const char type[4], const Bytes& data) {
    append_be32(file, static_cast<uint32_t>(data.size()));
    const size_t type_at = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), data.begin(), data.end());
    append_be32(file, crc32(file.data() + type_at, 4 + data.size()));
}

}  // namespace

void write_png(const std::string& path, int width, int height, const unsigned char* rgba) {
    if (width < 0 || height < 0) return;
    Bytes header;
    append_be32(header, static_cast<uint32_t>(width));
    append_be32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter choice, no interlace

    Bytes file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    append_chunk(file, "IHDR", header);
    append_chunk(file, "IDAT", zlib_stored(raw_image(width, height, rgba)));
    append_chunk(file, "IEND", {});

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
}
