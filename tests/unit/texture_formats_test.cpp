// Texture formats: block sizes, the texel expansions of every format, the
// block tiling (checked against this file's own tiling of random texels,
// including images that end inside a block), and the copy encoder read back
// through the decoder. Sources and outputs sit right before an inaccessible
// page, so reading or writing past their ends crashes the test.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "gx/texture_formats.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Rgba = std::array<uint8_t, 4>;

// Bytes that end exactly where an inaccessible page begins.
class Guarded {
public:
    // Maps enough whole pages for the data plus one more that allows no access, and places the
    // data against that last page. With 4096-byte pages a size of 64 maps 8192 bytes and puts the
    // data at offset 4032. Size 0 maps only the inaccessible page, so even one byte read through
    // data() faults.
    explicit Guarded(size_t size) : size_(size) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        span_ = (size + page - 1) / page * page + page;
        void* base = mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // Throwing here leaves nothing to release, since the destructor does not run for an object
        // whose constructor failed.
        if (base == MAP_FAILED) throw std::bad_alloc();
        base_ = static_cast<uint8_t*>(base);
        mprotect(base_ + span_ - page, page, PROT_NONE);
        // The end is what lines up with the page, so the start has only the alignment that the
        // size gives it. Reads before the start are not caught unless they leave the mapping.
        data_ = base_ + span_ - page - size;
    }
    Guarded(const Bytes& bytes) : Guarded(bytes.size()) { std::memcpy(data_, bytes.data(), bytes.size()); }
    // The object owns its mapping, and a copy would unmap the same pages twice.
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;
    ~Guarded() { munmap(base_, span_); }

    uint8_t* data() { return data_; }
    Bytes bytes() const { return Bytes(data_, data_ + size_); }

private:
    size_t size_, span_;
    uint8_t* base_;
    uint8_t* data_;
};

struct Shape {
    int width, height;
};

// Block size in texels. The default covers the 16-bit formats and RGBA8. A CMPR block of 8 x 8 is
// made of four 4 x 4 sub-blocks.
Shape block_of(unsigned format) {
    switch (format) {
    case 0: case 8: case 14: return {8, 8};
    case 1: case 2: case 9: return {8, 4};
    default: return {4, 4};
    }
}

// The expansions, written out per channel.
uint8_t bits5(uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
// Repeating the top bits at the bottom makes the largest input reach 255: 63 gives 252 | 3. In the
// middle, 32 gives 128 | 2 = 130.
uint8_t bits6(uint32_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }
// Multiplying by 17 repeats the nibble, so 0xA becomes 0xAA.
uint8_t bits4(uint32_t v) { return static_cast<uint8_t>(v * 17); }
// The three bits are repeated two and two thirds times: 3 gives 96 | 12 | 1 = 109.
uint8_t bits3(uint32_t v) { return static_cast<uint8_t>((v << 5) | (v << 2) | (v >> 1)); }

Rgba ia8(uint32_t v) {
    const auto i = static_cast<uint8_t>(v & 0xFF);
    return {i, i, i, static_cast<uint8_t>(v >> 8)};
}
// The red shift has no mask, so v must not exceed 16 bits.
Rgba rgb565(uint32_t v) { return {bits5(v >> 11), bits6((v >> 5) & 63), bits5(v & 31), 255}; }
// The top bit chooses between opaque with 5 bits per colour and 3 bits of alpha with 4 bits per
// colour. 0x3A5F has it clear: alpha 3 becomes 109, and the nibbles A, 5 and F become 170, 85 and
// 255.
Rgba rgb5a3(uint32_t v) {
    if (v & 0x8000) return {bits5((v >> 10) & 31), bits5((v >> 5) & 31), bits5(v & 31), 255};
    return {bits4((v >> 8) & 15), bits4((v >> 4) & 15), bits4(v & 15), bits3((v >> 12) & 7)};
}
// Entries are big-endian halfwords. Palette format 3 is read like 2, as RGB5A3.
Rgba from_palette(const Bytes& palette, unsigned palette_format, uint32_t index) {
    const uint32_t v = palette[2 * index] << 8 | palette[2 * index + 1];
    return palette_format == 0 ? ia8(v) : palette_format == 1 ? rgb565(v) : rgb5a3(v);
}

// What a texel stored as `code` decodes to, for the formats stored per texel
// (RGBA8 codes are A << 24 | R << 16 | G << 8 | B).
Rgba expand(unsigned format, uint32_t code, const Bytes& palette, unsigned palette_format) {
    switch (format) {
    case 0: return {bits4(code), bits4(code), bits4(code), bits4(code)};
    case 1: {
        const auto i = static_cast<uint8_t>(code);
        return {i, i, i, i};
    }
    case 2: return {bits4(code & 15), bits4(code & 15), bits4(code & 15), bits4(code >> 4)};
    case 3: return ia8(code);
    case 4: return rgb565(code);
    case 5: return rgb5a3(code);
    case 6:
        return {static_cast<uint8_t>(code >> 16), static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code),
                static_cast<uint8_t>(code >> 24)};
    // Only 14 bits select the entry; the top two are ignored, so 0xD234 reads entry 0x1234.
    case 10: return from_palette(palette, palette_format, code & 0x3FFF);
    default: return from_palette(palette, palette_format, code);
    }
}

