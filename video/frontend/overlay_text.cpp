// The panels' look: a striped dark-red menu with gold and red frames, a gold
// highlight for the selected item, outlined white text; and a rounded dark
// info pill. Fonts are Open Sans (Debian's fonts-open-sans): the semibold
// face for plain text, the condensed bold face for the heavy display text.
#include "video/frontend/overlay_text.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <map>
#include <utility>

#include "runtime/log.h"
#include "video/overlay_canvas.h"

namespace {

constexpr int kMinWidth = 16, kMaxHeight = 4096;
constexpr int kSmallestHint = 10;  // pixels per em: the hint stays legible in small windows
constexpr const char* kSansPath = "/usr/share/fonts/truetype/open-sans/OpenSans-Semibold.ttf";
constexpr const char* kDisplayPath = "/usr/share/fonts/truetype/open-sans/OpenSans-CondBold.ttf";

constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kGold{0xFF, 0xD4, 0x00}, kRed{0xE8, 0x11, 0x2D};
constexpr Rgb kMenuBack{0x0E, 0x00, 0x06}, kStripe{0x1E, 0x00, 0x0C}, kHintText{0xFF, 0xBE, 0x96};
constexpr Rgb kInfoFill{30, 30, 34}, kInfoEdge{60, 60, 66};
constexpr uint8_t kMenuAlpha = 240, kInfoAlpha = 215;

enum Face { kSans, kDisplay };

// Opened fonts by face and pixel size; they live for the run. The table is
// never destroyed: a static destructor at exit would free it under a video
// thread that may still be drawing, and drop the only pointers to the fonts.
TTF_Font* font(Face face, int size) {
    static auto& fonts = *new std::map<std::pair<int, int>, TTF_Font*>;
    static bool ready = false, warned = false;
    if (!ready) {
        if (TTF_Init() != 0) {
            if (!warned) rt_log("video: no overlay text: %s", TTF_GetError());
            warned = true;
            return nullptr;
        }
        ready = true;
    }
    auto key = std::make_pair(int(face), size);
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(face == kSans ? kSansPath : kDisplayPath, std::max(size, 1));
    if (!f && !warned) {
        rt_log("video: no overlay font: %s", TTF_GetError());
        warned = true;
    }
    return fonts[key] = f;
}

// One run of text as a coverage mask.
struct Mask {
    int w = 0, h = 0;
    std::vector<uint8_t> a;
};

Mask text_mask(Face face, int size, const std::string& text) {
    Mask m;
    TTF_Font* f = font(face, size);
    if (!f || text.empty()) return m;
    SDL_Surface* s = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!s) return m;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(s);
    if (!c) return m;
    m.w = c->w;
    m.h = c->h;
    m.a.resize(size_t(m.w) * m.h);
    SDL_LockSurface(c);
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) m.a[size_t(y) * m.w + x] = static_cast<uint8_t*>(c->pixels)[y * c->pitch + x * 4 + 3];
    SDL_UnlockSurface(c);
    SDL_FreeSurface(c);
    return m;
}

enum Align { kLeft, kRight, kCentre };

// Draws text vertically centred in [top, top + height) and aligned within
// [x0, x1); with an outline of `outline` pixels in black drawn first at every
// offset within that radius.
void draw_text(Canvas& canvas, Face face, int size, const std::string& text, int x0, int x1, int top, int height,
               Align align, Rgb colour, int outline = 0) {
    Mask m = text_mask(face, size, text);
    if (!m.w) return;
    int x = align == kLeft ? x0 : align == kRight ? x1 - m.w : x0 + (x1 - x0 - m.w) / 2;
    int y = top + (height - m.h) / 2;
    for (int dy = -outline; dy <= outline; ++dy)
        for (int dx = -outline; dx <= outline; ++dx)
            if ((dx || dy) && dx * dx + dy * dy <= outline * outline + 1)
                canvas.blend_mask(m.a.data(), m.w, m.h, x + dx, y + dy, kBlack, x0, x1);
    canvas.blend_mask(m.a.data(), m.w, m.h, x, y, colour, x0, x1);
}

void copy_out(const Canvas& canvas, std::vector<uint8_t>& out, auto alpha_of) {
    out.resize(size_t(canvas.width()) * canvas.height() * 4);
    uint8_t* o = out.data();
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x, o += 4) {
            Rgb p = canvas.at(x, y);
            o[0] = p.r, o[1] = p.g, o[2] = p.b, o[3] = alpha_of(x, y);
        }
}

