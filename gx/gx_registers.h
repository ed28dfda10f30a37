// The graphics processor's vocabulary: command bytes, the CP, BP and XF
// register files the command stream loads (register numbers and addresses,
// the bit fields inside them and what they mean), and the CPU-side CP, PE
// and FIFO registers. The front end, the renderer and the shader generator
// all read fields through these tables, so each layout is written once.
#pragma once

#include <cstdint>

// A bit field of a 32-bit register value: `width` bits from bit `shift`.
struct GxField {
    uint8_t shift;
    uint8_t width;

    constexpr uint32_t mask() const { return width >= 32 ? ~0u : ((1u << width) - 1) << shift; }
    // The field's value, unsigned.
    constexpr uint32_t of(uint32_t value) const { return (value & mask()) >> shift; }
    // The field's value as a two's-complement number of `width` bits.
    constexpr int32_t signed_of(uint32_t value) const {
        const uint32_t v = of(value), sign = 1u << (width - 1);
        return static_cast<int32_t>(v ^ sign) - static_cast<int32_t>(sign);
    }
    // `value` with the field set to `field` (extra bits dropped).
    constexpr uint32_t with(uint32_t value, uint32_t field) const { return (value & ~mask()) | ((field << shift) & mask()); }
    // The field `n` places further on, for registers that pack a run of
    // equal fields (the n-th of them is n x stride bits higher).
    constexpr GxField next(unsigned n, unsigned stride) const { return {uint8_t(shift + n * stride), width}; }
};

// ---------------------------------------------------------------------------
// Command stream (first byte of each command)
// ---------------------------------------------------------------------------
namespace gxcmd {
constexpr uint8_t kNop = 0x00;
constexpr uint8_t kLoadCp = 0x08;          // u8 register, u32 value
constexpr uint8_t kLoadXf = 0x10;          // u16 count - 1 (low 4 bits count), u16 address, words
constexpr uint8_t kLoadIndexedA = 0x20;    // indexed XF loads A-D: arrays 12-15
constexpr uint8_t kLoadIndexedB = 0x28;
constexpr uint8_t kLoadIndexedC = 0x30;
constexpr uint8_t kLoadIndexedD = 0x38;
constexpr uint8_t kCallDisplayList = 0x40; // u32 address, u32 size
constexpr uint8_t kInvalidateVertexCache = 0x48;
constexpr uint8_t kUnknownNop44 = 0x44;    // accepted and ignored
constexpr uint8_t kLoadBp = 0x61;          // u8 register, u24 value
constexpr uint8_t kDrawFirst = 0x80;       // 0x80-0xBF: primitive | vertex format, u16 count
constexpr uint8_t kDrawLast = 0xBF;
constexpr uint8_t kPrimitiveMask = 0xB8;   // draw byte & mask: the primitive
constexpr uint8_t kFormatMask = 0x07;      // draw byte & mask: the vertex format

// Primitives.
constexpr uint8_t kQuads = 0x80;
constexpr uint8_t kQuads2 = 0x88;
constexpr uint8_t kTriangles = 0x90;
constexpr uint8_t kTriangleStrip = 0x98;
constexpr uint8_t kTriangleFan = 0xA0;
constexpr uint8_t kLines = 0xA8;
constexpr uint8_t kLineStrip = 0xB0;
constexpr uint8_t kPoints = 0xB8;

// XF load: byte 2's low bits are the word count - 1.
constexpr GxField kXfLoadCount{0, 4};

// Indexed XF load: index u16 at bytes 1-2; byte 3 high nibble count - 1,
// low nibble with byte 4 the XF address.
constexpr unsigned kIndexedFirstArray = 12;
constexpr GxField kIndexedAddress{0, 12};  // of the 16-bit word at bytes 3-4
constexpr GxField kIndexedCount{12, 4};    // count - 1
}  // namespace gxcmd

