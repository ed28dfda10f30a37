// Texture maps before a draw. Changed texture memory is found by a content
// hash, and only after a texture-cache invalidation, as on the console where
// the texture cache keeps stale texels until then.
#include "gx/texture_cache.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "gx/content_hash.h"
#include "gx/efb_copies.h"
#include "gx/guest_ram.h"
#include "gx/gx_registers.h"
#include "gx/gx_state.h"
#include "gx/png_writer.h"
#include "gx/record_writer.h"
#include "gx/render_records.h"
#include "gx/texture_formats.h"
#include "video/glyphs.h"

namespace {

// Bit 32 lies above every 32-bit texture id, so a copy at 0x1000 (0x100001000 here) never equals
// texture 0x1000.
constexpr uint64_t kCopySource = 1ull << 32;  // map_bound value of an EFB copy: kCopySource + address
constexpr unsigned kMaxDumps = 20000;

void dump(uint64_t key, unsigned format, int w, int h, const uint8_t* rgba) {
    GxState& g = *g_gx;
    if (g.dump_dir.empty() || g.dumped >= kMaxDumps || long{w} * h < g.dump_min_texels) return;
    char name[64];
    snprintf(name, sizeof name, "/%016llX_f%u_%dx%d.png", static_cast<unsigned long long>(key), format, w, h);
    const std::string path = g.dump_dir + name;
    // Content already on disk is skipped and does not use up the kMaxDumps allowance.
    if (access(path.c_str(), F_OK) == 0) return;
    ++g.dumped;
    write_png(path, w, h, rgba);
}

// Returns the position of the highest set bit, not the number of ones: 64 gives 7, the number of
// levels from 64 down to 1.
unsigned bit_count(unsigned v) {
    unsigned n = 0;
    for (; v; v >>= 1) ++n;
    return n;
}

void bind(int map, RecordKind kind, uint64_t source, uint32_t word) {
    // The 64-bit source is what gets compared; the record needs only the 32-bit word because its
    // kind tells copies from textures.
    if (g_gx->map_bound[map] == source) return;
    put(BindRecord{kind, uint8_t(map), word});
    g_gx->map_bound[map] = source;
}

// The EFB copy at `address` is still what memory would hold there.
bool copy_still_valid(uint32_t address) {
    const auto it = g_gx->copies.find(address);
    if (it == g_gx->copies.end() || !gx_in_ram(address, it->second.size)) return false;
    return copy_destination_unchanged(it->second, address);
}

// Different textures can share a key, so each candidate's fields are compared as well. The content
// hash is no part of the match: an entry stands for a place and layout, and bind_map checks its
// texels.
TexEntry& lookup(uint64_t key, const TexEntry& wanted, bool& created) {
    auto [first, last] = g_gx->tcache.equal_range(key);
    for (auto it = first; it != last; ++it) {
        TexEntry& e = it->second;
        if (e.address == wanted.address && e.descriptor == wanted.descriptor && e.levels == wanted.levels &&
            e.palette_hash == wanted.palette_hash) {
            created = false;
            return e;
        }
    }
    created = true;
    TexEntry fresh = wanted;  // hash, generation and glyph epoch zero
    fresh.id = g_gx->tex_next_id++;
    return g_gx->tcache.emplace(key, fresh)->second;
}

void bind_map(int m) {
    GxState& g = *g_gx;
    using namespace bp;
    const uint32_t mode0 = g.bp[map_register(kTexMode0, m)], mode1 = g.bp[map_register(kTexMode1, m)];
    const uint32_t image0 = g.bp[map_register(kTexImage0, m)], image1 = g.bp[map_register(kTexImage1, m)];
    const uint32_t image3 = g.bp[map_register(kTexImage3, m)], tlut = g.bp[map_register(kTexTlut, m)];
    if (kPreloaded.of(image1)) warn_once("texture preloaded in TMEM (not modelled), map", m);
    // The register holds the address in units of 32 bytes.
    const uint32_t a = kTexAddress.of(image3) << 5;
    // A valid copy is bound by address before format or size is looked at, so its memory is
    // neither hashed nor decoded.
    if (copy_still_valid(a)) return bind(m, kRecBindCopy, kCopySource + a, a);

    const unsigned format = kTexFormat.of(image0);
    if (!gxtex_known(format)) return warn_once("unknown texture format", format);
    const int w = int(kWidthMinus1.of(image0)) + 1, h = int(kHeightMinus1.of(image0)) + 1;
    unsigned levels = 1;
    if (kMipmapping.of(mode0)) {
        const unsigned max_lod = kMaxLod.of(mode1);
        // max_lod counts sixteenths of a level and is rounded up, plus one for the base: 40 gives
        // 55 / 16 + 1 = 4 levels. The second operand stops the chain at 1x1.
        levels = std::min((max_lod + 15) / 16 + 1, bit_count(unsigned(std::max(w, h))));
    }
    uint64_t total = 0;
    for (unsigned i = 0; i < levels; ++i) total += gxtex_size(format, std::max(w >> i, 1), std::max(h >> i, 1));
    if (a == 0 || !gx_in_ram(a, total)) return warn_once("texture outside memory at", a);

    const uint8_t* palette = nullptr;
    std::vector<uint8_t> clipped;
    const unsigned palette_format = kTlutFormat.of(tlut);
    uint64_t palette_hash = 0;
    if (gxtex_is_ci(format)) {
        const uint32_t p = kTlutTmem.of(tlut) << 9;
        const size_t bytes = 2 * size_t{gxtex_ci_entries(format)};
        palette = g.tmem.data() + p;
        size_t inside = bytes;
        if (p + bytes > g.tmem.size()) {
            // The decoder reads the whole palette: what lies past the end reads as zeros.
            warn_once("palette past TMEM's end", p);
            inside = g.tmem.size() - p;
            clipped.assign(bytes, 0);
            memcpy(clipped.data(), palette, inside);
            palette = clipped.data();
        }
        // Only bytes really in TMEM are hashed. Mixing in the format keeps the same palette bytes
        // read in another format from matching this entry.
        palette_hash = gx_content_hash(palette, inside) ^ palette_format;
    }

    TexEntry wanted{};
    wanted.address = a;
    // Format 6 at 64 x 32 packs to 0x00200406: format in the low bits, width from bit 4, height
    // from bit 16.
    wanted.descriptor = format | uint32_t(w) << 4 | uint32_t(h) << 16;
    wanted.levels = levels;
    wanted.palette_hash = palette_hash;
    // The texels' hash is left out of the key, so changed texels at the same address find the same
    // entry and are uploaded again under the same id.
    const uint64_t key = uint64_t{(a * 0x9e3779b1u) ^ levels ^ (wanted.descriptor * 0x85ebca77u)} ^ palette_hash;
    bool created = false;
    TexEntry& e = lookup(key, wanted, created);
    bool changed = created;
    // While tex_gen stands still the stored hash is used and guest memory is not read. After it
    // moves, an equal hash only refreshes the generation and avoids an upload.
    if (created || e.gen != g.tex_gen) {
        const uint64_t hash = gx_content_hash(gx_ram(a), total);
        changed = changed || hash != e.hash;
        e.hash = hash;
        e.gen = g.tex_gen;
    }
    const uint64_t content_key = palette_hash ^ e.hash;
    if (levels == 1 && e.hash != 0) {
        glyphs_seen(content_key);
        // A known glyph texture last uploaded under another epoch is uploaded again although its
        // texels are the same, so that glyphs_apply runs on it once more.
        if (glyphs_known(content_key) && e.glyph_epoch != glyphs_epoch()) {
            e.glyph_epoch = glyphs_epoch();
            changed = true;
        }
    }
    if (!changed) return bind(m, kRecBindTexture, e.id, e.id);

    ++g.st[kStTextureUploads];
    put(TextureRecord{kRecTexture, uint8_t(m), e.id, uint16_t(w), uint16_t(h), uint8_t(levels)});
    const uint8_t* source = gx_ram(a);
    size_t level0 = 0;
    for (unsigned i = 0; i < levels; ++i) {
        const int lw = std::max(w >> i, 1), lh = std::max(h >> i, 1);
        // Each level must take exactly the bytes texture_record_texel_bytes counts, or the reader
        // loses its place: 8x2 with 3 levels is 64 + 16 + 8 = 88. grow may move the buffer, so
        // level0 is kept as an offset and data() is fetched anew.
        const size_t at = grow(size_t(lw) * lh * 4);
        if (i == 0) level0 = at;
        gxtex_decode(format, lw, lh, source, g.rec.data() + at, palette, palette_format);
        // Steps by the size in the guest's format, not by the decoded RGBA size.
        source += gxtex_size(format, lw, lh);
    }
    // Dumped first, so the PNG shows the texels as decoded, before glyphs_apply gets them.
    dump(content_key, format, w, h, g.rec.data() + level0);
    if (levels == 1) glyphs_apply(content_key, w, h, g.rec.data() + level0);
    // The texture record names the map itself, so no bind record follows it.
    g.map_bound[m] = e.id;
}

}  // namespace

// Bit m is set when an enabled TEV stage or an indirect stage samples map m: maps 0 and 2 give
// 0x05.
uint8_t gx_used_maps(const uint32_t regs[256]) {
    uint8_t used = 0;
    for (unsigned s = 0; s < bp::tev_stages(regs); ++s) {
        const uint32_t order = regs[bp::tev_order(s)];
        if (bp::tev_order_enable(s).of(order)) used |= uint8_t(1u << bp::tev_order_map(s).of(order));
    }
    const unsigned indirect = std::min(bp::indirect_stages(regs), 4u);
    for (unsigned s = 0; s < indirect; ++s) used |= uint8_t(1u << bp::ind_order_map(s).of(regs[bp::kIndOrder]));
    return used;
}

void sync_textures() {
    // A dirty map that this draw does not use keeps its bit for a later one: used 0x05 and dirty
    // 0x06 bind map 2 only and leave 0x02.
    const uint8_t work = gx_used_maps(g_gx->bp) & g_gx->tex_dirty;
    for (int m = 0; m < 8; ++m)
        if (work & (1u << m)) bind_map(m);
    // Also clears maps for which bind_map returned with a warning; they are not tried again until
    // marked dirty anew.
    g_gx->tex_dirty &= uint8_t(~work);
}
