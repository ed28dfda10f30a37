// The GX command stream: register loads, display lists and draws, turned
// into register state and render records.
#include "gx/command_parser.h"

#include <cstring>

#include "gx/efb_copies.h"
#include "gx/guest_ram.h"
#include "gx/gx_registers.h"
#include "gx/gx_state.h"
#include "gx/record_writer.h"
#include "gx/render_records.h"
#include "gx/texture_cache.h"
#include "gx/vertex_format.h"
#include "gx/video_perf.h"
#include "runtime/log.h"

namespace {

constexpr uint32_t kXfEnd = xf::kWords;
// Each length counts the command byte. The XF and draw headers leave out the words or vertices
// that follow, whose number is known only once the header is read.
constexpr size_t kCpLoadLength = 6, kXfLoadHeader = 5, kIndexedLoadLength = 5, kCallLength = 9, kBpLoadLength = 5,
                 kDrawHeader = 3;

uint32_t be32_at(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
uint16_t be16_at(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

void trace(const char* format, auto... args) {
    if (FILE* f = trace_file()) fprintf(f, format, args...);
}

// Runs the list by calling parse on guest memory. The return value is the length of the call
// command in the outer stream, never the list's own size, so a refused list is stepped over and
// the stream stays aligned. Lists nest one level deep only.
size_t display_list(const uint8_t* p, size_t n, bool in_display_list) {
    if (n < kCallLength) return 0;
    if (in_display_list) {
        rt_log("gx: display list calls a display list");
        return kCallLength;
    }
    const uint32_t address = be32_at(p + 1), size = be32_at(p + 5);
    ++g_gx->st[kStDisplayLists];
    trace("DL %08X %u\n", address, size);
    const uint32_t physical = gx_physical(address);
    if (!gx_in_ram(physical, size)) {
        warn_once("display list outside memory at", address);
        return kCallLength;
    }
    const uint8_t* list = gx_ram(physical);
    // An unknown command inside the list sets desync, which ends the loop here.
    for (size_t at = 0; at < size && !g_gx->desync;) {
        const size_t used = parse(list + at, size - at, true);
        if (used == 0) break;  // an incomplete command ends the list
        at += used;
    }
    return kCallLength;
}

// Loads XF registers from a guest array instead of the stream. The count field holds one less than
// the number of words, so 0 loads one word.
void indexed_xf_load(const uint8_t* p, unsigned array) {
    const uint32_t index = be16_at(p + 1);
    const uint16_t target = be16_at(p + 3);
    const uint32_t address = gxcmd::kIndexedAddress.of(target);
    const uint32_t count = gxcmd::kIndexedCount.of(target) + 1;
    // The sum is 64-bit so that a large index times the stride cannot wrap round to a low address.
    const uint64_t source = g_gx->cp[cp::array_base(array)] + uint64_t{index} * g_gx->cp[cp::array_stride(array)];
    if (const uint8_t* words = gx_array_ram(source, 4 * count)) xf_load(address, count, words);
}

// Copies palette lines of 32 bytes into texture memory at a multiple of 512 bytes: a line count of
// 16 and a position of 2 put 512 bytes at offset 1024. The source comes from the register written
// beforehand. A load that does not fit is skipped, yet all eight maps are still marked dirty.
void tlut_load(uint32_t value) {
    const uint32_t source = bp::kTlutSourceAddress.of(g_gx->bp[bp::kTlutSource]) << 5;
    const uint32_t size = bp::kTlutLoadLines.of(value) * 32;
    const uint32_t offset = bp::kTlutLoadTmem.of(value) << 9;
    if (offset + size <= g_gx->tmem.size() && gx_in_ram(source, size))
        memcpy(g_gx->tmem.data() + offset, gx_ram(source), size);
    g_gx->tex_dirty = 0xFF;
}

void bp_load(uint8_t reg, uint32_t value) {
    GxState& g = *g_gx;
    if (reg == bp::kMask) {
        g.bp_mask = value;
        return;
    }
    // The mask covers one write: with mask 0000FF, a register holding 123456 and a value of
    // ABCDEF, 1234EF is stored. The next line but one restores the full mask.
    const uint32_t stored = (value & g.bp_mask) | (g.bp[reg] & ~g.bp_mask);
    g.bp[reg] = stored;
    g.bp_mask = bp::kValueMask;
    trace("BP %02X %06X\n", reg, stored);
    // Cases that return leave no record for the renderer; those that break go on to the code
    // below.
    switch (reg) {
    case bp::kDrawDone: return gx_draw_done();
    case bp::kToken: return gx_token(stored, false);
    case bp::kTokenInterrupt: return gx_token(stored, true);
    case bp::kTlutSource: return;
    case bp::kTlutLoad: return tlut_load(stored);
    case bp::kTexInvalidate:
        ++g.tex_gen;
        g.tex_dirty = 0xFF;
        return;
    case bp::kTmemPreload: warn_once("TMEM preload", stored); break;
    }
    if (const int map = bp::map_of_register(reg); map >= 0) g.tex_dirty |= uint8_t(1u << map);
    if (g.video) put(BpRecord{kRecBp, uint32_t{reg} << 24 | stored});
    // Comes after the register's own record, and runs with video off too.
    if (reg == bp::kCopyExecute) copy_execute(stored);
}

// Returns 0 until every vertex has arrived. Three vertices of 12 bytes need 3 + 36 = 39 bytes.
size_t draw(const uint8_t* p, size_t n, bool in_display_list) {
    if (n < kDrawHeader) return 0;
    const uint8_t primitive = p[0] & gxcmd::kPrimitiveMask;
    const unsigned format = p[0] & gxcmd::kFormatMask;
    const unsigned count = be16_at(p + 1);
    GxState& g = *g_gx;
    // A draw split across bursts is measured at every burst: keep the plan.
    if (!(g.vtx_fmt_valid & (1u << format))) {
        g.vtx_fmt[format] = vtx_fmt_build(g.cp, format);
        g.vtx_bytes[format] = vtx_size(g.vtx_fmt[format]);
        g.vtx_fmt_valid |= uint8_t(1u << format);
    }
    const VtxFmt& fmt = g.vtx_fmt[format];
    const size_t length = kDrawHeader + size_t{count} * g.vtx_bytes[format];
    // Nothing is counted or recorded before this test, so a draw that is retried counts once.
    if (n < length) return 0;
    ++g.st[kStDraws];
    g.st[kStVertices] += count;
    trace("DRAW %02X fmt %d n %u%s\n", primitive, format, count, in_display_list ? " (dl)" : "");
    if (g.video && count) {
        if (const uint32_t op = bp::kZTextureOp.of(g.bp[bp::kZTexture])) warn_once("Z texture (not drawn), op", op);
        {
            VideoPerfScope timed(kPerfTextures);
            sync_textures();
        }
        VideoPerfScope timed(kPerfVertices);
        record_draw(primitive, fmt, p + 3, count);
    }
    return length;
}

}  // namespace

// Handles one command and returns the bytes used. Zero means the command is incomplete, and the
// caller must offer it again from its first byte with more data.
size_t parse(const uint8_t* p, size_t n, bool in_display_list) {
    GxState& g = *g_gx;
    ++g.st[kStCommands];
    if (n == 0) return 0;
    const uint8_t command = p[0];
    switch (command) {
    case gxcmd::kNop:
    case gxcmd::kUnknownNop44:
    case gxcmd::kInvalidateVertexCache: return 1;
    case gxcmd::kLoadCp:
        if (n < kCpLoadLength) return 0;
        g.cp[p[1]] = be32_at(p + 2);
        // Vertex layouts are derived from these registers, so any CP write discards all the cached
        // ones.
        g.vtx_fmt_valid = 0;
        trace("CP %02X %08X\n", p[1], g.cp[p[1]]);
        return kCpLoadLength;
    case gxcmd::kLoadXf: {
        if (n < kXfLoadHeader) return 0;
        const uint32_t count = gxcmd::kXfLoadCount.of(p[2]) + 1;
        if (n < kXfLoadHeader + 4 * count) return 0;
        xf_load(be16_at(p + 3), count, p + kXfLoadHeader);
        return kXfLoadHeader + 4 * count;
    }
    case gxcmd::kLoadIndexedA:
    case gxcmd::kLoadIndexedB:
    case gxcmd::kLoadIndexedC:
    case gxcmd::kLoadIndexedD:
        if (n < kIndexedLoadLength) return 0;
        indexed_xf_load(p, gxcmd::kIndexedFirstArray + ((command - gxcmd::kLoadIndexedA) >> 3));
        return kIndexedLoadLength;
    case gxcmd::kCallDisplayList: return display_list(p, n, in_display_list);
    case gxcmd::kLoadBp:
        if (n < kBpLoadLength) return 0;
        bp_load(p[1], uint32_t{p[2]} << 16 | uint32_t{p[3]} << 8 | p[4]);
        return kBpLoadLength;
    }
    if (command >= gxcmd::kDrawFirst && command <= gxcmd::kDrawLast) return draw(p, n, in_display_list);
    if (!g.desync) rt_log("gx: unknown command %02X: the stream is lost from here", command);
    g.desync = true;
    // Command boundaries are lost, so the rest of the input is swallowed. Only the first such
    // command is logged.
    return n;
}

// Words past the end of the register space are dropped, while the caller still consumes the full
// command.
void xf_load(uint32_t address, uint32_t count, const uint8_t* words) {
    GxState& g = *g_gx;
    if (address >= kXfEnd) return;
    if (address + count > kXfEnd) count = kXfEnd - address;
    for (uint32_t i = 0; i < count; ++i) g.xf[address + i] = be32_at(words + 4 * i);
    if (FILE* f = trace_file()) {
        fprintf(f, "XF %04X %u:", address, count);
        for (uint32_t i = 0; i < count && i < 16; ++i) {
            float value;
            memcpy(&value, &g.xf[address + i], 4);
            fprintf(f, " %08X(%g)", g.xf[address + i], value);
        }
        fputc('\n', f);
    }
    if (!g.video) return;
    put(XfRecord{kRecXf, uint16_t(address), uint16_t(count)});
    const size_t at = grow(4 * count);
    // The payload is the stored registers in host byte order, with the clamped count.
    memcpy(g.rec.data() + at, &g.xf[address], 4 * count);
}