// ---------------------------------------------------------------------------
// CP register file (loaded by kLoadCp), by register number
// ---------------------------------------------------------------------------
namespace cp {
constexpr unsigned kRegisters = 256;

// | 0x30 | matrix index A | default matrices: position/normal, texture 0-3 |
// | 0x40 | matrix index B | default matrices: texture 4-7                  |
constexpr uint8_t kMatrixIndexA = 0x30;
constexpr uint8_t kMatrixIndexB = 0x40;
constexpr GxField kPositionMatrix{0, 6};         // in A
constexpr GxField kTexMatrixA{6, 6};             // texture 0 in A; texture k at next(k, 6)
constexpr GxField kTexMatrixB{0, 6};             // texture 4 in B; texture 4 + k at next(k, 6)

// | 0x50 | vertex descriptor low  | matrix indices present, position, normal, colours |
// | 0x60 | vertex descriptor high | texture coordinates 0-7                           |
constexpr uint8_t kVcdLow = 0x50;
constexpr uint8_t kVcdHigh = 0x60;
constexpr GxField kMatrixIndicesPresent{0, 9};   // bit 0 position/normal, bits 1-8 texture 0-7
constexpr GxField kPositionMode{9, 2};
constexpr GxField kNormalMode{11, 2};
constexpr GxField kColor0Mode{13, 2};            // colour 1 at next(1, 2)
constexpr GxField kTexCoordMode{0, 2};           // coordinate k at next(k, 2), in the high word
// Attribute modes.
constexpr uint32_t kAbsent = 0, kDirect = 1, kIndex8 = 2, kIndex16 = 3;

// | 0x70 + n | vertex attribute table A of format n |
// | 0x80 + n | group B                              |
// | 0x90 + n | group C                              |
constexpr uint8_t vat_a(unsigned format) { return uint8_t(0x70 + format); }
constexpr uint8_t vat_b(unsigned format) { return uint8_t(0x80 + format); }
constexpr uint8_t vat_c(unsigned format) { return uint8_t(0x90 + format); }
// Group A.
constexpr GxField kPositionCount{0, 1};          // 0: two elements, 1: three
constexpr GxField kPositionType{1, 3};           // component types below
constexpr GxField kPositionShift{4, 5};          // scale 1 / 2^shift
constexpr GxField kNormalNbt{9, 1};              // binormal and tangent follow the normal
constexpr GxField kNormalType{10, 3};
constexpr GxField kColor0Format{14, 3};          // colour formats below
constexpr GxField kColor1Format{18, 3};
constexpr GxField kNormalThreeIndices{31, 1};
// Where texture coordinate k's count (1 + bit), type and shift lie: the
// group (0 A, 1 B, 2 C) and the field.
struct TexCoordLayout {
    uint8_t count_group; GxField count;
    uint8_t type_group; GxField type;
    uint8_t shift_group; GxField shift;
};
constexpr TexCoordLayout kTexCoordLayout[8] = {
    {0, {21, 1}, 0, {22, 3}, 0, {25, 5}}, {1, {0, 1}, 1, {1, 3}, 1, {4, 5}},
    {1, {9, 1}, 1, {10, 3}, 1, {13, 5}},  {1, {18, 1}, 1, {19, 3}, 1, {22, 5}},
    {1, {27, 1}, 1, {28, 3}, 2, {0, 5}},  {2, {5, 1}, 2, {6, 3}, 2, {9, 5}},
    {2, {14, 1}, 2, {15, 3}, 2, {18, 5}}, {2, {23, 1}, 2, {24, 3}, 2, {27, 5}},
};
// Component types.
constexpr uint32_t kU8 = 0, kS8 = 1, kU16 = 2, kS16 = 3, kF32 = 4;
// Colour formats.
constexpr uint32_t kRgb565 = 0, kRgb888 = 1, kRgb888x = 2, kRgba4444 = 3, kRgba6666 = 4, kRgba8888 = 5;

// | 0xA0 + i | array i base (physical) | 0 position, 1 normal, 2-3 colours, 4-11 texture coordinates, 12-15 XF loads |
// | 0xB0 + i | array i stride          |                                                                              |
constexpr unsigned kArrays = 16;
constexpr uint8_t array_base(unsigned array) { return uint8_t(0xA0 + array); }
constexpr uint8_t array_stride(unsigned array) { return uint8_t(0xB0 + array); }
constexpr unsigned kArrayPosition = 0, kArrayNormal = 1, kArrayColor0 = 2, kArrayTexCoord0 = 4;
}  // namespace cp

