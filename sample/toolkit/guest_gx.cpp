/*
 * Encodes graphics commands as bytes and sends them through one routine, put, which writes either
 * to the gather pipe or to the open display list. The routing state (pipe fill, list cursor, end
 * and overflow flag) lives in guest memory, and init must set it up first. Between
 * begin_display_list and end_display_list the register loads and draws are recorded instead of
 * sent. Frame completion is tracked by comparing a count of finished draws with a target noted
 * when the draw-done command is issued.
 */
#include "sample/toolkit/guest_gx.h"

#include "sample/toolkit/guest_hw.h"
#include "sample/toolkit/guest_memory.h"

namespace guest::gx {
namespace {

uint32_t physical(uint32_t address) { return address & 0x1FFFFFFF; }

void store(uint32_t address, uint32_t value, uint32_t size) {
    if (size == 1) w8(address, static_cast<uint8_t>(value));
    else if (size == 2) w16(address, static_cast<uint16_t>(value));
    else w32(address, value);
}

// Command bytes go to the pipe, whose burst fill is kept for flush, or to the
// open display list while it has room; a list that runs out stays full.
void put(uint32_t value, uint32_t size) {
    // A cursor of 0 means no list is open, so a list can't start at address 0.
    const uint32_t cursor = r32(kListCursor);
    if (cursor == 0) {
        store(kGatherPipe, value, size);
        w32(kPipeFill, (r32(kPipeFill) + size) & 31);
    } else if (cursor + size <= r32(kListEnd)) {
        store(cursor, value, size);
        w32(kListCursor, cursor + size);
    } else {
        // Moving the cursor to the end keeps a later, smaller value from slipping in behind the
        // one that was dropped.
        w32(kListOverflow, 1);
        w32(kListCursor, r32(kListEnd));
    }
}

}  // namespace

void init(uint32_t fifo, uint32_t size) {
    w32(kPipeFill, 0);
    w32(kListCursor, 0);
    w32(kListOverflow, 0);
    // With the target equal to the current count, a wait before the first set_draw_done returns at
    // once.
    w32(kDrawDoneTarget, r32(hw::kDrawDoneCount));
    ppc_wpar_write(physical(kGatherPipe));  // an empty pipe
    w32(kPiFifoBase, physical(fifo));
    w32(kPiFifoEnd, physical(fifo + size));
    w32(kPiFifoWrite, physical(fifo));
    w16(kCpControl, kCpReadEnable | kCpLinkEnable);
    w16(kPeInterrupt, kPeTokenEnable | kPeFinishEnable | kPeTokenStatus | kPeFinishStatus);  // stale events cleared
    // Adds to the mask, so interrupts enabled earlier stay on.
    w32(hw::kPiMask, r32(hw::kPiMask) | hw::kCausePeToken | hw::kCausePeFinish | hw::kCauseCp);
}

// The pipe passes data on in 32-byte bursts, so a partial one would stay behind. Zero bytes, which
// are no-ops, fill it up: a fill of 29 takes three, a fill of 0 none. They go straight to the
// pipe, even while a list is open.
void flush() {
    for (uint32_t fill = r32(kPipeFill); fill != 0; fill = (fill + 1) & 31) w8(kGatherPipe, 0);
    w32(kPipeFill, 0);
}

void put8(uint8_t v) { put(v, 1); }
void put16(uint16_t v) { put(v, 2); }
void put32(uint32_t v) { put(v, 4); }

void cp_load(uint8_t reg, uint32_t value) {
    put8(gxcmd::kLoadCp);
    put8(reg);
    put32(value);
}

void xf_load(uint16_t address, const uint32_t* words, uint32_t count) {
    put8(gxcmd::kLoadXf);
    // The count is sent less one, so at least one word is needed; 0 would be sent as 0xFFFF.
    put16(static_cast<uint16_t>(count - 1));
    put16(address);
    for (uint32_t i = 0; i < count; ++i) put32(words[i]);
}

// Sends just an index, and the words are fetched from the array in memory. The four arrays have
// commands 8 apart; count less one and target address share the last 16 bits.
void xf_load_indexed(uint32_t array, uint16_t index, uint16_t address, uint32_t count) {
    put8(static_cast<uint8_t>(gxcmd::kLoadIndexedA + 8 * array));
    put16(index);
    put16(static_cast<uint16_t>(gxcmd::kIndexedCount.with(gxcmd::kIndexedAddress.with(0, address), count - 1)));
}

// The register number takes the top byte, so the value is masked to keep stray high bits from
// changing it.
void bp_load(uint8_t reg, uint32_t value) {
    put8(gxcmd::kLoadBp);
    put32(uint32_t{reg} << 24 | (value & bp::kValueMask));
}

void bp_mask(uint32_t mask) { bp_load(bp::kMask, mask); }

void set_vtx_desc(uint32_t low, uint32_t high) {
    cp_load(cp::kVcdLow, low);
    cp_load(cp::kVcdHigh, high);
}

void set_vtx_attr_fmt(uint32_t format, uint32_t a, uint32_t b, uint32_t c) {
    cp_load(cp::vat_a(format), a);
    cp_load(cp::vat_b(format), b);
    cp_load(cp::vat_c(format), c);
}

// The graphics processor fetches the array itself and needs its physical address.
void set_array(uint32_t array, uint32_t address, uint32_t stride) {
    cp_load(cp::array_base(array), physical(address));
    cp_load(cp::array_stride(array), stride);
}

// The vertex format goes into the command's low bits. Exactly `count` vertices must follow, since
// the processor takes the bytes after them as the next command.
void begin(Primitive primitive, uint32_t format, uint16_t count) {
    put8(static_cast<uint8_t>(primitive | (format & gxcmd::kFormatMask)));
    put16(count);
}

void begin_display_list(uint32_t buffer, uint32_t size) {
    w32(kListStart, buffer);
    w32(kListEnd, buffer + size);
    w32(kListOverflow, 0);
    // Opening the list comes last, as a nonzero cursor is what sends put to it.
    w32(kListCursor, buffer);
}

// Pads with zero bytes and closes the list, so commands go to the pipe again: 50 bytes grow to 64.
// Padding that finds no room sets the overflow flag, which also ends the loop. An overflowed list
// returns 0, meaning it must not be called.
uint32_t end_display_list() {
    // The processor reads lists in whole bursts.
    while (!r32(kListOverflow) && ((r32(kListCursor) - r32(kListStart)) & 31)) put8(0);
    const uint32_t size = r32(kListCursor) - r32(kListStart);
    w32(kListCursor, 0);
    return r32(kListOverflow) ? 0 : size;
}

void call_display_list(uint32_t list, uint32_t size) {
    put8(gxcmd::kCallDisplayList);
    put32(physical(list));
    put32(size);
}

void load_tlut(uint32_t palette, uint32_t tmem, uint32_t entries) {
    bp_load(bp::kTlutSource, physical(palette) >> 5);
    // Texture memory is addressed in 512-byte units and the length counts 32-byte lines, rounded
    // up: 16 two-byte entries take one line, 17 take two.
    bp_load(bp::kTlutLoad, bp::kTlutLoadLines.with(bp::kTlutLoadTmem.with(0, tmem >> 9), (entries * 2 + 31) / 32));
}

void load_texture(uint32_t map, const Texture& texture) {
    const bool mipmap = texture.levels > 1;
    using bp::map_register;
    // Linear filtering (mipmapped between levels).
    const uint32_t wrap = bp::kWrapT.with(bp::kWrapS.with(0, texture.wrap), texture.wrap);
    bp_load(map_register(bp::kTexMode0, map), bp::kMinFilter.with(bp::kMagLinear.with(wrap, 1), mipmap ? 6u : 4u));
    // The limit is in sixteenths of a level: 5 levels give 64. `levels` must be at least 1, or the
    // subtraction wraps.
    bp_load(map_register(bp::kTexMode1, map), bp::kMaxLod.with(0, uint32_t{texture.levels - 1u} * 16));
    bp_load(map_register(bp::kTexImage0, map),
            bp::kTexFormat.with(bp::kHeightMinus1.with(bp::kWidthMinus1.with(0, texture.width - 1u), texture.height - 1u),
                                texture.format));
    bp_load(map_register(bp::kTexImage1, map), map * 0x8000 >> 5 | 3 << 15 | 3 << 18);  // a 32 KiB cache of its own
    bp_load(map_register(bp::kTexImage3, map), physical(texture.address) >> 5);
    // Palette formats also need to know where load_tlut put their colours. The range test relies
    // on these formats being neighbours in the enumeration.
    if (texture.format >= kC4 && texture.format <= kC14X2)
        bp_load(map_register(bp::kTexTlut, map),
                bp::kTlutFormat.with(bp::kTlutTmem.with(0, texture.tlut_tmem >> 9), texture.tlut_format));
}

void invalidate_textures() { bp_load(bp::kTexInvalidate, 0); }

void set_gen_mode(uint32_t texgens, uint32_t color_channels, uint32_t tev_stages) {
    bp_load(bp::kGenMode, bp::kTevStagesMinus1.with(
                              bp::kColorChannelCount.with(bp::kTexCoordCount.with(0, texgens), color_channels),
                              tev_stages - 1));
}

// Each stage has 12 bits of the shared register: stage 3 uses the upper half, mask 0xFFF000.
void set_tev_order(uint32_t stage, uint32_t map, uint32_t coord) {
    // Two stages share a register: change only this stage's half.
    const uint32_t shift = 12 * (stage & 1);
    // The mask holds for the next register load alone, so the load must follow directly and
    // nothing has to be restored.
    bp_mask(0xFFFu << shift);
    bp_load(bp::tev_order(stage), bp::tev_order_enable(stage).with(
                                      bp::tev_order_coord(stage).with(bp::tev_order_map(stage).with(0, map), coord), 1));
}

void set_render_defaults(uint16_t width, uint16_t height) {
    const float half_width = width / 2.0f, half_height = height / 2.0f;
    // Scale, then centre, for x, y and depth; 640 by 480 gives 320, -240 and centre 320, 240. The
    // y scale is negative because screen rows count downwards. Depth -1 to 0 maps onto 0 to
    // 16777215, the 24-bit maximum.
    const uint32_t viewport[6] = {bits(half_width), bits(-half_height), bits(16777215.0f),
                                  bits(half_width), bits(half_height), bits(16777215.0f)};
    xf_load(xf::kViewportWidth, viewport, 6);
    bp_load(bp::kScissorTopLeft, 0);
    // The corner is inclusive, hence 639 and 479 for 640 by 480.
    bp_load(bp::kScissorBottomRight, bp::kScissorX.with(bp::kScissorY.with(0, height - 1u), width - 1u));
    bp_load(bp::kScissorOffset, 0);
    bp_load(bp::kBlendMode, bp::kAlphaUpdate.with(bp::kColorUpdate.with(0, 1), 1));
    constexpr uint32_t kAlways = 7;
    bp_load(bp::kAlphaTest, bp::kAlphaFunc1.with(bp::kAlphaFunc0.with(0, kAlways), kAlways));
    // All four tables keep red, green, blue and alpha in order, so whichever one a stage selects
    // changes nothing.
    for (unsigned table = 0; table < 4; ++table) {
        bp_load(bp::swap_table_rg(table), bp::kSwapSecond.with(bp::kSwapFirst.with(0, 0), 1));
        bp_load(bp::swap_table_ba(table), bp::kSwapSecond.with(bp::kSwapFirst.with(0, 2), 3));
    }
    // Stage 0: 0 + texture x rasterised colour, clamped, into the previous colour.
    constexpr uint32_t kColorTexture = 8, kColorRaster = 10, kColorZero = 15;
    constexpr uint32_t kAlphaTextureIn = 4, kAlphaRaster = 5, kAlphaZero = 7;
    // The combiner computes d + (1 - c) * a + c * b; with a and d zero, the product of b (texture)
    // and c (rasterised colour) remains.
    bp_load(bp::tev_color_env(0),
            bp::kCombinerClamp.with(bp::kColorA.with(bp::kColorB.with(bp::kColorC.with(bp::kColorD.with(0, kColorZero),
                                                                                        kColorRaster),
                                                                       kColorTexture),
                                                     kColorZero),
                                    1));
    bp_load(bp::tev_alpha_env(0),
            bp::kCombinerClamp.with(bp::kAlphaA.with(bp::kAlphaB.with(bp::kAlphaC.with(bp::kAlphaD.with(0, kAlphaZero),
                                                                                        kAlphaRaster),
                                                                       kAlphaTextureIn),
                                                     kAlphaZero),
                                    1));
    // One colour channel, and below one generated coordinate. These are the transform unit's
    // counts; the ones passed to set_gen_mode have to agree with them.
    const uint32_t one = 1;
    xf_load(xf::kColorChannels, &one, 1);
    const uint32_t from_vertex = xf::kMaterialFromVertex.with(0, 1);
    xf_load(xf::color_control(0), &from_vertex, 1);
    xf_load(xf::alpha_control(0), &from_vertex, 1);
    xf_load(xf::kTexGenCount, &one, 1);
    constexpr uint32_t kSourceCoordinate0 = 5;
    const uint32_t texgen0 = xf::kTexGenSource.with(0, kSourceCoordinate0);
    xf_load(xf::tex_gen(0), &texgen0, 1);
}

// Texture coordinates are normalised, so the rasteriser needs the size, less one, to turn them
// into texels.
void set_tex_coord_scale(uint32_t coord, uint16_t width, uint16_t height) {
    bp_load(bp::tex_coord_scale_s(coord), bp::kTexCoordScale.with(0, width - 1u));
    bp_load(bp::tex_coord_scale_t(coord), bp::kTexCoordScale.with(0, height - 1u));
}

// Flushed at once, as the token could otherwise wait in a partly filled burst and never be seen by
// a reader polling for it.
void set_token(uint16_t token) {
    bp_load(bp::kToken, token);
    flush();
}

uint16_t read_token() { return r16(kPeToken); }

void draw_sync(uint16_t token) {
    bp_load(bp::kTokenInterrupt, token);
    flush();
}

void set_draw_done() {
    // Noted before the command goes out: if the finish were counted first, the target would be one
    // too high and the wait would not end.
    w32(kDrawDoneTarget, r32(hw::kDrawDoneCount) + 1);
    bp_load(bp::kDrawDone, 0x02);
    flush();
}

// The signed difference stays right when the counter wraps: with target 0 and count 0xFFFFFFFF it
// is -1, so the wait goes on until the count reaches 0.
void wait_draw_done(PPCContext& ctx) {
    while (static_cast<int32_t>(r32(hw::kDrawDoneCount) - r32(kDrawDoneTarget)) < 0) ppc_idle(ctx);
}

void set_breakpoint(uint32_t fifo_address) {
    w16(kCpBreakpointLow, static_cast<uint16_t>(fifo_address));
    w16(kCpBreakpointHigh, static_cast<uint16_t>(fifo_address >> 16 & 0x3FFF));
    // Enabled after both address halves are written, so a half-updated address can't match.
    w16(kCpControl, r16(kCpControl) | kCpBreakpointEnable | kCpBreakpointInterrupt);
}

void set_copy_clear(uint32_t rgba, uint32_t z) {
    bp_load(bp::kClearAr, bp::kClearHigh.with(bp::kClearLow.with(0, rgba >> 24), rgba));  // red, alpha
    // For 0x11223344 this gives 0x2233.
    bp_load(bp::kClearGb, rgba >> 8 & 0xFFFF);                                           // green, blue
    bp_load(bp::kClearZ, z);
}

// The first loads describe the copy and the last one starts it, so the order matters. With
// `clear`, the copied area is then filled with the values from set_copy_clear. The destination is
// sent in 32-byte units, so `xfb` must be aligned to 32.
void copy_to_xfb(uint32_t xfb, uint16_t width, uint16_t height, bool clear) {
    bp_load(bp::kCopySource, 0);  // from the EFB's top left corner
    bp_load(bp::kCopySize, bp::kCopyHeightMinus1.with(bp::kCopyWidthMinus1.with(0, width - 1u), height - 1u));
    bp_load(bp::kCopyDestination, physical(xfb) >> 5);
    bp_load(bp::kCopyExecute, bp::kCopyClear.with(bp::kCopyToXfb.with(0, 1), clear ? 1 : 0));
}

}  // namespace guest::gx
