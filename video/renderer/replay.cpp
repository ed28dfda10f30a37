/*
 * Walks a chunk of records in order and applies each to g_video or to OpenGL. Register and binding
 * records change only the stored state, except that a write to the copy register runs an EFB copy
 * at once. Draws and copies use the state left by the records before them, so records must not be
 * reordered.
 */
#include "video/renderer/replay.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "gx/gx.h"
#include "gx/gx_registers.h"
#include "gx/render_records.h"
#include "gx/vertex_format.h"
#include "runtime/log.h"
#include "video/renderer/draw.h"
#include "video/renderer/efb_copy.h"
#include "video/renderer/efb_dump.h"
#include "video/renderer/renderer.h"

using namespace gl;

namespace {

// The top byte is the register and the low 24 bits its value. The value is stored before a copy is
// run, so the copy finds the register file up to date.
void apply_bp(Renderer& r, uint32_t word) {
    const uint8_t reg = uint8_t(word >> 24);
    const uint32_t value = word & 0xFFFFFF;
    r.bp[reg] = value;
    if (reg >= bp::kTevColorFirst && reg <= bp::kTevColorLast) {
        // Registers come in pairs, so offsets 4 and 5 from the first both select entry 2. The even
        // one carries R and A, the odd one B and G, and a bit of the value picks the constant or
        // the colour registers.
        int32_t* rgba = (bp::kTevKonst.of(value) ? r.tev_konst : r.tev_reg)[(reg - bp::kTevColorFirst) >> 1];
        const bool even = (reg & 1) == 0;
        rgba[even ? 0 : 2] = bp::kTevLow.signed_of(value);
        rgba[even ? 3 : 1] = bp::kTevHigh.signed_of(value);
    } else if (reg == bp::kCopyExecute) {
        efb_copy_replay(value);
    }
}

void upload_texture(Renderer& r, uint8_t map, uint32_t id, int w, int h, int levels, const uint8_t* texels) {
    Tex& t = r.texs[id];
    // Texture storage is immutable, so a new shape needs a new texture, while the same shape is
    // overwritten in place.
    if (!t.name || t.width != w || t.height != h || t.levels != levels) {
        if (t.name) glDeleteTextures(1, &t.name);
        t = Tex{0, w, h, levels};
        glCreateTextures(GL_TEXTURE_2D, 1, &t.name);
        glTextureStorage2D(t.name, levels, GL_RGBA8, w, h);
    }
    for (int i = 0; i < levels; ++i) {
        // Each level halves and stops at 1: 8 x 2 is followed by 4 x 1, 2 x 1 and 1 x 1, packed
        // one after another in `texels`.
        const int lw = std::max(w >> i, 1), lh = std::max(h >> i, 1);
        glTextureSubImage2D(t.name, i, 0, 0, lw, lh, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        texels += size_t(lw) * lh * 4;
    }
    r.map_src[map & 7] = id;
}

}  // namespace

void replay_chunk(const uint8_t* bytes, size_t size) {
    Renderer& r = g_video;
    RecordReader reader({bytes, size});
    for (const RecordView& rec : reader) {
        switch (rec.kind) {
        case kRecBp: apply_bp(r, rec.bp().word); break;
        case kRecXf: {
            const XfRecord xf = rec.xf();
            // Cut off at the end of the array: 8 words at address 4180 end at 4184, so 4 are
            // copied.
            const uint32_t end = std::min<uint32_t>(uint32_t{xf.address} + xf.count, kXfWords);
            if (xf.address < end) {
                memcpy(&r.xf[xf.address], rec.xf_words().data(), size_t(end - xf.address) * 4);
                // One span covers every change, including untouched words between two writes.
                r.xf_lo = std::min<uint32_t>(r.xf_lo, xf.address);
                r.xf_hi = std::max(r.xf_hi, end);
            }
            break;
        }
        case kRecDraw: {
            const DrawRecord d = rec.draw();
            draw(d.primitive, d.flags, rec.bytes + sizeof(DrawRecord), d.batches);
            efb_dump_after_draw();
            break;
        }
        case kRecTexture: {
            const TextureRecord t = rec.texture();
            if (t.width && t.height && t.levels) upload_texture(r, t.map, t.id, t.width, t.height, t.levels, rec.texels().data());
            break;
        }
        case kRecBindTexture: r.map_src[rec.bind().map & 7] = rec.bind().source; break;
        // The added 2^32 keeps a copy's address apart from a texture id of the same value.
        case kRecBindCopy: r.map_src[rec.bind().map & 7] = kMapSourceCopy + rec.bind().source; break;
        case kRecFrame: break;
        case kRecDrawDone: gx_draw_done_reached(); break;
        }
    }
    // Records before the fault have already been applied. A kind outside the known range is shown
    // as its byte, other faults by the reader's text.
    if (reader.failed()) {
        if (reader.fault_kind() < kRecBp || reader.fault_kind() > kRecDrawDone)
            rt_die("video: bad record byte %02X", reader.fault_kind());
        rt_die("video: %s", reader.fault());
    }
}