// ---------------------------------------------------------------------------
// BP register file (loaded by kLoadBp): 24-bit values, by register number
// ---------------------------------------------------------------------------
namespace bp {
constexpr unsigned kRegisters = 256;
constexpr uint32_t kValueMask = 0xFFFFFF;

// | 0x00 | generation mode | texture coordinates, TEV stages, culling, indirect stages |
constexpr uint8_t kGenMode = 0x00;
constexpr GxField kTexCoordCount{0, 4};
constexpr GxField kColorChannelCount{4, 3};
constexpr GxField kTevStagesMinus1{10, 4};
constexpr GxField kCullMode{14, 2};              // 0 none, 1 back, 2 front, 3 all
constexpr GxField kIndirectStageCount{16, 3};
constexpr uint32_t kCullNone = 0, kCullBack = 1, kCullFront = 2, kCullAll = 3;
// The generation-mode bits that shape the shaders.
constexpr uint32_t kGenModeShaderBits = 0x73C0F;

// | 0x06 + 3m .. 0x08 + 3m | indirect matrix m (0-2): A, B, C |
constexpr uint8_t ind_matrix_a(unsigned m) { return uint8_t(0x06 + 3 * m); }
constexpr uint8_t ind_matrix_b(unsigned m) { return uint8_t(0x07 + 3 * m); }
constexpr uint8_t ind_matrix_c(unsigned m) { return uint8_t(0x08 + 3 * m); }
constexpr GxField kIndMatrixRow0{0, 11};         // signed
constexpr GxField kIndMatrixRow1{11, 11};        // signed
constexpr GxField kIndMatrixScale{22, 2};        // A: bits 0-1, B: 2-3, C: 4-5 of the shift

// | 0x10 + n | indirect command of TEV stage n |
constexpr uint8_t ind_command(unsigned stage) { return uint8_t(0x10 + stage); }
constexpr GxField kIndStage{0, 2};
constexpr GxField kIndFormat{2, 2};              // 0 8-bit, 1 5-bit, 2 4-bit, 3 3-bit
constexpr GxField kIndBiasS{4, 1};               // t at bit 5, u at bit 6
constexpr GxField kIndBiasT{5, 1};
constexpr GxField kIndBiasU{6, 1};
constexpr GxField kIndAlphaBump{7, 2};           // 0 off, 1-3 from s, t, u
constexpr GxField kIndMatrix{9, 2};              // 0 none, 1-3 matrix 0-2
constexpr GxField kIndMatrixKind{11, 2};         // 0 static, 1 s dynamic, 2 t dynamic
constexpr GxField kIndWrapS{13, 3};              // 0 off, 1-5 256..16, 6-7 zero
constexpr GxField kIndWrapT{16, 3};
constexpr GxField kIndAddPrevious{20, 1};

// | 0x20 | scissor top-left     | y, x |
// | 0x21 | scissor bottom-right | y, x |
constexpr uint8_t kScissorTopLeft = 0x20;
constexpr uint8_t kScissorBottomRight = 0x21;
constexpr GxField kScissorY{0, 11};
constexpr GxField kScissorX{12, 11};

// | 0x25, 0x26 | indirect coordinate scales of indirect stages 0-1, 2-3 |
constexpr uint8_t ind_scale(unsigned stage) { return uint8_t(0x25 + stage / 2); }
constexpr GxField ind_scale_s(unsigned stage) { return {uint8_t(8 * (stage & 1)), 4}; }
constexpr GxField ind_scale_t(unsigned stage) { return {uint8_t(8 * (stage & 1) + 4), 4}; }

// | 0x27 | indirect orders | per indirect stage j: map at 6j, coordinate at 6j + 3 |
constexpr uint8_t kIndOrder = 0x27;
constexpr GxField ind_order_map(unsigned stage) { return {uint8_t(6 * stage), 3}; }
constexpr GxField ind_order_coord(unsigned stage) { return {uint8_t(6 * stage + 3), 3}; }

// | 0x28 + n/2 | TEV order of stages n, n + 1 | odd stages 12 bits higher |
constexpr uint8_t tev_order(unsigned stage) { return uint8_t(0x28 + stage / 2); }
constexpr GxField tev_order_map(unsigned stage) { return {uint8_t(12 * (stage & 1)), 3}; }
constexpr GxField tev_order_coord(unsigned stage) { return {uint8_t(12 * (stage & 1) + 3), 3}; }
constexpr GxField tev_order_enable(unsigned stage) { return {uint8_t(12 * (stage & 1) + 6), 1}; }
constexpr GxField tev_order_channel(unsigned stage) { return {uint8_t(12 * (stage & 1) + 7), 3}; }
// Rasterised colour channels of a TEV order.
constexpr uint32_t kChannelColor0 = 0, kChannelColor1 = 1, kChannelAlphaBump = 5, kChannelAlphaBumpN = 6;

// | 0x30 + 2i | texture coordinate i scale s | size - 1 in bits 0-15 |
// | 0x31 + 2i | scale t                       |                       |
constexpr uint8_t tex_coord_scale_s(unsigned coord) { return uint8_t(0x30 + 2 * coord); }
constexpr uint8_t tex_coord_scale_t(unsigned coord) { return uint8_t(0x31 + 2 * coord); }
constexpr GxField kTexCoordScale{0, 16};

// | 0x40 | depth mode | enable, function, update |
constexpr uint8_t kZMode = 0x40;
constexpr GxField kZEnable{0, 1};
constexpr GxField kZFunction{1, 3};              // never, less, equal, less-equal, greater, not-equal, greater-equal, always
constexpr GxField kZUpdate{4, 1};

// | 0x41 | blend mode |
constexpr uint8_t kBlendMode = 0x41;
constexpr GxField kBlendEnable{0, 1};
constexpr GxField kLogicEnable{1, 1};
constexpr GxField kDither{2, 1};
constexpr GxField kColorUpdate{3, 1};
constexpr GxField kAlphaUpdate{4, 1};
constexpr GxField kBlendDstFactor{5, 3};
constexpr GxField kBlendSrcFactor{8, 3};
constexpr GxField kBlendSubtract{11, 1};
constexpr GxField kLogicOp{12, 4};

// | 0x42 | constant alpha | value, destination-alpha enable |
constexpr uint8_t kConstantAlpha = 0x42;
constexpr GxField kConstantAlphaValue{0, 8};
constexpr GxField kConstantAlphaEnable{8, 1};

// | 0x43 | pixel engine control | EFB pixel format |
constexpr uint8_t kPeControl = 0x43;
constexpr GxField kPixelFormat{0, 3};
constexpr GxField kZFormat{3, 3};
constexpr GxField kZCompareEarly{6, 1};
constexpr uint32_t kPixelRgba6Z24 = 1;           // the only format with alpha
constexpr uint32_t kPixelZ24 = 3;                // copies of it read depth

// | 0x45 | draw done            |
// | 0x47 | token                | 16-bit token |
// | 0x48 | token with interrupt | 16-bit token |
constexpr uint8_t kDrawDone = 0x45;
constexpr uint8_t kToken = 0x47;
constexpr uint8_t kTokenInterrupt = 0x48;
constexpr GxField kTokenValue{0, 16};

// | 0x49 | EFB copy source top-left | x, y          |
// | 0x4A | EFB copy source size     | width - 1, height - 1 |
// | 0x4B | EFB copy destination     | physical address >> 5 |
constexpr uint8_t kCopySource = 0x49;
constexpr uint8_t kCopySize = 0x4A;
constexpr uint8_t kCopyDestination = 0x4B;
constexpr GxField kCopyX{0, 10};
constexpr GxField kCopyY{10, 10};
constexpr GxField kCopyWidthMinus1{0, 10};
constexpr GxField kCopyHeightMinus1{10, 10};
constexpr GxField kCopyAddress{0, 24};           // << 5: the physical address

// | 0x4F | clear colour A, R | R bits 0-7, A bits 8-15 |
// | 0x50 | clear colour G, B | B bits 0-7, G bits 8-15 |
// | 0x51 | clear depth       | 24 bits                 |
constexpr uint8_t kClearAr = 0x4F;
constexpr uint8_t kClearGb = 0x50;
constexpr uint8_t kClearZ = 0x51;
constexpr GxField kClearLow{0, 8};               // R in 0x4F, B in 0x50
constexpr GxField kClearHigh{8, 8};              // A in 0x4F, G in 0x50
constexpr GxField kClearDepth{0, 24};

// | 0x52 | copy execute |
constexpr uint8_t kCopyExecute = 0x52;
constexpr GxField kCopyFormatHigh{3, 1};         // bit 3 of the copy format
constexpr GxField kCopyFormatLow{4, 3};          // bits 0-2 of the copy format
constexpr GxField kCopyHalfSize{9, 1};
constexpr GxField kCopyClear{11, 1};
constexpr GxField kCopyToXfb{14, 1};
constexpr GxField kCopyIntensity{15, 1};
// The copy's 4-bit format field.
constexpr uint32_t copy_format(uint32_t execute) {
    return kCopyFormatHigh.of(execute) << 3 | kCopyFormatLow.of(execute);
}

// | 0x59 | scissor offset | x, y: signed, in units of 2 pixels |
constexpr uint8_t kScissorOffset = 0x59;
constexpr GxField kScissorOffsetX{0, 10};
constexpr GxField kScissorOffsetY{10, 10};

// | 0x63 | TMEM preload (not modelled)            |
// | 0x64 | TLUT load source | physical address >> 5 |
// | 0x65 | TLUT load        | TMEM offset >> 9, count of 32-byte lines |
// | 0x66 | texture cache invalidation             |
constexpr uint8_t kTmemPreload = 0x63;
constexpr uint8_t kTlutSource = 0x64;
constexpr uint8_t kTlutLoad = 0x65;
constexpr uint8_t kTexInvalidate = 0x66;
constexpr GxField kTlutSourceAddress{0, 24};     // << 5: the physical address
constexpr GxField kTlutLoadTmem{0, 10};
constexpr GxField kTlutLoadLines{10, 11};

// Texture map m's registers: 0x80-0x9B for maps 0-3 and 0xA0-0xBB for
// maps 4-7; map_register(kTexMode0, m).
constexpr uint8_t kTexMode0 = 0x80;
constexpr uint8_t kTexMode1 = 0x84;
constexpr uint8_t kTexImage0 = 0x88;
constexpr uint8_t kTexImage1 = 0x8C;
constexpr uint8_t kTexImage2 = 0x90;
constexpr uint8_t kTexImage3 = 0x94;
constexpr uint8_t kTexTlut = 0x98;
constexpr uint8_t map_register(uint8_t first, unsigned map) { return uint8_t(first + (map & 3) + (map >= 4 ? 0x20 : 0)); }
// The texture map a register belongs to, or -1.
constexpr int map_of_register(uint8_t reg) {
    const unsigned r = reg & 0xDF;
    return r >= 0x80 && r <= 0x9B ? int((reg & 3) + (reg >= 0xA0 ? 4 : 0)) : -1;
}
// Mode 0.
constexpr GxField kWrapS{0, 2};                  // clamp, repeat, mirror
constexpr GxField kWrapT{2, 2};
constexpr GxField kMagLinear{4, 1};
constexpr GxField kMinFilter{5, 3};              // near, near-mip-near, near-mip-lin, -, lin, lin-mip-near, lin-mip-lin
constexpr GxField kMipmapping{5, 2};             // non-zero: a mipmapping minification filter
constexpr GxField kLodBias{9, 8};                // signed, / 32
// Mode 1.
constexpr GxField kMinLod{0, 8};                 // / 16
constexpr GxField kMaxLod{8, 8};                 // / 16
// Image 0.
constexpr GxField kWidthMinus1{0, 10};
constexpr GxField kHeightMinus1{10, 10};
constexpr GxField kTexFormat{20, 4};
// Image 1.
constexpr GxField kPreloaded{21, 1};
// Image 3.
constexpr GxField kTexAddress{0, 24};            // << 5: the physical address
// TLUT.
constexpr GxField kTlutTmem{0, 10};              // TMEM offset >> 9
constexpr GxField kTlutFormat{10, 2};            // 0 IA8, 1 RGB565, 2 RGB5A3

// | 0xC0 + 2n | TEV colour combiner of stage n |
// | 0xC1 + 2n | TEV alpha combiner             |
constexpr uint8_t tev_color_env(unsigned stage) { return uint8_t(0xC0 + 2 * stage); }
constexpr uint8_t tev_alpha_env(unsigned stage) { return uint8_t(0xC1 + 2 * stage); }
constexpr GxField kColorD{0, 4};                 // colour inputs: prev.rgb, prev.aaa, c0.rgb ... 0
constexpr GxField kColorC{4, 4};
constexpr GxField kColorB{8, 4};
constexpr GxField kColorA{12, 4};
constexpr GxField kRasSwap{0, 2};                // alpha combiner only: swap tables
constexpr GxField kTexSwap{2, 2};
constexpr GxField kAlphaD{4, 3};                 // alpha inputs: prev.a, c0.a ... konst.a, 0
constexpr GxField kAlphaC{7, 3};
constexpr GxField kAlphaB{10, 3};
constexpr GxField kAlphaA{13, 3};
constexpr GxField kCombinerBias{16, 2};          // 0 none, 1 +128, 2 -128, 3 compare
constexpr GxField kCombinerSubtract{18, 1};
constexpr GxField kCombinerClamp{19, 1};
constexpr GxField kCombinerScale{20, 2};         // 0 x1, 1 x2, 2 x4, 3 /2
constexpr GxField kCombinerDest{22, 2};          // prev, c0, c1, c2
constexpr uint32_t kBiasCompare = 3;

// | 0xE0 + 2k | TEV register k: R, A (konst k when bit 23) |
// | 0xE1 + 2k | TEV register k: B, G                     |
constexpr uint8_t kTevColorFirst = 0xE0;
constexpr uint8_t kTevColorLast = 0xE7;
constexpr GxField kTevLow{0, 11};                // signed: R (even), B (odd)
constexpr GxField kTevHigh{12, 11};              // signed: A (even), G (odd)
constexpr GxField kTevKonst{23, 1};

// | 0xE8 | fog range       | centre, adjustment enable |
// | 0xE9-0xED | fog range coefficients | two 12-bit each |
// | 0xEE | fog A | << 12 read as a float |
// | 0xEF | fog B magnitude | 24 bits |
// | 0xF0 | fog B shift     | 5 bits  |
// | 0xF1 | fog C and type  | << 12 read as a float; type, orthographic |
// | 0xF2 | fog colour      | 0xRRGGBB |
constexpr uint8_t kFogRange = 0xE8;
constexpr uint8_t kFogRangeK0 = 0xE9;            // 0xE9-0xED
constexpr uint8_t kFogA = 0xEE;
constexpr uint8_t kFogBMagnitude = 0xEF;
constexpr uint8_t kFogBShift = 0xF0;
constexpr uint8_t kFogC = 0xF1;
constexpr uint8_t kFogColor = 0xF2;
constexpr GxField kFogRangeCentre{0, 10};
constexpr GxField kFogRangeEnable{10, 1};
constexpr GxField kFogRangeKLow{0, 12};
constexpr GxField kFogRangeKHigh{12, 12};
constexpr GxField kFogBShiftValue{0, 5};
constexpr GxField kFogOrthographic{20, 1};
constexpr GxField kFogType{21, 3};               // 0 off
constexpr GxField kFogColorValue{0, 24};

// | 0xF3 | alpha test | references, functions, logic |
constexpr uint8_t kAlphaTest = 0xF3;
constexpr GxField kAlphaRef0{0, 8};
constexpr GxField kAlphaRef1{8, 8};
constexpr GxField kAlphaFunc0{16, 3};            // never, less, equal, less-equal, greater, not-equal, greater-equal, always
constexpr GxField kAlphaFunc1{19, 3};
constexpr GxField kAlphaLogic{22, 2};            // and, or, xor, xnor
constexpr uint32_t kAlphaTestShaderBits = 0xFFFF0000;  // the references are uniforms

// | 0xF4 | Z texture | operation |
constexpr uint8_t kZTexture = 0xF4;
constexpr GxField kZTextureOp{2, 2};

// | 0xF6 + 2k | konst selections of stages 4k, 4k + 1; swap table k: red, green  |
// | 0xF7 + 2k | konst selections of stages 4k + 2, 4k + 3; swap table k: blue, alpha |
// Stage n's selections: register 0xF6 + n/2, odd stages 10 bits higher.
constexpr uint8_t kKonstFirst = 0xF6;
constexpr uint8_t kKonstLast = 0xFD;
constexpr uint8_t konst_selection(unsigned stage) { return uint8_t(0xF6 + stage / 2); }
constexpr GxField konst_color(unsigned stage) { return {uint8_t(10 * (stage & 1) + 4), 5}; }
constexpr GxField konst_alpha(unsigned stage) { return {uint8_t(10 * (stage & 1) + 9), 5}; }
constexpr uint8_t swap_table_rg(unsigned table) { return uint8_t(0xF6 + 2 * table); }
constexpr uint8_t swap_table_ba(unsigned table) { return uint8_t(0xF7 + 2 * table); }
constexpr GxField kSwapFirst{0, 2};              // red (rg register), blue (ba register)
constexpr GxField kSwapSecond{2, 2};             // green, alpha

// | 0xFE | write mask of the next BP load |
constexpr uint8_t kMask = 0xFE;

// Readers of the generation mode.
inline unsigned tev_stages(const uint32_t* bp) { return kTevStagesMinus1.of(bp[kGenMode]) + 1; }
inline unsigned indirect_stages(const uint32_t* bp) { return kIndirectStageCount.of(bp[kGenMode]); }
inline unsigned tex_coords(const uint32_t* bp) { return kTexCoordCount.of(bp[kGenMode]); }
}  // namespace bp

