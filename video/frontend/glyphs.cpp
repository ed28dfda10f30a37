// Which picture set is in force, and the known prompt textures redrawn from it.
#include "video/glyphs.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/log.h"
#include "video/pad_mapping.h"

namespace {

// One picture cropped to its visible part and packed tightly, w * 4 bytes per row. A width of 0
// stands for a picture that could not be used, which load reports as null.
struct Img {
    int w = 0, h = 0;
    std::vector<uint8_t> texels;  // RGBA8, rows top first
};

// Ties a texture key to the file name, without folder or extension, of the picture that replaces
// it. Two keys may share a name.
struct Known {
    uint64_t key;
    const char* name;
};

constexpr Known kKnown[] = {
    {0x0b059cc075701ec3ull, "stick_l"}, {0x21fd270f93df50d5ull, "z"}, {0x224c71124e32ca39ull, "a"},
    {0x3b7d781fe1f4b0faull, "r"},       {0xb3334b4f22df340eull, "l"}, {0xd71ea9ec01bca7e1ull, "b"},
    {0xef7dd5ccbbe97dfcull, "stick_r"}, {0x728258f7ba32e7f5ull, "start"},
    // The sample game's start button (sample/game/disc_graphics.cpp), a
    // single picture, so that the sample's prompt follows the player's pad.
    {0x2de61c3d1e976452ull, "start"},
};
// Has to equal its entry in kKnown: glyphs_apply looks the key up there first and only then sends
// it to apply_start.
constexpr uint64_t kStartKey = 0x728258f7ba32e7f5ull;
// apply_start writes at fixed positions, so glyphs_apply turns away a start prompt of any other
// size.
constexpr int kStartW = 512, kStartH = 128;
// Where the button sits in the start prompt's line of text.
constexpr int kGlyphRows = 19, kGlyphTop = 59, kGlyphLeft = 82;
// The cleared box covers rows 57 to 76 and columns 82 to 335. The text columns 193 to 331 lie
// inside it, so the text has to be saved before clearing.
constexpr int kClearTop = 57, kClearRows = 20, kClearLeft = 82, kClearColumns = 254;
constexpr int kTextFrom = 193, kTextColumns = 139, kTextGap = 5;
constexpr int kMinAlpha = 8;

// Indexed by the family number, so the order has to agree with the kGlyphs constants.
const char* const kFolders[] = {"", "xbox", "playstation", "switch", "keyboard"};

bool by_label = true;
// A forced family of -1 means automatic. For the two pad types -1 is keyboard and mouse, and -2 in
// last_used means that nothing has been used yet. The epoch goes up whenever pictures handed out
// earlier may be out of date.
std::atomic<int> forced{-1}, connected{-1}, last_used{-2}, family_now{0}, epoch{1};

std::mutex mx;  // guards files and composed
// Failed loads are kept too, as an Img of width 0.
std::map<std::string, Img> files;
// Finished textures by set, name and size; an empty vector records that the picture is missing.
std::unordered_map<std::string, std::vector<uint8_t>> composed;

// Negative types are the keyboard, and a type without a case of its own gets the Xbox pictures.
int family_of_type(int t) {
    if (t < 0) return kGlyphsKeyboard;
    switch (t) {
    case kPadTypePS3: case kPadTypePS4: case kPadTypePS5: return kGlyphsPlayStation;
    case kPadTypeSwitchPro: case kPadTypeJoyConLeft: case kPadTypeJoyConRight: case kPadTypeJoyConPair:
        return kGlyphsSwitch;
    case kPadTypeGameCube: return kGlyphsOriginal;
    default: return kGlyphsXbox;
    }
}

// A forced set wins, then the device used last, then the one connected. With a PS4 pad plugged in
// and nothing pressed, last_used is -2 and the PlayStation set shows; the first key press makes it
// -1 and the keyboard set takes over.
void recompute() {
    int family = forced.load();
    if (family < 0) {
        int t = last_used.load();
        family = family_of_type(t == -2 ? connected.load() : t);
    }
    // exchange returns the old family, so the epoch moves only on a real change.
    if (family_now.exchange(family) != family) epoch.fetch_add(1);
}

// The error_code overload keeps a failing file system query from throwing; the path then counts as
// absent.
bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// A file under textures/buttons in the working directory wins over the one in buttons beside the
// program. The second path is returned unchecked, and load copes with a missing file. When buttons
// go by position, a and b trade pictures, except in the Switch set.
std::string find_file(int family, std::string name) {
    if (family != kGlyphsSwitch && !by_label) {
        if (name == "a") name = "b";
        else if (name == "b") name = "a";
    }
    std::string rel = std::string(kFolders[family]) + "/" + name + ".png";
    if (exists("textures/buttons/" + rel)) return "textures/buttons/" + rel;
    // SDL may return null here, and a string it does return belongs to the caller, hence SDL_free.
    char* base = SDL_GetBasePath();
    std::string path = std::string(base ? base : "") + "buttons/" + rel;
    SDL_free(base);
    return path;
}

// Caller holds mx.
const Img* load(const std::string& path) {
    // The returned pointer stays good while other pictures are added, because std::map does not
    // move its elements.
    auto it = files.find(path);
    if (it != files.end()) return it->second.w ? &it->second : nullptr;
    Img img;
    if (SDL_Surface* loaded = IMG_Load(path.c_str())) {
        // On a little-endian machine this format lies in memory as R, G, B, A, which is why alpha
        // is read at byte 3.
        if (SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0)) {
            SDL_LockSurface(s);
            auto alpha = [&](int x, int y) { return static_cast<uint8_t*>(s->pixels)[y * s->pitch + x * 4 + 3]; };
            // The bounds start inside out. If no texel is above kMinAlpha, x1 stays -1 and the
            // picture counts as unusable.
            int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
            for (int y = 0; y < s->h; ++y)
                for (int x = 0; x < s->w; ++x)
                    if (alpha(x, y) > kMinAlpha) {
                        x0 = std::min(x0, x), x1 = std::max(x1, x);
                        y0 = std::min(y0, y), y1 = std::max(y1, y);
                    }
            if (x1 >= 0) {
                // Both bounds are inclusive: columns 3 to 10 make a width of 8.
                img.w = x1 - x0 + 1;
                img.h = y1 - y0 + 1;
                img.texels.resize(size_t(img.w) * img.h * 4);
                // Copied row by row because the surface's pitch may be wider than its texels.
                for (int y = 0; y < img.h; ++y)
                    std::memcpy(&img.texels[size_t(y) * img.w * 4],
                                static_cast<uint8_t*>(s->pixels) + (y0 + y) * s->pitch + x0 * 4, size_t(img.w) * 4);
            }
            SDL_UnlockSurface(s);
            SDL_FreeSurface(s);
        }
        SDL_FreeSurface(loaded);
    }
    // Stored even after a failure, so a missing file is not opened again for each texture.
    Img& stored = files[path] = std::move(img);
    return stored.w ? &stored : nullptr;
}

