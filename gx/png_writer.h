// Writes RGBA8 images as PNG files with stored (uncompressed) deflate blocks.
#pragma once

#include <string>

// `rgba` holds width x height pixels, rows top first. Does nothing when the
// file cannot be created.
void write_png(const std::string& path, int width, int height, const unsigned char* rgba);