// ---------------------------------------------------------------------------
// XF memory and registers (loaded by kLoadXf), by XF address
// ---------------------------------------------------------------------------
namespace xf {
constexpr uint32_t kWords = 0x1058;              // 0x0000-0x1057

// | 0x0000 | position and texture matrices | 4 words a row, 3 rows a matrix |
// | 0x0400 | normal matrices               | 3 words a row, 3 rows          |
// | 0x0500 | post-transform matrices       | 4 words a row, 3 rows          |
// | 0x0600 | lights                        | 16 words each                  |
constexpr uint32_t kMatrices = 0x0000;
constexpr uint32_t kNormalMatrices = 0x0400;
constexpr uint32_t kPostMatrices = 0x0500;
constexpr uint32_t kLights = 0x0600;
constexpr uint32_t light(unsigned i) { return kLights + 16 * i; }
// Word offsets inside a light.
constexpr uint32_t kLightColor = 3, kLightCosAtten = 4, kLightDistAtten = 7, kLightPosition = 10, kLightDirection = 13;

// | 0x1009 | colour channel count              | & 3   |
// | 0x100A + i | ambient colour of channel i   | RGBA  |
// | 0x100C + i | material colour of channel i  | RGBA  |
// | 0x100E + i | colour control of channel i   |       |
// | 0x1010 + i | alpha control of channel i    |       |
// | 0x1012 | dual texture transform            | bit 0 |
constexpr uint32_t kColorChannels = 0x1009;
constexpr GxField kColorChannelCount{0, 2};
constexpr uint32_t ambient(unsigned channel) { return 0x100A + channel; }
constexpr uint32_t material(unsigned channel) { return 0x100C + channel; }
constexpr uint32_t color_control(unsigned channel) { return 0x100E + channel; }
constexpr uint32_t alpha_control(unsigned channel) { return 0x1010 + channel; }
constexpr GxField kMaterialFromVertex{0, 1};
constexpr GxField kLightingEnable{1, 1};
constexpr GxField kLights0To3{2, 4};
constexpr GxField kAmbientFromVertex{6, 1};
constexpr GxField kDiffuseFunction{7, 2};        // 0 none, 1 signed, 2 clamped
constexpr GxField kAttenuationFunction{9, 2};    // 1 specular, 3 spot, else none
constexpr GxField kLights4To7{11, 4};
constexpr uint32_t kDualTexTransform = 0x1012;
constexpr GxField kDualTexTransformEnable{0, 1};

// | 0x101A-0x101F | viewport: width, height, z range, x origin, y origin, far z (floats) |
constexpr uint32_t kViewportWidth = 0x101A;      // half width, negative mirrors x
constexpr uint32_t kViewportHeight = 0x101B;     // half height, negative mirrors y
constexpr uint32_t kViewportZRange = 0x101C;
constexpr uint32_t kViewportX = 0x101D;
constexpr uint32_t kViewportY = 0x101E;
constexpr uint32_t kViewportFarZ = 0x101F;

// | 0x1020-0x1025 | projection parameters (floats)          |
// | 0x1026        | projection type: 0 perspective, else orthographic |
constexpr uint32_t kProjection = 0x1020;
constexpr uint32_t kProjectionType = 0x1026;

// | 0x103F     | texture coordinate generator count | & 0xF |
// | 0x1040 + i | generator i                        |       |
// | 0x1050 + i | post-transform of generator i      | matrix, normalise |
constexpr uint32_t kTexGenCount = 0x103F;
constexpr GxField kTexGenCountValue{0, 4};
constexpr uint32_t tex_gen(unsigned i) { return 0x1040 + i; }
constexpr uint32_t post_tex_gen(unsigned i) { return 0x1050 + i; }
constexpr GxField kTexGenThreeRows{1, 1};
constexpr GxField kTexGenThreeInputs{2, 1};
constexpr GxField kTexGenType{4, 3};             // 0 matrix, 1 emboss, 2 colour 0, 3+ colour 1
constexpr GxField kTexGenSource{7, 5};           // 0 position, 1 normal, 3 tangent, 4 binormal, 5-12 coordinates 0-7
constexpr GxField kTexGenEmbossSource{12, 3};
constexpr GxField kTexGenEmbossLight{15, 3};
constexpr GxField kPostMatrix{0, 6};
constexpr GxField kPostNormalize{8, 1};
}  // namespace xf

