// The PNG writer: the file's chunks and stored deflate blocks are parsed here;
// a separate reader (Python's zlib, run as a child process) checks every
// chunk's CRC, inflates the image data (which checks the Adler-32) and hands
// back the raw rows for comparison.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "gx/png_writer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Starts after the 8 signature bytes and moves on by 12 + length per chunk: length, type and CRC
// take 4 bytes each. The CRC covers type and body but not the length. A failed check or a bad zlib
// stream ends the script with a non-zero status, which read_back reports.
constexpr const char* kReader = R"(import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
if data[:8] != b'\x89PNG\r\n\x1a\n':
    sys.exit('bad signature')
at, types, idat, ihdr = 8, [], b'', ()
while at < len(data):
    length, = struct.unpack('>I', data[at:at + 4])
    kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
    crc, = struct.unpack('>I', data[at + 8 + length:at + 12 + length])
    if zlib.crc32(kind + body) != crc:
        sys.exit('bad CRC in ' + kind.decode())
    types.append(kind.decode())
    if kind == b'IHDR':
        ihdr = struct.unpack('>IIBBBBB', body)
    if kind == b'IDAT':
        idat += body
    at += 12 + length
open(sys.argv[2], 'wb').write(zlib.decompress(idat))
print(' '.join(types), *ihdr)
)";

// A file that cannot be opened gives an empty vector, which the callers' comparisons then reject.
Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The first byte is widened to unsigned before the shift, since a value of 0x80 or more shifted by
// 24 would not fit in an int.
uint32_t be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

struct Chunk {
    std::string type;
    Bytes data;
};

std::vector<Chunk> chunks_of(const Bytes& file) {
    std::vector<Chunk> chunks;
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = be32(&file[at]);
        // A chunk that claims more bytes than the file has ends the walk, so a truncated file
        // shows up as too few chunks.
        if (at + 12 + length > file.size()) break;
        chunks.push_back({std::string(file.begin() + at + 4, file.begin() + at + 8),
                          Bytes(file.begin() + at + 8, file.begin() + at + 8 + length)});
        at += 12 + length;
    }
    return chunks;
}

struct StoredBlocks {
    std::vector<size_t> lengths;
    bool well_formed = true;  // zlib header, final flag only on the last, NLEN = ~LEN, 4 trailing bytes
};

// Each block starts with five bytes: a flag byte, then the length and its complement, both low
// byte first, unlike the big-endian PNG fields.
StoredBlocks stored_blocks(const Bytes& zlib) {
    StoredBlocks blocks;
    if (zlib.size() < 2 || zlib[0] != 0x78 || zlib[1] != 0x01) return {{}, false};
    size_t at = 2;
    for (bool final = false; !final;) {
        // Also catches a previous block whose length ran past the end of the data.
        if (at + 5 > zlib.size()) return {blocks.lengths, false};
        final = zlib[at] == 1;
        const size_t length = zlib[at + 1] | zlib[at + 2] << 8;
        const size_t inverse = zlib[at + 3] | zlib[at + 4] << 8;
        // The flag byte may only be 0 or 1: any higher bit would mean a block type other than
        // stored, or non-zero padding.
        if ((zlib[at] & ~1) != 0 || inverse != (~length & 0xFFFF)) blocks.well_formed = false;
        blocks.lengths.push_back(length);
        at += 5 + length;
    }
    // Exactly the four Adler-32 bytes must remain after the final block; their value is left to
    // the separate reader.
    if (at + 4 != zlib.size()) blocks.well_formed = false;
    return blocks;
}

class PngWriter : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        dir_ = fs::path(testing::TempDir()) / ("png_writer_test_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the separate reader on a written file: its summary line ("IHDR IDAT
    // IEND" and the header fields) or its complaint, and the inflated bytes.
    std::string read_back(const fs::path& png, Bytes& raw) {
        const fs::path script = dir_ / "reader.py", out = dir_ / "raw.bin";
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before python3 starts.
        std::ofstream(script) << kReader;
        const std::string command =
            "python3 '" + script.string() + "' '" + png.string() + "' '" + out.string() + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return "cannot run python3";
        std::string text;
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
        // Waits for the reader to finish, so raw.bin is fully written before it is read.
        const int status = pclose(pipe);
        raw = read_file(out);
        return status == 0 ? text : "reader failed: " + text;
    }

    fs::path dir_;
};