// The four colours of a CMPR sub-block.
std::array<Rgba, 4> cmpr_colours(uint32_t c0, uint32_t c1) {
    // The choice between the two modes below compares the raw 16-bit values, not the expanded
    // colours.
    const Rgba a = rgb565(c0), b = rgb565(c1);
    std::array<Rgba, 4> colours{a, b, {}, {}};
    for (int ch = 0; ch < 3; ++ch) {
        if (c0 > c1) {
            // The blends weigh 5/8 and 3/8 and round down. For channels 255 and 0 that gives 1275
            // >> 3 = 159 and 765 >> 3 = 95.
            colours[2][ch] = static_cast<uint8_t>((5 * a[ch] + 3 * b[ch]) >> 3);
            colours[3][ch] = static_cast<uint8_t>((3 * a[ch] + 5 * b[ch]) >> 3);
        } else {
            // When c0 is not greater, equal colours included, both remaining entries take the
            // average. They differ only in alpha, where the last one is transparent but keeps its
            // colour.
            colours[2][ch] = colours[3][ch] = static_cast<uint8_t>((a[ch] + b[ch]) >> 1);
        }
    }
    colours[2][3] = 255;
    colours[3][3] = c0 > c1 ? 255 : 0;
    return colours;
}

// A random texture: its stored bytes and the texels it must decode to.
struct Sample {
    Bytes source;
    std::vector<Rgba> texels;  // width x height, rows top first
};

Shape padded(unsigned format, int width, int height) {
    const Shape block = block_of(format);
    // Rounds each side up to whole blocks: 13 x 7 in blocks of 8 x 4 becomes 16 x 8.
    return {(width + block.width - 1) / block.width * block.width,
            (height + block.height - 1) / block.height * block.height};
}