// ---------------------------------------------------------------------------
// CPU-side registers: the command processor block (16-bit registers by byte
// offset), the pixel engine's interrupt and token registers, the processor
// interface's FIFO registers.
// ---------------------------------------------------------------------------
namespace cpreg {
constexpr uint32_t kStatus = 0x00;               // computed on read
constexpr uint32_t kControl = 0x02;
constexpr uint32_t kClear = 0x04;
constexpr uint32_t kHighWatermark = 0x28;        // low half; high half at + 2
constexpr uint32_t kLowWatermark = 0x2C;
constexpr uint32_t kDistance = 0x30;             // computed on read
constexpr uint32_t kWritePointer = 0x34;         // computed on read
constexpr uint32_t kReadPointer = 0x38;          // computed on read
constexpr uint32_t kBreakpoint = 0x3C;
constexpr uint32_t kLastOffset = 0x7F;
constexpr uint32_t kPairHighMask = 0x3FFF;       // of a pair's high half
// Control bits.
constexpr uint16_t kReadEnable = 1 << 0;
constexpr uint16_t kBreakpointEnable = 1 << 1;
constexpr uint16_t kOverflowIrq = 1 << 2;
constexpr uint16_t kUnderflowIrq = 1 << 3;
constexpr uint16_t kGpLink = 1 << 4;
constexpr uint16_t kBreakpointIrq = 1 << 5;
// Status bits.
constexpr uint16_t kStatusOverflow = 1 << 0;
constexpr uint16_t kStatusUnderflow = 1 << 1;
constexpr uint16_t kStatusReadIdle = 1 << 2;
constexpr uint16_t kStatusCommandIdle = 1 << 3;
constexpr uint16_t kStatusBreakpoint = 1 << 4;
}  // namespace cpreg

