// Picture tests against reference PNGs kept in tests/render/reference/. A
// comparison passes when at most `max_share` of the pixels differ by more
// than `tolerance` in any channel, so a new Mesa release does not break it;
// on failure the actual picture and a difference image (differing pixels
// red) are written to the test output directory. With the environment
// variable RENDER_UPDATE_REFERENCES set, the reference is (re)written
// instead (scripts/update-render-references).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // rows top first
};

// Reads a PNG written by the program's own writer (8-bit RGBA, stored
// deflate blocks); false for anything else.
bool read_stored_png(const std::string& path, Picture& out);

// Empty when the picture matches reference NAME.png, else what differs.
std::string compare_with_reference(const std::string& name, const Picture& actual, int tolerance = 8,
                                   double max_share = 0.002);
