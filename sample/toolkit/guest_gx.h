// The guest's GX command writer, written as translated guest code is: the
// FIFO set-up, commands through the write-gather pipe (or into a display list
// being built), and the handful of calls a small game draws a frame with.
#pragma once

#include <cstdint>
#include <cstring>

#include "gx/gx_registers.h"
#include "hw/registers.h"
#include "runtime/ppc_interface.h"

namespace guest::gx {

// Registers, through the addresses games use.
constexpr uint32_t kGatherPipe = kGatherPipeBase;
constexpr uint32_t kCpBlock = kCommandProcessorBase, kPeBlock = kPixelEngineBase, kPiBlock = kProcessorInterfaceBase;
constexpr uint32_t kCpStatus = kCpBlock + cpreg::kStatus;
constexpr uint32_t kCpControl = kCpBlock + cpreg::kControl;
constexpr uint32_t kCpBreakpointLow = kCpBlock + cpreg::kBreakpoint;
constexpr uint32_t kCpBreakpointHigh = kCpBlock + cpreg::kBreakpoint + 2;
constexpr uint32_t kPeInterrupt = kPeBlock + pereg::kInterrupt;
constexpr uint32_t kPeToken = kPeBlock + pereg::kTokenValue;
constexpr uint32_t kPiFifoBase = kPiBlock + pififoreg::kBase;
constexpr uint32_t kPiFifoEnd = kPiBlock + pififoreg::kEnd;
constexpr uint32_t kPiFifoWrite = kPiBlock + pififoreg::kWritePointer;  // with pififoreg::kWrapFlag

// CP control and status bits.
constexpr uint16_t kCpReadEnable = cpreg::kReadEnable;
constexpr uint16_t kCpBreakpointEnable = cpreg::kBreakpointEnable;
constexpr uint16_t kCpLinkEnable = cpreg::kGpLink;
constexpr uint16_t kCpBreakpointInterrupt = cpreg::kBreakpointIrq;
constexpr uint16_t kCpStatusBreakpoint = cpreg::kStatusBreakpoint;

// PE interrupt register: enables, and status bits that clear when written as 1.
constexpr uint16_t kPeTokenEnable = pereg::kTokenEnable;
constexpr uint16_t kPeFinishEnable = pereg::kFinishEnable;
constexpr uint16_t kPeTokenStatus = pereg::kTokenStatus;
constexpr uint16_t kPeFinishStatus = pereg::kFinishStatus;

// The writer's data.
constexpr uint32_t kDataBase = 0x80208000;  // above the AX toolkit's output buffers
constexpr uint32_t kPipeFill = kDataBase + 0x00;      // bytes in the pipe's unfinished burst
constexpr uint32_t kListCursor = kDataBase + 0x04;    // next display-list byte; 0: commands go to the pipe
constexpr uint32_t kListStart = kDataBase + 0x08;
constexpr uint32_t kListEnd = kDataBase + 0x0C;
constexpr uint32_t kListOverflow = kDataBase + 0x10;  // non-zero: the list ran out of room
constexpr uint32_t kDrawDoneTarget = kDataBase + 0x14;  // draw-done count the last set_draw_done waits for

enum Primitive : uint8_t {
    kQuads = gxcmd::kQuads,
    kTriangles = gxcmd::kTriangles,
    kTriangleStrip = gxcmd::kTriangleStrip,
    kTriangleFan = gxcmd::kTriangleFan,
    kLines = gxcmd::kLines,
    kLineStrip = gxcmd::kLineStrip,
    kPoints = gxcmd::kPoints,
};

// Vertex attributes: how each is given, its component type, colour formats.
enum AttrMode : uint32_t { kNone = 0, kDirect = 1, kIndex8 = 2, kIndex16 = 3 };
enum CompType : uint32_t { kU8 = 0, kS8 = 1, kU16 = 2, kS16 = 3, kF32 = 4 };
enum ColorFormat : uint32_t { kRgb565 = 0, kRgb8 = 1, kRgbx8 = 2, kRgba4 = 3, kRgba6 = 4, kRgba8 = 5 };

// Vertex descriptor fields: low word (CP 0x50) and high word (CP 0x60).
constexpr uint32_t desc_position(AttrMode m) { return m << 9; }
constexpr uint32_t desc_normal(AttrMode m) { return m << 11; }
constexpr uint32_t desc_color(uint32_t n, AttrMode m) { return m << (13 + 2 * n); }
constexpr uint32_t desc_texcoord(uint32_t n, AttrMode m) { return m << (2 * n); }

// Attribute format group A fields (CP 0x70 + format).
constexpr uint32_t vat_position(bool xyz, CompType t, uint32_t shift) { return uint32_t{xyz} | t << 1 | shift << 4; }
constexpr uint32_t vat_normal(CompType t) { return t << 10; }
constexpr uint32_t vat_color(uint32_t n, ColorFormat f) { return f << (14 + 4 * n); }
constexpr uint32_t vat_texcoord0(bool st, CompType t, uint32_t shift) { return uint32_t{st} << 21 | t << 22 | shift << 25; }

// Texture formats and palette formats.
enum TexFormat : uint8_t {
    kI4 = 0, kI8 = 1, kIA4 = 2, kIA8 = 3, kRGB565 = 4, kRGB5A3 = 5, kRGBA8 = 6,
    kC4 = 8, kC8 = 9, kC14X2 = 10, kCMPR = 14,
};
enum TlutFormat : uint8_t { kTlutIA8 = 0, kTlutRGB565 = 1, kTlutRGB5A3 = 2 };

// A texture as a game describes it; levels lie one after another at `address`.
struct Texture {
    uint32_t address;       // 32-byte aligned
    uint16_t width, height;
    TexFormat format;
    uint8_t levels = 1;     // more than one: trilinear mipmapping
    uint32_t tlut_tmem = 0; // palette formats: where load_tlut put the palette (512-byte units)
    TlutFormat tlut_format = kTlutIA8;
    uint8_t wrap = 0;       // both directions: 0 clamp, 1 repeat, 2 mirror
};

inline uint32_t bits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// Points the processor's FIFO at [fifo, fifo + size) (32-byte aligned), links
// the command processor to it, enables the PE token and finish interrupts and
// unmasks them with the CP's. guest::hw::init must have run.
void init(uint32_t fifo, uint32_t size);

// Pads the pipe with no-op commands to a whole burst, so that every command
// written so far reaches the graphics processor.
void flush();

// Command data, big-endian, to the pipe or the open display list.
void put8(uint8_t v);
void put16(uint16_t v);
void put32(uint32_t v);
inline void put_f32(float f) { put32(bits(f)); }

// Register loads.
void cp_load(uint8_t reg, uint32_t value);
void xf_load(uint16_t address, const uint32_t* words, uint32_t count);  // 1-16 words
// Loads `count` (1-16) words from entry `index` of array 12 + `array` (0-3)
// into XF memory at `address`.
void xf_load_indexed(uint32_t array, uint16_t index, uint16_t address, uint32_t count);
void bp_load(uint8_t reg, uint32_t value);
// Only the bits set in `mask` change with the next BP load.
void bp_mask(uint32_t mask);

// Vertex set-up and draws: begin() is followed by `count` vertices of data.
void set_vtx_desc(uint32_t low, uint32_t high);
void set_vtx_attr_fmt(uint32_t format, uint32_t a, uint32_t b, uint32_t c);
void set_array(uint32_t array, uint32_t address, uint32_t stride);
void begin(Primitive primitive, uint32_t format, uint16_t count);

// Display lists: commands between begin and end go into `buffer` (32-byte
// aligned) instead of the pipe. end_display_list pads the list to 32 bytes
// and returns its size, 0 when it did not fit in `size` bytes.
void begin_display_list(uint32_t buffer, uint32_t size);
uint32_t end_display_list();
void call_display_list(uint32_t list, uint32_t size);

// Textures and the texture environment.
void load_tlut(uint32_t palette, uint32_t tmem, uint32_t entries);
void load_texture(uint32_t map, const Texture& texture);
void invalidate_textures();
void set_gen_mode(uint32_t texgens, uint32_t color_channels, uint32_t tev_stages);
// TEV stage `stage` samples `map` with texture coordinate `coord` and takes colour channel 0.
void set_tev_order(uint32_t stage, uint32_t map, uint32_t coord);
// The state a game's graphics library sets up before its first frame, for a
// width x height picture: viewport and scissor over it, colour writes on,
// the alpha test passing, identity swap tables, one colour channel taking the
// vertex colour, texture coordinate 0 passed through, and TEV stage 0
// modulating texture and vertex colour.
void set_render_defaults(uint16_t width, uint16_t height);
// Texture coordinate `coord` spans a texture of width x height texels (the
// graphics library sets this from the texture a stage samples).
void set_tex_coord_scale(uint32_t coord, uint16_t width, uint16_t height);

// Synchronisation. A token with an interrupt reaches guest::hw's handler,
// which keeps its value; the draw-done count moves when everything before
// set_draw_done has been drawn.
void set_token(uint16_t token);
uint16_t read_token();
void draw_sync(uint16_t token);
void set_draw_done();
void wait_draw_done(PPCContext& ctx);
inline void draw_done(PPCContext& ctx) {
    set_draw_done();
    wait_draw_done(ctx);
}

// Stops the command processor when it reaches the burst at physical FIFO
// address `fifo_address`, with an interrupt; guest::hw's handler lets it go on.
void set_breakpoint(uint32_t fifo_address);

// The frame: clear values, then the copy of the EFB to the external frame buffer.
void set_copy_clear(uint32_t rgba, uint32_t z);
void copy_to_xfb(uint32_t xfb, uint16_t width, uint16_t height, bool clear);

}  // namespace guest::gx
