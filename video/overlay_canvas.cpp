/*
 * Draws shapes and text masks into one row-major array of pixels. Shapes overwrite what is there
 * and blend_mask mixes with it, so the order of calls decides what ends up on top. The polygon and
 * rounded-corner tests sample at pixel centres, half a pixel in from the pixel's corner. Drawing
 * is clipped to the canvas, either by loop bounds or pixel by pixel in plot.
 */
#include "video/overlay_canvas.h"

#include <algorithm>
#include <cmath>

Canvas::Canvas(int width, int height) : w_(width), h_(height), px_(size_t(width) * height, Rgb{0, 0, 0}) {}

void Canvas::fill(Rgb colour) { std::fill(px_.begin(), px_.end(), colour); }

void Canvas::diagonal_stripes(int step, int pen, Rgb colour) {
    // Whether a pixel lies on a line depends only on (x + y + 1) mod step:
    // its distance to the nearest line, measured along x + y.
    const float reach = pen / 2.0f * std::sqrt(2.0f);
    // One flag per remainder, so `step` must be positive. The square root of two turns half the
    // pen width into a distance along x + y: step 10 and pen 2 give a reach of about 1.41, which
    // marks remainders 0, 1 and 9.
    std::vector<char> on(static_cast<size_t>(step));
    for (int d = 0; d < step; ++d) on[size_t(d)] = std::min(d, step - d) <= reach;
    for (int y = 0; y < h_; ++y) {
        Rgb* row = &px_[size_t(y) * w_];
        for (int x = 0, d = (y + 1) % step; x < w_; ++x, d = d + 1 == step ? 0 : d + 1)
            if (on[size_t(d)]) row[x] = colour;
    }
}

void Canvas::frame(int x0, int y0, int x1, int y1, int pen, Rgb colour) {
    // An odd pen puts its extra pixel right and down: pen 3 covers one pixel before the edge, the
    // edge itself and one after.
    const int before = pen / 2, after = pen - before;
    auto band = [&](int ax, int ay, int bx, int by) {
        for (int y = std::max(ay, 0); y < std::min(by, h_); ++y)
            for (int x = std::max(ax, 0); x < std::min(bx, w_); ++x) px_[size_t(y) * w_ + x] = colour;
    };
    band(x0 - before, y0 - before, x1 - 1 + after, y0 + after);          // top
    band(x0 - before, y1 - 1 - before, x1 - 1 + after, y1 - 1 + after);  // bottom
    band(x0 - before, y0 - before, x0 + after, y1 - 1 + after);          // left
    band(x1 - 1 - before, y0 - before, x1 - 1 + after, y1 - 1 + after);  // right
}

void Canvas::fill_polygon(const std::vector<Point>& c, Rgb colour) {
    float top = h_, bottom = 0;
    for (const Point& p : c) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    for (int y = std::max(0, int(top)); y < std::min(h_, int(std::ceil(bottom))); ++y) {
        // These starting values give an empty span when no edge crosses the row.
        float cy = y + 0.5f, left = w_, right = -1;
        for (size_t i = 0; i < c.size(); ++i) {
            Point a = c[i], b = c[(i + 1) % c.size()];
            // Skips edges that do not cross this row's centre line. Horizontal edges always fall
            // here, so the division below never has a zero divisor.
            if ((a.y <= cy) == (b.y <= cy)) continue;
            float x = a.x + (cy - a.y) / (b.y - a.y) * (b.x - a.x);
            left = std::min(left, x), right = std::max(right, x);
        }
        // Fills pixels whose centre lies from `left` up to but not including `right`: 2.3 to 5.5
        // fills columns 2 to 4. Polygons sharing an edge therefore do not overlap.
        for (int x = std::max(0, int(std::ceil(left - 0.5f))); x < std::min(w_, int(std::ceil(right - 0.5f))); ++x)
            px_[size_t(y) * w_ + x] = colour;
    }
}

void Canvas::outline_polygon(const std::vector<Point>& c, float pen, Rgb colour) {
    const float r = pen / 2;
    for (size_t i = 0; i < c.size(); ++i) {
        Point a = c[i], b = c[(i + 1) % c.size()];
        int x0 = int(std::floor(std::min(a.x, b.x) - r)), x1 = int(std::ceil(std::max(a.x, b.x) + r));
        int y0 = int(std::floor(std::min(a.y, b.y) - r)), y1 = int(std::ceil(std::max(a.y, b.y) + r));
        float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                float px = x + 0.5f, py = y + 0.5f;
                // The nearest point on the edge, held between its ends, which rounds the line's
                // ends and joins. An edge of zero length becomes a dot.
                float t = len2 > 0 ? std::clamp(((px - a.x) * dx + (py - a.y) * dy) / len2, 0.0f, 1.0f) : 0;
                float ex = a.x + t * dx - px, ey = a.y + t * dy - py;
                if (ex * ex + ey * ey <= r * r) plot(x, y, colour);
            }
    }
}

bool Canvas::in_rounded_rect(int x, int y, int corner) const {
    const float r = corner / 2.0f;
    float px = x + 0.5f, py = y + 0.5f;
    // The rectangle is the whole canvas. Away from the corners the clamped point equals the pixel
    // centre or differs along one axis only. `corner` must not exceed the width or height, or the
    // clamp limits would cross.
    float cx = std::clamp(px, r, w_ - r), cy = std::clamp(py, r, h_ - r);
    float dx = px - cx, dy = py - cy;
    return dx * dx + dy * dy <= r * r;
}

void Canvas::blend_mask(const uint8_t* mask, int mask_w, int mask_h, int x, int y, Rgb colour, int clip_x0,
                        int clip_x1) {
    const int left = std::max({0, x, clip_x0}), right = std::min({w_, x + mask_w, clip_x1});
    for (int j = std::max(0, y); j < std::min(h_, y + mask_h); ++j)
        for (int i = left; i < right; ++i) {
            unsigned a = mask[size_t(j - y) * mask_w + (i - x)];
            if (!a) continue;
            Rgb& d = px_[size_t(j) * w_ + i];
            // Adding 127 rounds to nearest: 200 over 100 at coverage 128 gives 150. Coverage 255
            // gives exactly `colour`.
            d.r = uint8_t((colour.r * a + d.r * (255 - a) + 127) / 255);
            d.g = uint8_t((colour.g * a + d.g * (255 - a) + 127) / 255);
            d.b = uint8_t((colour.b * a + d.b * (255 - a) + 127) / 255);
        }
}