void render_info(const OvLine& line, int width, int height, int d, int size, std::vector<uint8_t>& out) {
    Canvas canvas(width, height);
    const int corner = std::max(d, 8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!canvas.in_rounded_rect(x, y, corner)) continue;
            bool edge = !canvas.in_rounded_rect(x - 1, y, corner) || !canvas.in_rounded_rect(x + 1, y, corner) ||
                        !canvas.in_rounded_rect(x, y - 1, corner) || !canvas.in_rounded_rect(x, y + 1, corner);
            canvas.set(x, y, edge ? kInfoEdge : kInfoFill);
        }
    draw_text(canvas, kSans, size, line.text, 0, width, 0, height, kCentre, kWhite);
    copy_out(canvas, out, [&](int x, int y) { return canvas.in_rounded_rect(x, y, corner) ? kInfoAlpha : 0; });
}

// The scroll arrows in the right margin of an item line: up in its upper
// half, down in its lower half.
void draw_marks(Canvas& canvas, const OvLine& line, int x0, int top, int lh, int size) {
    const Rgb colour = line.style == kOvSelected ? kBlack : kGold;
    const float half = std::max(3.0f, size / 3.5f), cx = x0 + half + 3, mid = top + lh / 2.0f;
    if (line.marks & kOvMoreAbove)
        canvas.fill_polygon({{cx, mid - 2 * half}, {cx + half, mid - 1}, {cx - half, mid - 1}}, colour);
    if (line.marks & kOvMoreBelow)
        canvas.fill_polygon({{cx - half, mid + 1}, {cx + half, mid + 1}, {cx, mid + 2 * half}}, colour);
}

void render_menu(const std::vector<OvLine>& lines, int width, int height, int lh, int d, int size,
                 std::vector<uint8_t>& out) {
    Canvas canvas(width, height);
    canvas.fill(kMenuBack);
    canvas.diagonal_stripes(std::max(24, 3 * lh / 2), d < 7 ? 6 : std::max(d, 6), kStripe);
    canvas.frame(1, 1, width, height, 2, kGold);
    canvas.frame(3, 3, width - 2, height - 2, 2, kBlack);
    canvas.frame(5, 5, width - 4, height - 4, 2, kRed);

    const int outline = std::max(1, size / 14);
    const int m = lh / 4, inset = d + size / 2 + m;
    int top = d;
    for (const OvLine& line : lines) {
        size_t tab = line.text.find('\t');
        std::string label = line.text.substr(0, tab);
        std::string value = tab == std::string::npos ? "" : line.text.substr(tab + 1);
        const std::vector<Point> shape = {{2.0f * m, top + 3.0f},
                                          {float(width - m), top + 3.0f},
                                          {float(width - 2 * m), float(top + lh - 3)},
                                          {float(m), float(top + lh - 3)}};
        switch (line.style) {
        case kOvSelected:
            canvas.outline_polygon(shape, 5, kWhite);
            canvas.fill_polygon(shape, kGold);
            canvas.outline_polygon(shape, 2, kBlack);
            draw_text(canvas, kDisplay, size, label, inset, width - inset, top, lh, kLeft, kBlack);
            draw_text(canvas, kDisplay, size, value, inset, width - inset, top, lh, kRight, kBlack);
            break;
        case kOvTitle:
            canvas.fill_polygon(shape, kRed);
            canvas.outline_polygon(shape, 1, kBlack);
            draw_text(canvas, kDisplay, 3 * size / 2, label, inset, width - inset, top, lh, kLeft, kWhite, outline);
            break;
        case kOvHint:
            draw_text(canvas, kSans, std::max(4 * size / 5, kSmallestHint), label, inset, width - inset, top, lh,
                      kLeft, kHintText);
            break;
        default:
            draw_text(canvas, kDisplay, size, label, inset, width - inset, top, lh, kLeft, kWhite, 1);
            draw_text(canvas, kDisplay, size, value, inset, width - inset, top, lh, kRight, kGold, 1);
            break;
        }
        draw_marks(canvas, line, width - inset, top, lh, size);
        top += lh;
    }
    copy_out(canvas, out, [](int, int) { return kMenuAlpha; });
}

}  // namespace

int ov_render_height(int line_height, int lines) { return 2 * (line_height / 2) + line_height * lines; }

int ov_render(const std::vector<OvLine>& lines, int width, int line_height, int size, std::vector<uint8_t>& out) {
    if (width < kMinWidth || lines.empty()) return 0;
    const int d = line_height / 2;
    const int height = ov_render_height(line_height, int(lines.size()));
    if (height > kMaxHeight) return 0;
    if (lines.size() == 1 && lines[0].style == kOvInfo) render_info(lines[0], width, height, d, size, out);
    else render_menu(lines, width, height, line_height, d, size, out);
    return height;
}