// Lays out texel codes (for the whole blocks, padding included, rows top
// first) block by block as the format stores them. CMPR codes are the 2-bit
// indices; its sub-blocks' colour pairs (c0 << 16 | c1) come in storage order.
Sample tiled(unsigned format, int width, int height, const std::vector<uint32_t>& codes, const Bytes& palette,
             unsigned palette_format, const std::vector<uint32_t>& cmpr_pairs = {}) {
    const Shape block = block_of(format);
    const int padded_width = padded(format, width, height).width;
    const int blocks_x = padded_width / block.width;
    const int blocks_y = padded(format, width, height).height / block.height;
    // Only the general branch below uses this. RGBA8 and CMPR have branches of their own, so the
    // 16 they get here has no effect.
    const int bits = format == 0 || format == 8 ? 4 : format == 1 || format == 2 || format == 9 ? 8 : 16;

    Sample sample;
    Bytes& out = sample.source;
    for (int by = 0; by < blocks_y; ++by)
        for (int bx = 0; bx < blocks_x; ++bx) {
            // Takes a position inside the current block and finds its code in the padded image,
            // whose rows are padded_width long rather than width.
            const auto code_at = [&](int x, int y) {
                return codes[size_t(by * block.height + y) * padded_width + bx * block.width + x];
            };
            if (format == 6) {
                // An RGBA8 block is 64 bytes in two halves: alpha and red of all 16 texels first,
                // then green and blue of the same texels in the same order.
                for (int i = 0; i < 16; ++i) {
                    const uint32_t c = code_at(i % 4, i / 4);
                    out.push_back(static_cast<uint8_t>(c >> 24));
                    out.push_back(static_cast<uint8_t>(c >> 16));
                }
                for (int i = 0; i < 16; ++i) {
                    const uint32_t c = code_at(i % 4, i / 4);
                    out.push_back(static_cast<uint8_t>(c >> 8));
                    out.push_back(static_cast<uint8_t>(c));
                }
            } else if (format == 14) {
                // Sub-blocks run top left, top right, bottom left, bottom right. Each takes 8
                // bytes: two big-endian colours, then one byte of indices per row.
                for (int s = 0; s < 4; ++s) {
                    const uint32_t pair = cmpr_pairs[(size_t(by) * blocks_x + bx) * 4 + s];
                    out.insert(out.end(), {static_cast<uint8_t>(pair >> 24), static_cast<uint8_t>(pair >> 16),
                                           static_cast<uint8_t>(pair >> 8), static_cast<uint8_t>(pair)});
                    for (int y = 0; y < 4; ++y) {
                        uint32_t row = 0;
                        // The leftmost texel ends up in the top two bits, so indices 0, 1, 2, 3
                        // make the byte 0x1B.
                        for (int x = 0; x < 4; ++x) row = row << 2 | code_at(s % 2 * 4 + x, s / 2 * 4 + y);
                        out.push_back(static_cast<uint8_t>(row));
                    }
                }
            } else {
                for (int y = 0; y < block.height; ++y)
                    for (int x = 0; x < block.width; ++x) {
                        const uint32_t c = code_at(x, y);
                        // Two texels share a byte. An even x starts it with the high nibble and
                        // the following odd x fills the low one, which works because block widths
                        // are even.
                        if (bits == 4 && x % 2 == 0) out.push_back(static_cast<uint8_t>(c << 4));
                        else if (bits == 4) out.back() |= static_cast<uint8_t>(c);
                        // 16-bit codes are stored high byte first; 8-bit codes skip this line and
                        // push only the low byte below.
                        if (bits == 16) out.push_back(static_cast<uint8_t>(c >> 8));
                        if (bits >= 8) out.push_back(static_cast<uint8_t>(c));
                    }
            }
        }

    // The expected texels cover just the visible image. Padding texels are in the source but must
    // not appear in the decoded output.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t code = codes[size_t(y) * padded_width + x];
            if (format == 14) {
                // Repeats the storage order above: four sub-blocks per block, blocks in rows. With
                // two blocks per row, texel (13, 6) is in block 1, lower right sub-block, so the
                // pair is 1 * 4 + 2 + 1 = 7.
                const size_t sub_block = (size_t(y / 8) * blocks_x + x / 8) * 4 + (y % 8) / 4 * 2 + (x % 8) / 4;
                const uint32_t pair = cmpr_pairs[sub_block];
                sample.texels.push_back(cmpr_colours(pair >> 16, pair & 0xFFFF)[code]);
            } else {
                sample.texels.push_back(expand(format, code, palette, palette_format));
            }
        }
    return sample;
}

// Random codes for every texel of the whole blocks; CMPR sub-blocks get equal
// colours now and then.
Sample random_texture(unsigned format, int width, int height, const Bytes& palette, unsigned palette_format,
                      std::mt19937& rng) {
    const Shape size = padded(format, width, height);
    // Keeps each code within the bits its format stores. A wider code would spill into the
    // neighbouring texel when packed, or index outside the four CMPR colours.
    const uint32_t mask = format == 0 || format == 8                ? 0xF
                          : format == 1 || format == 2 || format == 9 ? 0xFF
                          : format == 6                               ? 0xFFFFFFFF
                          : format == 14                              ? 3
                                                                      : 0xFFFF;
    std::vector<uint32_t> codes(size_t(size.width) * size.height);
    for (uint32_t& code : codes) code = rng() & mask;
    // One colour pair for each 4 x 4 sub-block, hence one per 16 texels of the padded size.
    std::vector<uint32_t> cmpr_pairs(format == 14 ? codes.size() / 16 : 0);
    for (uint32_t& pair : cmpr_pairs) {
        const uint32_t c0 = rng() & 0xFFFF;
        // Two independent 16-bit values are rarely equal, so about one pair in four is made equal
        // on purpose to reach the boundary between the two CMPR modes.
        pair = c0 << 16 | (rng() % 4 == 0 ? c0 : rng() & 0xFFFF);
    }
    return tiled(format, width, height, codes, palette, palette_format, cmpr_pairs);
}

