/*
 * Turns a named PNG and a picture in memory into the same byte layout, walks them pixel by pixel
 * and reports the result as text. The same PNG writer serves for renewing a reference and for the
 * pictures left after a mismatch.
 */
#include "tests/frontend/picture_compare.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <cstring>

namespace {

// The surface borrows the vector's pixels without copying them, so rgba must outlive it.
// SDL_PIXELFORMAT_ABGR8888 means the bytes R, G, B, A in memory on a little-endian machine.
bool save(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba.data()), w, h, 32, w * 4,
                                                        SDL_PIXELFORMAT_ABGR8888);
    if (!s) return false;
    bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace

std::string compare_with_reference(const std::string& name, const std::vector<uint8_t>& rgba, int width, int height,
                                   int channel, double share) {
    const std::string reference = std::string(KESTREL_TEST_PICTURES) + "/" + name + ".png";
    // Being set is enough, whatever the value, and nothing is compared then.
    if (std::getenv("KESTREL_UPDATE_PICTURES"))
        return save(reference, rgba, width, height) ? "" : "cannot write " + reference;

    SDL_Surface* loaded = IMG_Load(reference.c_str());
    if (!loaded) return "no reference picture " + reference;
    SDL_Surface* ref = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(loaded);
    std::string result;
    // Checked first, because the loop below uses one width and height for both pictures.
    if (ref->w != width || ref->h != height) {
        result = "size " + std::to_string(width) + "x" + std::to_string(height) + ", reference " +
                 std::to_string(ref->w) + "x" + std::to_string(ref->h);
    } else {
        std::vector<uint8_t> diff(rgba.size(), 0);
        size_t differing = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* a = &rgba[(size_t(y) * width + x) * 4];
                // Rows of an SDL surface can be padded, so the step is pitch and not width * 4.
                const uint8_t* b = static_cast<uint8_t*>(ref->pixels) + y * ref->pitch + x * 4;
                int worst = 0;
                for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(a[c] - b[c]));
                uint8_t* d = &diff[(size_t(y) * width + x) * 4];
                // The difference is shown as grey, four times as strong: 10 gives 40, and from 64
                // on it is white.
                d[0] = d[1] = d[2] = uint8_t(std::min(255, worst * 4));
                d[3] = 255;
                if (worst > channel) ++differing;
            }
        double differing_share = double(differing) / (double(width) * height);
        // Exactly the allowed share still passes: with 0.01 and 10000 pixels, 100 may differ and
        // 101 may not.
        if (differing_share > share) {
            result = std::to_string(differing) + " pixels differ (" + std::to_string(differing_share * 100) + "%)";
            save(name + ".actual.png", rgba, width, height);
            save(name + ".diff.png", diff, width, height);
        }
    }
    SDL_FreeSurface(ref);
    return result;
}