// Resamples `img` to ow x oh by coverage, into `out` (stride out_w texels) at
// (x0, y0); texels with no coverage are left as they are.
void area_resample(const Img& img, int ow, int oh, uint8_t* out, int out_w, int x0, int y0) {
    const float sw = float(img.w), sh = float(img.h);
    for (int j = 0; j < oh; ++j) {
        // Each output texel averages the source area it covers. Shrinking 40 columns to 16, texel
        // 1 spans 2.5 to 5.0: half of column 2 and all of columns 3 and 4.
        float ya = j * sh / oh, yb = (j + 1) * sh / oh;
        for (int i = 0; i < ow; ++i) {
            float xa = i * sw / ow, xb = (i + 1) * sw / ow;
            // The min keeps float rounding at the far edge from reading past the picture.
            int k1 = std::min(int(std::ceil(xb)), img.w), r1 = std::min(int(std::ceil(yb)), img.h);
            float W = 0, A = 0, C[3] = {0, 0, 0};
            for (int r = int(ya); r < r1; ++r)
                for (int k = int(xa); k < k1; ++k) {
                    float wgt = (std::min(xb, float(k + 1)) - std::max(xa, float(k))) *
                                (std::min(yb, float(r + 1)) - std::max(ya, float(r)));
                    const uint8_t* t = &img.texels[(size_t(r) * img.w + k) * 4];
                    float a = t[3] / 255.0f;
                    W += wgt;
                    A += wgt * a;
                    // Colour is weighted by alpha, so transparent texels do not darken the edges.
                    // Half opaque red and half transparent black gives C = 127.5 and A = 0.5,
                    // hence red 255 with alpha 128.
                    for (int c = 0; c < 3; ++c) C[c] += wgt * a * t[c];
                }
            if (A <= 0.0001f) continue;
            uint8_t* o = out + (size_t(y0 + j) * out_w + x0 + i) * 4;
            for (int c = 0; c < 3; ++c) o[c] = uint8_t(std::clamp(int(C[c] / A + 0.5f), 0, 255));
            o[3] = uint8_t(std::clamp(int(255 * A / W + 0.5f), 0, 255));
        }
    }
}