Bytes random_bytes(size_t n, std::mt19937& rng) {
    Bytes bytes(n);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    return bytes;
}

// Decodes into an output that ends at a guard page; the palette too.
std::vector<Rgba> decode(unsigned format, int width, int height, const Bytes& source, const Bytes& palette,
                         unsigned palette_format) {
    Guarded in(source);
    // Formats without a palette get two zero bytes in place of an empty one. A decoder that read
    // further into it would hit the guard page.
    Guarded pal(palette.empty() ? Bytes(2) : palette);
    Guarded out(size_t(width) * height * 4);
    gxtex_decode(format, width, height, in.data(), out.data(), pal.data(), palette_format);
    std::vector<Rgba> texels(size_t(width) * height);
    // Each texel is an array of four bytes with no padding, so the output can be copied over the
    // vector in one piece.
    std::memcpy(texels.data(), out.data(), texels.size() * 4);
    return texels;
}

// The first texel that differs, as "(x, y)", or empty.
std::string first_difference(const std::vector<Rgba>& got, const std::vector<Rgba>& want, int width) {
    // Walks in row order and assumes got has at least as many texels as want. Reporting one
    // position keeps a failing large texture readable.
    for (size_t i = 0; i < want.size(); ++i)
        if (got[i] != want[i])
            return "(" + std::to_string(i % width) + ", " + std::to_string(i / width) + ")";
    return "";
}

// The formats for which gxtex_known is true.
constexpr unsigned kFormats[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 14};
// Covers a single texel, whole blocks, images that end inside a block in both directions, a narrow
// tall one and one of many blocks.
constexpr Shape kSizes[] = {{1, 1}, {4, 4}, {8, 8}, {13, 7}, {17, 9}, {5, 33}, {64, 32}};