// The raw data is one filter byte and four channel bytes. Length 5 is stored as 05 00 and its
// complement 0xFFFA as FA FF. For the Adler-32, the low half is 1 + 0 + 1 + 2 + 3 + 4 = 11 (0x0B),
// and the high half adds up the running sums 1 + 2 + 4 + 7 + 11 = 25 (0x19).
TEST_F(PngWriter, OnePixelIsOneStoredBlockOfFiveBytes) {
    const uint8_t pixel[4] = {1, 2, 3, 4};
    const fs::path path = dir_ / "one.png";
    write_png(path.string(), 1, 1, pixel);

    const Bytes file = read_file(path);
    const std::vector<Chunk> chunks = chunks_of(file);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    // Width and height as big-endian words, then 8 bits per channel and colour type 6, which is
    // RGBA.
    EXPECT_EQ(chunks[0].data, (Bytes{0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0}));
    // Header, final block of 5 (0, R, G, B, A), Adler-32 of those bytes.
    EXPECT_EQ(chunks[1].data, (Bytes{0x78, 0x01, 1, 5, 0, 0xFA, 0xFF, 0, 1, 2, 3, 4, 0x00, 0x19, 0x00, 0x0B}));
    EXPECT_EQ(chunks[2].type, "IEND");
    EXPECT_TRUE(chunks[2].data.empty());

    Bytes raw;
    EXPECT_EQ(read_back(path, raw), "IHDR IDAT IEND 1 1 8 6 0 0 0\n");
    EXPECT_EQ(raw, (Bytes{0, 1, 2, 3, 4}));
}

// Raw sizes around the 65535-byte limit of a stored block; a width of 0
// leaves only the filter bytes, the one way to reach exactly 65536.
TEST_F(PngWriter, SplitsTheImageIntoStoredBlocks) {
    // The raw size is height * (1 + 4 * width): 64x255 gives exactly 65535, and 300x200 gives
    // 240200, which is three full blocks and 43595. An empty image still needs one block, of
    // length 0, to carry the final flag.
    const struct {
        int width, height;
        std::vector<size_t> blocks;
    } cases[] = {
        {0, 0, {0}},
        {64, 255, {65535}},
        {0, 65536, {65535, 1}},
        {64, 256, {65535, 257}},
        {300, 200, {65535, 65535, 65535, 43595}},
    };
    // The fixed seed gives the same pixels on every run.
    std::mt19937 rng(7);
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
        Bytes pixels(size_t(c.width) * c.height * 4);
        for (uint8_t& b : pixels) b = static_cast<uint8_t>(rng());
        const fs::path path = dir_ / (name + ".png");
        // For the cases with a width of 0 the vector is empty and data() may be null, so the
        // writer must not read from it.
        write_png(path.string(), c.width, c.height, pixels.data());

        const std::vector<Chunk> chunks = chunks_of(read_file(path));
        ASSERT_EQ(chunks.size(), 3u) << name;
        const StoredBlocks blocks = stored_blocks(chunks[1].data);
        EXPECT_TRUE(blocks.well_formed) << name;
        EXPECT_EQ(blocks.lengths, c.blocks) << name;

        Bytes expected;
        // Rebuilds the expected raw data: each row is a filter byte of 0, meaning no filter,
        // followed by its pixels unchanged.
        for (int y = 0; y < c.height; ++y) {
            expected.push_back(0);
            expected.insert(expected.end(), pixels.begin() + size_t(y) * c.width * 4,
                            pixels.begin() + size_t(y + 1) * c.width * 4);
        }
        Bytes raw;
        EXPECT_EQ(read_back(path, raw),
                  "IHDR IDAT IEND " + std::to_string(c.width) + " " + std::to_string(c.height) + " 8 6 0 0 0\n")
            << name;
        // Compares inside EXPECT_TRUE so that a mismatch prints the two sizes and not a dump of
        // the bytes.
        EXPECT_TRUE(raw == expected) << name << ": inflated " << raw.size() << " bytes, expected " << expected.size();
    }
}

// The result is judged from the file system alone: the missing parent directory must not be
// created, and a directory given as the path must survive.
TEST_F(PngWriter, UnwritablePathWritesNothing) {
    const uint8_t pixel[4] = {};
    const fs::path missing = dir_ / "no_such_directory" / "image.png";
    write_png(missing.string(), 1, 1, pixel);
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_FALSE(fs::exists(missing.parent_path()));

    write_png(dir_.string(), 1, 1, pixel);  // a directory
    EXPECT_TRUE(fs::is_directory(dir_));
}

}  // namespace
