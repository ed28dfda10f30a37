#include "video/renderer/replay.h"

#include <algorithm>
#include <cstring>

#include "gx/gx.h"
#include "gx/render_records.h"
#include "gx/vertex_format.h"
#include "runtime/log.h"
#include "video/renderer/draw.h"
#include "video/renderer/efb_copy.h"
#include "video/renderer/efb_dump.h"
#include "video/renderer/efb_fields.h"
#include "video/renderer/renderer.h"

using namespace gl;

namespace {

constexpr uint8_t kTevColorFirst = 0xE0, kTevColorLast = 0xE7;
constexpr uint32_t kTevKonst = 1u << 23;

int32_t signed11(uint32_t v) { return int32_t(v << 21) >> 21; }

void apply_bp(Renderer& r, uint32_t word) {
    const uint8_t reg = uint8_t(word >> 24);
    const uint32_t value = word & 0xFFFFFF;
    r.bp[reg] = value;
    if (reg >= kTevColorFirst && reg <= kTevColorLast) {
        int32_t* rgba = ((value & kTevKonst) ? r.tev_konst : r.tev_reg)[(reg - kTevColorFirst) >> 1];
        if ((reg & 1) == 0) {
            rgba[0] = signed11(value & 0x7FF);
            rgba[3] = signed11((value >> 12) & 0x7FF);
        } else {
            rgba[2] = signed11(value & 0x7FF);
            rgba[1] = signed11((value >> 12) & 0x7FF);
        }
    } else if (reg == efb_bp::kCopyExecute) {
        efb_copy_replay(value);
    }
}

void upload_texture(Renderer& r, uint8_t map, uint32_t id, int w, int h, int levels, const uint8_t* texels) {
    Tex& t = r.texs[id];
    if (!t.name || t.width != w || t.height != h || t.levels != levels) {
        if (t.name) glDeleteTextures(1, &t.name);
        t = Tex{0, w, h, levels};
        glCreateTextures(GL_TEXTURE_2D, 1, &t.name);
        glTextureStorage2D(t.name, levels, GL_RGBA8, w, h);
    }
    for (int i = 0; i < levels; ++i) {
        const int lw = std::max(w >> i, 1), lh = std::max(h >> i, 1);
        glTextureSubImage2D(t.name, i, 0, 0, lw, lh, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        texels += size_t(lw) * lh * 4;
    }
    r.map_src[map & 7] = id;
}

// A bounded reader of the chunk's bytes.
class Cursor {
public:
    Cursor(const uint8_t* p, size_t n) : p_(p), end_(p + n) {}
    bool more() const { return p_ < end_; }
    size_t left() const { return size_t(end_ - p_); }
    const uint8_t* at() const { return p_; }
    template <typename T>
    T take() {
        T v{};
        if (left() < sizeof v) cut_short();
        memcpy(&v, p_, sizeof v);
        p_ += sizeof v;
        return v;
    }
    const uint8_t* skip(size_t n) {
        if (left() < n) cut_short();
        const uint8_t* was = p_;
        p_ += n;
        return was;
    }

private:
    [[noreturn]] static void cut_short() { rt_die("video: a record is cut short"); }
    const uint8_t* p_;
    const uint8_t* end_;
};

}  // namespace

void replay_chunk(const uint8_t* bytes, size_t size) {
    Renderer& r = g_video;
    Cursor in(bytes, size);
    while (in.more()) {
        const uint8_t kind = in.take<uint8_t>();
        switch (kind) {
        case kRecBp: apply_bp(r, in.take<uint32_t>()); break;
        case kRecXf: {
            const uint32_t address = in.take<uint16_t>(), count = in.take<uint16_t>();
            const uint8_t* words = in.skip(size_t(count) * 4);
            const uint32_t end = std::min<uint32_t>(address + count, kXfWords);
            if (address < end) {
                memcpy(&r.xf[address], words, size_t(end - address) * 4);
                r.xf_lo = std::min(r.xf_lo, address);
                r.xf_hi = std::max(r.xf_hi, end);
            }
            break;
        }
        case kRecDraw: {
            const uint8_t primitive = in.take<uint8_t>(), flags = in.take<uint8_t>();
            const uint32_t batches = in.take<uint32_t>();
            const uint8_t* first = in.at();
            for (uint32_t b = 0; b < batches; ++b) in.skip(size_t(in.take<uint32_t>()) * sizeof(GVtx));
            draw(primitive, flags, first, batches);
            efb_dump_after_draw();
            break;
        }
        case kRecTexture: {
            const uint8_t map = in.take<uint8_t>();
            const uint32_t id = in.take<uint32_t>();
            const int w = in.take<uint16_t>(), h = in.take<uint16_t>(), levels = in.take<uint8_t>();
            size_t texel_bytes = 0;
            for (int i = 0; i < levels; ++i) texel_bytes += size_t(std::max(w >> i, 1)) * std::max(h >> i, 1) * 4;
            const uint8_t* texels = in.skip(texel_bytes);
            if (w && h && levels) upload_texture(r, map, id, w, h, levels, texels);
            break;
        }
        case kRecBindTexture: {
            const uint8_t map = in.take<uint8_t>();
            r.map_src[map & 7] = in.take<uint32_t>();
            break;
        }
        case kRecBindCopy: {
            const uint8_t map = in.take<uint8_t>();
            r.map_src[map & 7] = kMapSourceCopy + in.take<uint32_t>();
            break;
        }
        case kRecFrame: break;
        case kRecDrawDone: gx_draw_done_reached(); break;
        default: rt_die("video: bad record byte %02X", kind);
        }
    }
}
