// A small CPU canvas for the overlay's panels: solid fills, diagonal stripes,
// frames, filled and outlined polygons, a rounded rectangle, and alpha masks
// (rendered text) blended in a colour. Opaque RGB; no antialiasing except
// what the masks carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Rgb {
    uint8_t r, g, b;
};

struct Point {
    float x, y;
};

class Canvas {
public:
    Canvas(int width, int height);

    int width() const { return w_; }
    int height() const { return h_; }
    Rgb at(int x, int y) const { return px_[size_t(y) * w_ + x]; }

    void set(int x, int y, Rgb colour) { plot(x, y, colour); }
    void fill(Rgb colour);
    // Lines x + y = s for s = 0, step, 2 step, ..., each `pen` pixels wide.
    void diagonal_stripes(int step, int pen, Rgb colour);
    // A frame of `pen` pixels centred on the rectangle's edges (right and
    // bottom exclusive).
    void frame(int x0, int y0, int x1, int y1, int pen, Rgb colour);
    // A convex polygon: filled, or its edges drawn `pen` pixels wide.
    void fill_polygon(const std::vector<Point>& corners, Rgb colour);
    void outline_polygon(const std::vector<Point>& corners, float pen, Rgb colour);
    // True for pixels inside the rectangle with corners rounded to ellipses
    // of `corner` pixels across.
    bool in_rounded_rect(int x, int y, int corner) const;
    // Blends a coverage mask (`mask_w` x `mask_h`, one byte per pixel) in
    // `colour` with its top-left corner at (x, y), clipped to the canvas and
    // to the columns [clip_x0, clip_x1).
    void blend_mask(const uint8_t* mask, int mask_w, int mask_h, int x, int y, Rgb colour, int clip_x0 = 0,
                    int clip_x1 = 1 << 30);

private:
    void plot(int x, int y, Rgb colour) {
        if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[size_t(y) * w_ + x] = colour;
    }
    int w_, h_;
    std::vector<Rgb> px_;
};
