// The GX command stream: register loads, display lists and draws, turned
// into register state and render records.
#include <cstring>

#include "gx/efb_copies.h"
#include "gx/gx_state.h"
#include "gx/guest_ram.h"
#include "gx/record_writer.h"
#include "gx/render_records.h"
#include "gx/texture_cache.h"
#include "gx/vertex_format.h"
#include "runtime/log.h"

namespace {

constexpr uint32_t kXfEnd = 0x1058;

uint32_t be32_at(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
uint16_t be16_at(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

void trace(const char* format, auto... args) {
    if (FILE* f = trace_file()) fprintf(f, format, args...);
}

size_t display_list(const uint8_t* p, size_t n, bool in_display_list) {
    if (n < 9) return 0;
    if (in_display_list) {
        rt_log("gx: display list calls a display list");
        return 9;
    }
    const uint32_t address = be32_at(p + 1), size = be32_at(p + 5);
    ++g_gx->st[kStDisplayLists];
    trace("DL %08X %u\n", address, size);
    const uint32_t physical = gx_physical(address);
    if (!gx_in_ram(physical, size)) {
        warn_once("display list outside memory at", address);
        return 9;
    }
    const uint8_t* list = gx_ram(physical);
    for (size_t at = 0; at < size && !g_gx->desync;) {
        const size_t used = parse(list + at, size - at, true);
        if (used == 0) break;  // an incomplete command ends the list
        at += used;
    }
    return 9;
}

void indexed_xf_load(const uint8_t* p, unsigned array) {
    const uint32_t index = be16_at(p + 1);
    const uint32_t address = (p[3] & 0x0F) << 8 | p[4];
    const uint32_t count = (p[3] >> 4) + 1;
    const uint64_t source = g_gx->cp[0xA0 + array] + uint64_t{index} * g_gx->cp[0xB0 + array];
    if (const uint8_t* words = gx_array_ram(source, 4 * count)) xf_load(address, count, words);
}

void tlut_load(uint32_t value) {
    const uint32_t source = (g_gx->bp[0x64] << 5) & 0x1FFFFFE0;
    const uint32_t size = ((value >> 10) & 0x7FF) * 32;
    const uint32_t offset = (value & 0x3FF) << 9;
    if (offset + size <= g_gx->tmem.size() && gx_in_ram(source, size))
        memcpy(g_gx->tmem.data() + offset, gx_ram(source), size);
    g_gx->tex_dirty = 0xFF;
}

void bp_load(uint8_t reg, uint32_t value) {
    GxState& g = *g_gx;
    if (reg == 0xFE) {
        g.bp_mask = value;
        return;
    }
    const uint32_t stored = (value & g.bp_mask) | (g.bp[reg] & ~g.bp_mask);
    g.bp[reg] = stored;
    g.bp_mask = 0xFFFFFF;
    trace("BP %02X %06X\n", reg, stored);
    switch (reg) {
    case 0x45: return gx_draw_done();
    case 0x47: return gx_token(stored, false);
    case 0x48: return gx_token(stored, true);
    case 0x64: return;
    case 0x65: return tlut_load(stored);
    case 0x66:
        ++g.tex_gen;
        g.tex_dirty = 0xFF;
        return;
    case 0x63: warn_once("TMEM preload", stored); break;
    }
    if ((reg & 0xDF) >= 0x80 && (reg & 0xDF) <= 0x9B) g.tex_dirty |= uint8_t(1u << ((reg & 3) + (reg >= 0xA0 ? 4 : 0)));
    if (g.video) {
        put(BpRecord{kRecBp, uint32_t{reg} << 24 | stored});
    }
    if (reg == 0x52) copy_execute(stored);
}

size_t draw(const uint8_t* p, size_t n, bool in_display_list) {
    if (n < 3) return 0;
    const uint8_t primitive = p[0] & 0xB8;
    const unsigned format = p[0] & 7;
    const unsigned count = be16_at(p + 1);
    GxState& g = *g_gx;
    // A draw split across bursts is measured at every burst: keep the plan.
    if (!(g.vtx_fmt_valid & (1u << format))) {
        g.vtx_fmt[format] = vtx_fmt_build(g.cp, format);
        g.vtx_bytes[format] = vtx_size(g.vtx_fmt[format]);
        g.vtx_fmt_valid |= uint8_t(1u << format);
    }
    const VtxFmt& fmt = g.vtx_fmt[format];
    const size_t length = 3 + size_t{count} * g.vtx_bytes[format];
    if (n < length) return 0;
    ++g.st[kStDraws];
    g.st[kStVertices] += count;
    trace("DRAW %02X fmt %d n %u%s\n", primitive, format, count, in_display_list ? " (dl)" : "");
    if (g.video && count) {
        if (const uint32_t op = (g.bp[0xF4] >> 2) & 3) warn_once("Z texture (not drawn), op", op);
        sync_textures();
        record_draw(primitive, fmt, p + 3, count);
    }
    return length;
}

}  // namespace

size_t parse(const uint8_t* p, size_t n, bool in_display_list) {
    GxState& g = *g_gx;
    ++g.st[kStCommands];
    if (n == 0) return 0;
    const uint8_t command = p[0];
    switch (command) {
    case 0x00:
    case 0x44:
    case 0x48: return 1;
    case 0x08:
        if (n < 6) return 0;
        g.cp[p[1]] = be32_at(p + 2);
        g.vtx_fmt_valid = 0;
        trace("CP %02X %08X\n", p[1], g.cp[p[1]]);
        return 6;
    case 0x10: {
        if (n < 5) return 0;
        const uint32_t count = (p[2] & 0x0F) + 1;
        if (n < 5 + 4 * count) return 0;
        xf_load(be16_at(p + 3), count, p + 5);
        return 5 + 4 * count;
    }
    case 0x20:
    case 0x28:
    case 0x30:
    case 0x38:
        if (n < 5) return 0;
        indexed_xf_load(p, 12 + ((command - 0x20) >> 3));
        return 5;
    case 0x40: return display_list(p, n, in_display_list);
    case 0x61:
        if (n < 5) return 0;
        bp_load(p[1], uint32_t{p[2]} << 16 | uint32_t{p[3]} << 8 | p[4]);
        return 5;
    }
    if (command >= 0x80 && command <= 0xBF) return draw(p, n, in_display_list);
    if (!g.desync) rt_log("gx: unknown command %02X: the stream is lost from here", command);
    g.desync = true;
    return n;
}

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
    memcpy(g.rec.data() + at, &g.xf[address], 4 * count);
}