int round_half_away(double v) { return int(std::lround(v)); }

// Replaces the whole texture with the picture, centred on a transparent ground. Without a picture,
// rgba keeps what it held.
void apply_single(int family, const char* name, int width, int height, uint8_t* rgba) {
    std::string key = std::string(kFolders[family]) + "/" + name + (by_label ? "L" : "P") + std::to_string(width) +
                      "x" + std::to_string(height);
    const size_t bytes = size_t(width) * height * 4;
    auto it = composed.find(key);
    if (it != composed.end()) {
        // The empty entry of a missing picture fails this test, so the caller's texels stay.
        if (it->second.size() == bytes) std::memcpy(rgba, it->second.data(), bytes);
        return;
    }
    const Img* img = load(find_file(family, name));
    if (!img) {
        composed[key] = {};
        return;
    }
    std::vector<uint8_t> buffer(bytes, 0);
    // Keeps the proportions and leaves a texel of margin; glyphs_apply's minimum size of 4 keeps
    // the scale positive. A 40x20 picture in 64x64 gets s = 1.55 and is drawn 62x31 at (1, 16).
    float s = std::min(float(width - 2) / img->w, float(height - 2) / img->h);
    int ow = std::max(1, round_half_away(img->w * s)), oh = std::max(1, round_half_away(img->h * s));
    area_resample(*img, ow, oh, buffer.data(), width, (width - ow) / 2, (height - oh) / 2);
    rt_log("glyphs: %s/%s drawn at %dx%d", kFolders[family], name, width, height);
    std::memcpy(rgba, buffer.data(), bytes);
    composed[key] = std::move(buffer);
}

