// The overlay's panels on the GPU: an RGBA image uploaded as a texture and
// drawn as a screen-aligned quad over the finished picture.
#pragma once

#include <cstdint>
#include <vector>

// Uploads the image, (re)creating the texture when there is none or its size
// changed.
void ov_upload(unsigned& texture, int& tex_w, int& tex_h, const std::vector<uint8_t>& pixels, int width, int height);

// Draws the texture at (x, y), w x h window pixels (origin top-left), into
// the window's framebuffer with alpha blending. Draws nothing while the quad
// program cannot be built.
void ov_quad(unsigned texture, int x, int y, int w, int h, int window_w, int window_h);