TEST(TextureFormats, SizesPerFormat) {
    // Sizes count whole blocks: 13 x 7 in format 0 is padded to 16 x 8 texels of 4 bits, 64 bytes.
    // The unknown formats 7, 15 and 255 still get a size, equal to that of 16-bit texels in 4 x 4
    // blocks. An empty image needs 0 bytes.
    const struct {
        unsigned format;
        int width, height;
        size_t bytes;
    } cases[] = {
        {4, 640, 480, 614400}, {0, 13, 7, 64},  {1, 9, 5, 128},  {2, 8, 4, 32}, {3, 5, 4, 64},
        {6, 5, 5, 256},        {7, 8, 8, 128},  {8, 9, 9, 128},  {9, 8, 5, 64}, {10, 4, 4, 32},
        {14, 1, 1, 32},        {14, 16, 9, 128}, {15, 5, 5, 128}, {255, 4, 4, 32}, {4, 0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gxtex_size(c.format, c.width, c.height), c.bytes)
            << "format " << c.format << " " << c.width << "x" << c.height;
}

TEST(TextureFormats, KnownAndPaletteFormats) {
    for (unsigned f = 0; f < 20; ++f) {
        EXPECT_EQ(gxtex_known(f), f <= 6 || f == 8 || f == 9 || f == 10 || f == 14) << f;
        EXPECT_EQ(gxtex_is_ci(f), f >= 8 && f <= 10) << f;
    }
    // The entry count is two to the power of the index bits: 4, 8 and 14.
    EXPECT_EQ(gxtex_ci_entries(8), 16u);
    EXPECT_EQ(gxtex_ci_entries(9), 256u);
    EXPECT_EQ(gxtex_ci_entries(10), 16384u);
}

TEST(TextureFormats, DecodesKnownTexels) {
    struct Check {
        int x, y;
        Rgba rgba;
    };
    struct Case {
        const char* what;
        unsigned format, palette_format;
        Bytes source;  // the start of one block, the rest zero
        std::vector<Check> checks;
    };
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, black{0, 0, 0, 255};
    Bytes iota(64);
    // Each byte holds its own offset, so the decoded channels show where they were read. Texel (1,
    // 1) is number 5: alpha and red come from bytes 10 and 11, green and blue from 42 and 43.
    for (int i = 0; i < 64; ++i) iota[i] = static_cast<uint8_t>(i);
    const std::vector<Case> cases = {
        {"I4 high nibble first", 0, 0, {0x5A, 0, 0, 0, 0xF0},
         {{0, 0, {0x55, 0x55, 0x55, 0x55}}, {1, 0, {0xAA, 0xAA, 0xAA, 0xAA}}, {0, 1, {255, 255, 255, 255}}}},
        {"I8", 1, 0, {0x37, 0, 0, 0, 0, 0, 0, 0, 0xC8},
         {{0, 0, {0x37, 0x37, 0x37, 0x37}}, {0, 1, {0xC8, 0xC8, 0xC8, 0xC8}}}},
        {"IA4 alpha high", 2, 0, {0x3C}, {{0, 0, {0xCC, 0xCC, 0xCC, 0x33}}}},
        {"IA8 alpha first", 3, 0, {0x80, 0x40}, {{0, 0, {0x40, 0x40, 0x40, 0x80}}}},
        {"RGB565", 4, 0, {0xF8, 0x00, 0x07, 0xE0, 0x00, 0x1F, 0x84, 0x10},
         {{0, 0, red}, {1, 0, green}, {2, 0, blue}, {3, 0, {132, 130, 132, 255}}}},
        {"RGB5A3", 5, 0, {0x0F, 0xFF, 0x80, 0x00, 0x70, 0x00, 0x3A, 0x5F, 0xFC, 0x00},
         {{0, 0, {255, 255, 255, 0}}, {1, 0, black}, {2, 0, black}, {3, 0, {170, 85, 255, 109}}, {0, 1, red}}},
        {"RGBA8 AR then GB", 6, 0, iota, {{0, 0, {1, 32, 33, 0}}, {1, 1, {11, 42, 43, 10}}, {3, 3, {31, 62, 63, 30}}}},
        {"C4 RGB565 palette", 8, 1, {0x3F}, {{0, 0, red}, {1, 0, black}}},
        {"C8 IA8 palette", 9, 0, {0xA5}, {{0, 0, {255, 255, 255, 0x80}}}},
        {"C14X2 index masked, RGB5A3 palette", 10, 2, {0xD2, 0x34}, {{0, 0, {255, 255, 255, 0}}}},
        {"C14X2 palette format 3", 10, 3, {0x12, 0x34}, {{0, 0, {255, 255, 255, 0}}}},
        {"CMPR c0 > c1", 14, 0, {0xF8, 0x00, 0x00, 0x1F, 0x1B, 0xE4},
         {{0, 0, red}, {1, 0, blue}, {2, 0, {159, 0, 95, 255}}, {3, 0, {95, 0, 159, 255}}, {0, 1, {95, 0, 159, 255}}}},
        {"CMPR c0 == c1", 14, 0, {0x07, 0xE0, 0x07, 0xE0, 0x1B}, {{2, 0, green}, {3, 0, {0, 255, 0, 0}}}},
        {"CMPR c0 < c1", 14, 0, {0x00, 0x1F, 0xF8, 0x00, 0x1B},
         {{0, 0, blue}, {1, 0, red}, {2, 0, {127, 0, 127, 255}}, {3, 0, {127, 0, 127, 0}}}},
        {"CMPR sub-block order", 14, 0,
         {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x00, 0x1F, 0, 0, 0, 0, 0, 0, 0xF8, 0x00},
         {{4, 0, {255, 255, 255, 255}}, {0, 4, blue}, {7, 7, red}, {3, 3, black}}},
    };
    // Sized for 14-bit indices, so one palette serves all three indexed formats. Entries not set
    // below stay zero.
    Bytes palette(2 * 16384);
    const auto set_entry = [&](uint32_t i, uint32_t v) {
        palette[2 * i] = static_cast<uint8_t>(v >> 8);
        palette[2 * i + 1] = static_cast<uint8_t>(v);
    };
    // Entry 3 is red as RGB565, entry 0xA5 is white with alpha 0x80 as IA8, and entry 0x1234 is
    // white with alpha 0 as RGB5A3. The indexed cases above point at these entries.
    set_entry(3, 0xF800);
    set_entry(0xA5, 0x80FF);
    set_entry(0x1234, 0x0FFF);
    for (const Case& c : cases) {
        const Shape block = block_of(c.format);
        // The texture is exactly one block, and the bytes a case does not list stay zero.
        Bytes source(gxtex_size(c.format, block.width, block.height));
        std::copy(c.source.begin(), c.source.end(), source.begin());
        const std::vector<Rgba> texels = decode(c.format, block.width, block.height, source, palette, c.palette_format);
        for (const Check& check : c.checks) {
            const Rgba got = texels[size_t(check.y) * block.width + check.x];
            EXPECT_EQ(got, check.rgba) << c.what << " at (" << check.x << ", " << check.y << ")";
        }
    }
}

// Every 16-bit value of the direct formats and of the three palette
// expansions: a 256 x 256 texture holding each value once.
TEST(TextureFormats, EveryHalfwordExpands) {
    // Both sides are multiples of 4, so the image has no padding and each value is one texel.
    std::vector<uint32_t> values(65536);
    for (uint32_t v = 0; v < 65536; ++v) values[v] = v;
    Bytes palette(2 * 16384);
    for (unsigned format : {3u, 4u, 5u, 10u})
        for (unsigned palette_format = 0; palette_format < (format == 10 ? 3u : 1u); ++palette_format)
            for (uint32_t part = 0; part < (format == 10 ? 4u : 1u); ++part) {
                // C14X2: the palette holds a quarter of the values at a time.
                for (uint32_t i = 0; i < 16384; ++i) {
                    // The entry's value is part in the top two bits and i below them: part 2 with
                    // i 5 stores 0x80, 0x05. The low byte needs only i, because part does not
                    // reach it. The four parts together cover all 65536 values.
                    palette[2 * i] = static_cast<uint8_t>((part << 14 | i) >> 8);
                    palette[2 * i + 1] = static_cast<uint8_t>(i);
                }
                // For C14X2 the values serve as indices. Since the top two bits are ignored, each
                // palette entry is read four times, with different ignored bits.
                const Sample sample = tiled(format, 256, 256, values, palette, palette_format);
                const std::vector<Rgba> got = decode(format, 256, 256, sample.source, palette, palette_format);
                EXPECT_EQ(first_difference(got, sample.texels, 256), "")
                    << "format " << format << " palette format " << palette_format << " part " << part;
            }
}

TEST(TextureFormats, RandomTexturesDecodeAsTiled) {
    std::mt19937 rng(1234);
    for (unsigned format : kFormats) {
        const bool ci = gxtex_is_ci(format);
        // Palette format 3 is included to check that it decodes like 2 for each indexed format.
        // Direct formats ignore the palette and run once.
        for (unsigned palette_format = 0; palette_format < (ci ? 4u : 1u); ++palette_format) {
            // Holds exactly the entries the format can address, so an index past them runs into
            // the guard page.
            const Bytes palette = ci ? random_bytes(2 * gxtex_ci_entries(format), rng) : Bytes{};
            for (const Shape size : kSizes) {
                const Sample sample = random_texture(format, size.width, size.height, palette, palette_format, rng);
                // Stops the test on a mismatch, because decoding a source of the wrong size could
                // run into the guard page and crash instead of reporting.
                ASSERT_EQ(sample.source.size(), gxtex_size(format, size.width, size.height));
                const std::vector<Rgba> got =
                    decode(format, size.width, size.height, sample.source, palette, palette_format);
                EXPECT_EQ(first_difference(got, sample.texels, size.width), "")
                    << "format " << format << " palette format " << palette_format << " " << size.width << "x"
                    << size.height;
            }
        }
    }
}

// Copies encode into memory what the decoder reads back unchanged, for
// texels the format holds exactly; texels past the image are encoded as zero.
TEST(TextureFormats, CopyEncodingReadsBack) {
    std::mt19937 rng(99);
    for (unsigned format = 0; format <= 6; ++format)
        for (const Shape size : kSizes) {
            // Random texels of the format; RGB5A3 with 3-bit alpha 7 is only
            // reached through its opaque form, which the encoder prefers.
            const uint32_t mask = format == 0 ? 0xF : format <= 2 ? 0xFF : format == 6 ? ~0u : 0xFFFF;
            std::vector<Rgba> image;
            for (int i = 0; i < size.width * size.height; ++i) {
                uint32_t code = rng() & mask;
                // Codes 0x7000 to 0x7FFF expand to alpha 255 with 4-bit colours, and the opaque
                // form cannot hold most of those: nibble 5 is 85, while 5-bit values give 82 or
                // 90. Flipping this bit turns alpha 7 into 6, which stays in the translucent form.
                if (format == 5 && (code & 0xF000) == 0x7000) code ^= 0x1000;
                // The empty palette is fine here, since formats 0 to 6 never look at it.
                image.push_back(expand(format, code, {}, 0));
            }
            const size_t bytes = gxtex_size(format, size.width, size.height);
            // The guard page follows the last whole block, so an encoder that writes beyond the
            // padded size crashes.
            Guarded encoded(bytes);
            ASSERT_TRUE(gxtex_encode(format, size.width, size.height, image[0].data(), encoded.data()));
            const std::vector<Rgba> got = decode(format, size.width, size.height, encoded.bytes(), {}, 0);
            EXPECT_EQ(first_difference(got, image, size.width), "") << "format " << format << " " << size.width << "x"
                                                                     << size.height;

            // The same picture inside zero texels up to whole blocks encodes to the same bytes.
            const Shape whole_size = padded(format, size.width, size.height);
            // Rgba{} is four zero bytes, so everything outside the copied image is a zero texel.
            std::vector<Rgba> framed(size_t(whole_size.width) * whole_size.height, Rgba{});
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x)
                    framed[size_t(y) * whole_size.width + x] = image[size_t(y) * size.width + x];
            // The byte count of the smaller image fits the framed one too, because gxtex_size
            // already rounds up to whole blocks.
            Bytes whole(bytes);
            ASSERT_TRUE(gxtex_encode(format, whole_size.width, whole_size.height, framed[0].data(), whole.data()));
            EXPECT_EQ(encoded.bytes(), whole) << "format " << format << " " << size.width << "x" << size.height;
        }
}

