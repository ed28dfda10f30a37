// The TEV on llvmpipe against a reference written here from the combiner
// equations: random stage configurations (1 to 16 stages, every input,
// bias, scale, subtract, clamp, compare modes, konst selections, swap
// tables, alpha test), each drawn as a quad with flat vertex colours and
// single-colour textures into its own tile of the EFB, compared exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/render/draw_fixture.h"
#include "video/gx_fields.h"
#include "video/renderer/renderer.h"

namespace {

namespace df = draw_fixture;

using Color = std::array<int, 4>;  // R G B A

// The raw register words, so load() can send to the renderer exactly what reference() decodes.
// Colour and alpha have one word per stage; order and ksel have one per pair of stages. The ksel
// words also carry the four swap tables, two words to a table.
struct Config {
    unsigned stages;
    uint32_t color[16], alpha[16], order[8], ksel[8], alpha_test;
    int reg[4][4], konst[4][4];
    uint8_t tex[8][4], col0[4], col1[4];
};

// --- The reference ---------------------------------------------------------

int field(uint32_t v, unsigned lo, unsigned n) { return int(v >> lo & ((1u << n) - 1)); }

Color swap(const Color& c, const Config& k, unsigned table) {
    // The first word of a table picks the sources of red and green, the second those of blue and
    // alpha, two bits each. Low nibbles of 4 and 14 leave the colour unchanged.
    uint32_t rg = k.ksel[2 * table], ba = k.ksel[2 * table + 1];
    return {c[field(rg, 0, 2)], c[field(rg, 2, 2)], c[field(ba, 0, 2)], c[field(ba, 2, 2)]};
}

// Konst selections: fixed fractions, a konst colour, or one channel of one.
int konst_color(const Config& k, int sel, int channel) {
    static const int levels[8] = {255, 223, 191, 159, 128, 96, 64, 32};
    if (sel < 8) return levels[sel];
    if (sel < 12) return 0;
    if (sel < 16) return k.konst[sel - 12][channel];
    // The low two bits pick the register and the next two the channel: selection 22 is green of
    // konst 2.
    return k.konst[sel & 3][(sel - 16) >> 2];
}

int konst_alpha(const Config& k, int sel) {
    static const int levels[8] = {255, 223, 191, 159, 128, 96, 64, 32};
    if (sel < 8) return levels[sel];
    // Selections 12 to 15 name a whole colour, which has no meaning for a single alpha value, so
    // they give 0 here.
    if (sel < 16) return 0;
    return k.konst[sel & 3][(sel - 16) >> 2];
}

// One combiner lane: a, b, c are 8-bit, d 11-bit signed.
int lerp_lane(int a, int b, int c, int d, uint32_t v) {
    int bias = field(v, 16, 2), sub = field(v, 18, 1), scale = field(v, 20, 2);
    // Scales 1 and 2 multiply by two and four before rounding; scale 3 halves the finished sum at
    // the end.
    int shift = scale == 1 ? 1 : scale == 2 ? 2 : 0;
    int c9 = c + (c >> 7);  // 255 counts as 256
    int blend = a * (256 - c9) + b * c9;
    // Subtracting rounds an exact half the other way: with a = 2, b = 0 and c = 191 the blend is
    // 128, which gives 1 when added but 0 when subtracted.
    int term = ((blend << shift) + (sub ? 127 : 128)) >> 8;
    // The bias joins d before the shift, so the scale applies to it as well.
    int out = ((d + (bias == 1 ? 128 : bias == 2 ? -128 : 0)) << shift) + (sub ? -term : term);
    return scale == 3 ? out >> 1 : out;
}

int clamp_lane(int x, uint32_t v) {
    // Without the clamp bit the result keeps the full signed 11-bit range of the registers.
    return field(v, 19, 1) ? std::clamp(x, 0, 255) : std::clamp(x, -1024, 1023);
}

Color reference(const Config& k, bool& kept) {
    // The working copy carries results from stage to stage; the configuration itself stays as it
    // was loaded.
    Color reg[4];
    for (int i = 0; i < 4; i++) reg[i] = {k.reg[i][0], k.reg[i][1], k.reg[i][2], k.reg[i][3]};
    for (unsigned n = 0; n < k.stages; n++) {
        uint32_t cc = k.color[n], ac = k.alpha[n];
        // Two stages share a word, and the odd one's fields start at bit 12.
        uint32_t order = k.order[n / 2] >> (n & 1 ? 12 : 0);
        int map = field(order, 0, 3), enabled = field(order, 6, 1), channel = field(order, 7, 3);
        // Both stay zero when the texture is disabled or the channel is neither 0 nor 1.
        Color tex{0, 0, 0, 0}, ras{0, 0, 0, 0};
        if (enabled) tex = swap({k.tex[map][0], k.tex[map][1], k.tex[map][2], k.tex[map][3]}, k, field(ac, 2, 2));
        if (channel == 0) ras = swap({k.col0[0], k.col0[1], k.col0[2], k.col0[3]}, k, field(ac, 0, 2));
        if (channel == 1) ras = swap({k.col1[0], k.col1[1], k.col1[2], k.col1[3]}, k, field(ac, 0, 2));
        // The odd stage's selections lie ten bits higher. The low four bits of the word are
        // skipped because they belong to a swap table.
        uint32_t ks = k.ksel[n / 2] >> (n & 1 ? 10 : 0);
        int kc = field(ks, 4, 5), ka = field(ks, 9, 5);
        Color konst{konst_color(k, kc, 0), konst_color(k, kc, 1), konst_color(k, kc, 2), konst_alpha(k, ka)};
        // Inputs: colour selections 0-15, alpha selections 0-7.
        auto color_in = [&](int sel, int ch) {
            const Color* src[6] = {&reg[0], &reg[1], &reg[2], &reg[3], &tex, &ras};
            // Even selections read the colour channel, odd ones repeat the source's alpha in all
            // three: selection 9 is the texture's alpha.
            if (sel < 12) return (sel & 1) ? (*src[sel / 2])[3] : (*src[sel / 2])[ch];
            if (sel == 12) return 255;
            if (sel == 13) return 128;
            if (sel == 14) return konst[ch];
            return 0;
        };
        auto alpha_in = [&](int sel) {
            const Color* src[6] = {&reg[0], &reg[1], &reg[2], &reg[3], &tex, &ras};
            if (sel < 6) return (*src[sel])[3];
            return sel == 6 ? konst[3] : 0;
        };
        Color a, b, c, d;
        for (int ch = 0; ch < 3; ch++) {
            // Registers hold signed 11-bit values, but a, b and c take only the low eight bits, so
            // -1 enters as 255. Only d keeps its sign and range.
            a[ch] = color_in(field(cc, 12, 4), ch) & 255;
            b[ch] = color_in(field(cc, 8, 4), ch) & 255;
            c[ch] = color_in(field(cc, 4, 4), ch) & 255;
            d[ch] = color_in(field(cc, 0, 4), ch);
        }
        a[3] = alpha_in(field(ac, 13, 3)) & 255;
        b[3] = alpha_in(field(ac, 10, 3)) & 255;
        c[3] = alpha_in(field(ac, 7, 3)) & 255;
        d[3] = alpha_in(field(ac, 4, 3));
        Color out;
        for (int lane = 0; lane < 4; lane++) {
            uint32_t v = lane < 3 ? cc : ac;
            // A bias of 3 is no bias but the mark of compare mode, in which the scale field
            // changes meaning too.
            if (field(v, 16, 2) != 3) {
                out[lane] = lerp_lane(a[lane], b[lane], c[lane], d[lane], v);
            } else {
                // Compare: greater with subtract set, else equal; scale picks
                // the width: R8, GR16, BGR24 of the colour operands, or per lane.
                int scale = field(v, 20, 2);
                // Red is the lowest byte, so the highest channel in use decides a greater-than.
                // The alpha lane also compares these colour operands, unless scale is 3.
                auto packed = [&](const Color& x) {
                    return scale == 0 ? x[0] : scale == 1 ? x[0] | x[1] << 8 : x[0] | x[1] << 8 | x[2] << 16;
                };
                int lhs = scale == 3 ? a[lane] : packed(a), rhs = scale == 3 ? b[lane] : packed(b);
                bool hit = field(v, 18, 1) ? lhs > rhs : lhs == rhs;
                out[lane] = d[lane] + (hit ? c[lane] : 0);
            }
            out[lane] = clamp_lane(out[lane], v);
        }
        // The registers are written only after all four lanes are done, because a stage may read
        // the register it writes. Colour and alpha can go to different registers.
        Color& dc = reg[field(cc, 22, 2)];
        dc[0] = out[0], dc[1] = out[1], dc[2] = out[2];
        reg[field(ac, 22, 2)][3] = out[3];
    }
    // The output is register 0 whatever the last stage wrote, and it wraps instead of clamping:
    // 256 becomes 0 and -1 becomes 255.
    Color fin{reg[0][0] & 255, reg[0][1] & 255, reg[0][2] & 255, reg[0][3] & 255};
    auto compare = [&](int fn, int ref) {
        int a = fin[3];
        switch (fn) {
        case 0: return false;
        case 1: return a < ref;
        case 2: return a == ref;
        case 3: return a <= ref;
        case 4: return a > ref;
        case 5: return a != ref;
        case 6: return a >= ref;
        default: return true;
        }
    };
    bool t0 = compare(field(k.alpha_test, 16, 3), field(k.alpha_test, 0, 8));
    bool t1 = compare(field(k.alpha_test, 19, 3), field(k.alpha_test, 8, 8));
    // The two results are combined by and, or, xor or xnor. The outcome tells run() whether to
    // expect the stage result or the clear colour.
    switch (field(k.alpha_test, 22, 2)) {
    case 0: kept = t0 && t1; break;
    case 1: kept = t0 || t1; break;
    case 2: kept = t0 != t1; break;
    default: kept = t0 == t1; break;
    }
    return fin;
}

// --- Random configurations ------------------------------------------------

Config random_config(std::mt19937& rng, bool alpha_test) {
    auto bits = [&](unsigned n) { return uint32_t(rng()) & ((1u << n) - 1); };
    Config k{};
    k.stages = 1 + bits(4);
    // A third of the configurations are limited to four stages, so short chains are also well
    // covered.
    if (rng() % 3 == 0) k.stages = 1 + bits(2);
    for (unsigned n = 0; n < 16; n++) {
        // Inputs, bias, subtract, clamp, scale, destination.
        k.color[n] = bits(16) | bits(2) << 16 | bits(1) << 18 | bits(1) << 19 | bits(2) << 20 | bits(2) << 22;
        // The low four bits select the swap tables for the vertex colour and the texture.
        k.alpha[n] = bits(4) | bits(12) << 4 | bits(2) << 16 | bits(1) << 18 | bits(1) << 19 | bits(2) << 20 |
                     bits(2) << 22;
    }
    // Channels 0 and 1 are the vertex colours; the other three read as zero in the reference.
    static const unsigned channels[5] = {0, 1, 5, 6, 7};
    for (unsigned i = 0; i < 8; i++) {
        uint32_t half[2];
        for (uint32_t& h : half) h = bits(3) | bits(3) << 3 | bits(1) << 6 | channels[rng() % 5] << 7;
        k.order[i] = half[0] | half[1] << 12;
        k.ksel[i] = bits(24);
    }
    // Function 7 in both halves lets every pixel through, which switches the test off.
    k.alpha_test = alpha_test ? bits(8) | bits(8) << 8 | bits(3) << 16 | bits(3) << 19 | bits(2) << 22 : 7u << 16 | 7u << 19;
    for (int i = 0; i < 4; i++)
        for (int c = 0; c < 4; c++) {
            // Covers the whole signed 11-bit range, -1024 to 1023, so that masking and clamping
            // come into play.
            k.reg[i][c] = int(bits(11)) - 1024;
            k.konst[i][c] = int(bits(8));
        }
    for (auto& t : k.tex)
        for (uint8_t& c : t) c = uint8_t(bits(8));
    for (int c = 0; c < 4; c++) k.col0[c] = uint8_t(bits(8)), k.col1[c] = uint8_t(bits(8));
    return k;
}

void load(const Config& k) {
    df::reset();
    df::bp(kBpGenMode, (k.stages - 1) << 10);
    for (unsigned n = 0; n < 16; n++) {
        // Colour and alpha registers alternate, hence the step of two. Stages beyond the count are
        // loaded too, but the reference does not read them.
        df::bp(kBpTevColor0 + 2 * n, k.color[n]);
        df::bp(kBpTevAlpha0 + 2 * n, k.alpha[n]);
    }
    for (unsigned i = 0; i < 8; i++) {
        df::bp(kBpTevOrder0 + i, k.order[i]);
        df::bp(kBpKonstSel0 + i, k.ksel[i]);
        df::map_color(i, k.tex[i]);
    }
    df::bp(kBpAlphaTest, k.alpha_test);
    for (int i = 0; i < 4; i++)
        for (int c = 0; c < 4; c++) {
            // These values are set directly in the renderer's state, not through register writes.
            g_video.tev_reg[i][c] = k.reg[i][c];
            g_video.tev_konst[i][c] = k.konst[i][c];
        }
}

std::string describe(const Config& k) {
    std::string s = "stages " + std::to_string(k.stages);
    char part[80];
    for (unsigned n = 0; n < k.stages; n++) {
        snprintf(part, sizeof part, " [%06X %06X]", k.color[n], k.alpha[n]);
        s += part;
    }
    snprintf(part, sizeof part, " alpha test %06X", k.alpha_test);
    return s + part;
}

void run(uint32_t seed, bool alpha_test) {
    // A 640 by 528 EFB holds 20 columns and 16 rows of tiles; the loop below uses at most 200 of
    // them.
    constexpr int kTile = 32, kColumns = kEfbWidth / kTile, kTiles = kColumns * (kEfbHeight / kTile);
    // A pixel the alpha test rejects must still show this clear colour.
    const uint8_t sentinel[4] = {1, 2, 3, 4};
    std::mt19937 rng(seed);
    std::vector<Config> configs;
    df::reset();
    df::clear(sentinel);
    // All tiles are drawn before a single read-back. Tile 21 is column 1 of row 1, with its corner
    // at (32, 32).
    for (int i = 0; i < kTiles && i < 200; i++) {
        configs.push_back(random_config(rng, alpha_test));
        load(configs.back());
        int x = i % kColumns * kTile, y = i / kColumns * kTile;
        df::quad(x, y, x + kTile, y + kTile, configs.back().col0, configs.back().col1);
    }
    std::vector<uint8_t> efb = df::read_efb();
    int failures = 0;
    // Five mismatches end the comparison, which keeps the log readable when something basic
    // breaks.
    for (size_t i = 0; i < configs.size() && failures < 5; i++) {
        bool kept = true;
        Color want = reference(configs[i], kept);
        // The middle of the tile is sampled, away from the quad's edges: (48, 48) for tile 21.
        int x = int(i) % kColumns * kTile + kTile / 2, y = int(i) / kColumns * kTile + kTile / 2;
        const uint8_t* got = &efb[(size_t(y) * kEfbWidth + size_t(x)) * 4];
        Color expect = kept ? want : Color{sentinel[0], sentinel[1], sentinel[2], sentinel[3]};
        if (Color{got[0], got[1], got[2], got[3]} != expect) {
            failures++;
            ADD_FAILURE() << "configuration " << i << " (" << describe(configs[i]) << "): got " << int(got[0]) << " "
                          << int(got[1]) << " " << int(got[2]) << " " << int(got[3]) << ", want " << expect[0] << " "
                          << expect[1] << " " << expect[2] << " " << expect[3];
        }
    }
}

TEST(TevReference, RandomStagesMatchTheCombinerEquations) { run(1214, false); }

TEST(TevReference, AlphaTestAndItsLogic) { run(2026, true); }

}  // namespace