// Redraws only the button within the line of text and closes the gap after it. The cache key needs
// no label mode, since find_file swaps only a and b.
void apply_start(int family, uint64_t hash, uint8_t* rgba) {
    std::string key = std::string(kFolders[family]) + "/z" + std::to_string(hash);
    const size_t bytes = size_t(kStartW) * kStartH * 4;
    auto it = composed.find(key);
    if (it != composed.end()) {
        if (it->second.size() == bytes) std::memcpy(rgba, it->second.data(), bytes);
        return;
    }
    const Img* img = load(find_file(family, "start"));
    if (!img) {
        composed[key] = {};
        return;
    }
    std::vector<uint8_t> work(rgba, rgba + bytes);
    auto at = [&](std::vector<uint8_t>& v, int x, int y) { return &v[(size_t(y) * kStartW + x) * 4]; };
    uint8_t bg[4];
    // Texel (2, 2) serves as the background colour for the cleared box.
    std::memcpy(bg, at(work, 2, 2), 4);

    // The height is fixed at 19 rows and the width follows: a 40x20 picture becomes 38 wide.
    int gw = std::max(1, round_half_away(double(img->w) * kGlyphRows / img->h));
    std::vector<uint8_t> glyph(size_t(gw) * kGlyphRows * 4, 0);
    area_resample(*img, gw, kGlyphRows, glyph.data(), gw, 0, 0);
    // Taken before the clearing, which would otherwise wipe the text that is moved below.
    std::vector<uint8_t> snapshot = work;

    for (int y = kClearTop; y < kClearTop + kClearRows; ++y)
        for (int x = kClearLeft; x < kClearLeft + kClearColumns; ++x) std::memcpy(at(work, x, y), bg, 4);
    for (int j = 0; j < kGlyphRows; ++j)
        for (int k = 0; k < gw && kGlyphLeft + k < kStartW; ++k) {
            const uint8_t* g = &glyph[(size_t(j) * gw + k) * 4];
            uint8_t* d = at(work, kGlyphLeft + k, kGlyphTop + j);
            // Blends the glyph over the background with straight alpha, so the colour is divided
            // by the resulting alpha.
            float ga = g[3] / 255.0f, da = d[3] / 255.0f, oa = ga + da * (1 - ga);
            if (oa > 0.0001f)
                for (int c = 0; c < 3; ++c) d[c] = uint8_t((g[c] * ga + d[c] * da * (1 - ga)) / oa + 0.5f);
            d[3] = uint8_t(oa * 255 + 0.5f);
        }
    // The text after the old button moves up to the new one.
    for (int y = kClearTop; y < kClearTop + kClearRows; ++y)
        for (int i = 0; i < kTextColumns; ++i) {
            // With a glyph 38 wide the text starts at column 125 instead of 193.
            int x = gw + kGlyphLeft + kTextGap + i;
            if (x >= kStartW) break;
            std::memcpy(at(work, x, y), at(snapshot, kTextFrom + i, y), 4);
        }
    rt_log("glyphs: %s/%s drawn into %016llX", kFolders[family], "start", static_cast<unsigned long long>(hash));
    std::memcpy(rgba, work.data(), bytes);
    composed[key] = std::move(work);
}

}  // namespace

// Any set name not listed here, the empty one included, selects the automatic choice.
void glyphs_init(const std::string& set, bool label) {
    by_label = label;
    forced = set == "xbox" ? kGlyphsXbox
             : set == "playstation" ? kGlyphsPlayStation
             : set == "switch" ? kGlyphsSwitch
             : set == "original" ? kGlyphsOriginal
                                 : -1;
    recompute();
}

// input_update calls this on each pass with the menu closed, so an unchanged type returns without
// a recompute.
void glyphs_connected(int type) {
    if (connected.exchange(type) != type) recompute();
}

void glyphs_used(int type) {
    if (last_used.exchange(type) != type) recompute();
}

// Moves the epoch even though the family is the same; the cached pictures stay.
void glyphs_refresh() { epoch.fetch_add(1); }
int glyphs_family() { return family_now.load(); }
uint32_t glyphs_epoch() { return uint32_t(epoch.load()); }
void glyphs_seen(uint64_t) {}

bool glyphs_known(uint64_t key) {
    for (const Known& k : kKnown)
        if (k.key == key) return true;
    return false;
}

// Overwrites rgba in place, which must hold width * height * 4 bytes. An unknown key, an
// unsuitable size or a missing picture leaves it as it was.
void glyphs_apply(uint64_t key, int width, int height, uint8_t* rgba) {
    // Read once, so a change of family during the call cannot mix two sets.
    const int family = family_now.load();
    if (width < 4 || height < 4 || family == kGlyphsOriginal) return;
    const Known* known = nullptr;
    for (const Known& k : kKnown)
        if (k.key == key) known = &k;
    if (!known) return;
    if (key == kStartKey) {
        if (width != kStartW || height != kStartH) return;
        std::lock_guard lock(mx);
        apply_start(family, key, rgba);
        return;
    }
    // The keyboard has a picture for the start button only.
    if (family == kGlyphsKeyboard && std::strcmp(known->name, "start") != 0) return;
    // Held through loading and composing, since load hands out a pointer into files.
    std::lock_guard lock(mx);
    apply_single(family, known->name, width, height, rgba);
}