TEST(TextureFormats, CopyEncodingOfRgba8PairsAlphaRedThenGreenBlue) {
    // 8 x 4 texels are two RGBA8 blocks, 128 bytes. Full channels must leave no byte of either
    // block untouched.
    const std::vector<Rgba> white(32, Rgba{255, 255, 255, 255});
    Bytes out(gxtex_size(6, 8, 4));
    ASSERT_TRUE(gxtex_encode(6, 8, 4, white[0].data(), out.data()));
    EXPECT_EQ(out, Bytes(128, 0xFF));

    // All texels are alike but the four channels differ, so a swapped channel or half shows at
    // once.
    const std::vector<Rgba> texels(16, Rgba{1, 2, 3, 4});
    out.assign(64, 0);
    ASSERT_TRUE(gxtex_encode(6, 4, 4, texels[0].data(), out.data()));
    // Texel i has alpha and red at 2i and 2i + 1, and green and blue 32 bytes further on.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(out[2 * i], 4);
        EXPECT_EQ(out[2 * i + 1], 1);
        EXPECT_EQ(out[32 + 2 * i], 2);
        EXPECT_EQ(out[33 + 2 * i], 3);
    }
}

TEST(TextureFormats, CopyEncodingRefusesOtherFormats) {
    const Rgba texel{};
    uint8_t out[64] = {};
    // One unknown, one indexed and one compressed format.
    for (unsigned format : {7u, 8u, 14u}) EXPECT_FALSE(gxtex_encode(format, 1, 1, texel.data(), out)) << format;
}

}  // namespace