namespace pereg {
constexpr uint32_t kInterrupt = 0x0A;
constexpr uint32_t kTokenValue = 0x0E;
constexpr uint16_t kTokenEnable = 1 << 0;
constexpr uint16_t kFinishEnable = 1 << 1;
constexpr uint16_t kTokenStatus = 1 << 2;
constexpr uint16_t kFinishStatus = 1 << 3;
}  // namespace pereg

// The processor interface's FIFO registers, by offset in its block: the
// front end owns them, the bus routes kFirst-kLast here.
namespace pififoreg {
constexpr uint32_t kBase = 0x0C;
constexpr uint32_t kEnd = 0x10;
constexpr uint32_t kWritePointer = 0x14;
constexpr uint32_t kFirst = kBase, kLast = kWritePointer;
constexpr uint32_t kWrapFlag = 0x20000000;       // of the write pointer
constexpr uint32_t kAddressBits = 0x1FFFFFFF;
constexpr uint32_t kBurstAlign = 0x1F;           // low bits cleared on store
// The interrupt causes the GX blocks assert (gx_irq) are hw/registers.h's
// kCausePeToken, kCausePeFinish and kCauseCp.
}  // namespace pififoreg

// The CPU's window onto EFB pixels: the address of a peek.
namespace efbpeek {
constexpr GxField kX{2, 10};
constexpr GxField kY{12, 10};
constexpr GxField kDepth{22, 1};                 // set: the depth plane, else colour
constexpr uint32_t kWidth = 640, kHeight = 528;
}  // namespace efbpeek
