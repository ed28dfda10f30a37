/*
 * Checks a rendered picture against a stored PNG, pixel by pixel. compare_with_reference loads the
 * reference through read_stored_png and returns an empty string for a match, or else a description
 * of the problem. On a failure it writes the actual picture to the output directory, and a
 * difference picture too when the sizes agree. With RENDER_UPDATE_REFERENCES set it writes the
 * reference instead of comparing, so each call then reports a match.
 */
#include "tests/support/golden_image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "gx/png_writer.h"

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

std::string output_path(const std::string& name) {
    std::filesystem::create_directories(TEST_OUTPUT_DIR);
    return std::string(TEST_OUTPUT_DIR) + "/" + name;
}

}  // namespace

// Joins the IDAT chunks into one zlib stream, unpacks its blocks, then strips the filter byte from
// each row. A false return can leave `out` with a size but no matching pixels, so use it only on
// true.
bool read_stored_png(const std::string& path, Picture& out) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The 8-byte signature plus the 25 bytes of IHDR: length 4, type 4, data 13, CRC 4.
    if (file.size() < 8 + 25) return false;
    std::vector<uint8_t> zlib;
    size_t at = 8;
    while (at + 12 <= file.size()) {
        const uint32_t length = be32(&file[at]);
        const std::string type(file.begin() + at + 4, file.begin() + at + 8);
        if (at + 12 + length > file.size()) return false;
        const uint8_t* data = &file[at + 8];
        if (type == "IHDR") {
            out.width = int(be32(data));
            out.height = int(be32(data + 4));
            // 8 bits a channel and colour type 6, RGBA, which gives the four bytes a pixel used
            // below.
            if (data[8] != 8 || data[9] != 6) return false;
        } else if (type == "IDAT") {
            zlib.insert(zlib.end(), data, data + length);
        }
        at += 12 + length;
    }
    // Stored deflate blocks only: a header byte, LEN, NLEN, the bytes.
    std::vector<uint8_t> raw;
    size_t z = 2;
    for (bool last = false; !last;) {
        // Bit 0 of the header byte marks the last block, and bits 1 and 2 are its type, 0 for
        // stored. A stream that runs out before its last block fails here.
        if (z + 5 > zlib.size() || (zlib[z] & 6) != 0) return false;
        last = zlib[z] & 1;
        const size_t n = size_t(zlib[z + 1]) | size_t(zlib[z + 2]) << 8;
        z += 5;
        if (z + n > zlib.size()) return false;
        raw.insert(raw.end(), zlib.begin() + z, zlib.begin() + z + n);
        z += n;
    }
    const size_t row = size_t(out.width) * 4;
    // A filter byte precedes each row's pixels, so 160 x 120 needs 641 * 120 = 76920 bytes.
    if (raw.size() != (row + 1) * out.height) return false;
    out.rgba.resize(row * out.height);
    for (int y = 0; y < out.height; ++y) {
        if (raw[y * (row + 1)] != 0) return false;
        std::copy_n(raw.begin() + y * (row + 1) + 1, row, out.rgba.begin() + y * row);
    }
    return true;
}

std::string compare_with_reference(const std::string& name, const Picture& actual, int tolerance, double max_share) {
    const std::string reference_path = std::string(TEST_REFERENCE_DIR) + "/" + name + ".png";
    if (std::getenv("RENDER_UPDATE_REFERENCES")) {
        write_png(reference_path, actual.width, actual.height, actual.rgba.data());
        return {};
    }
    Picture reference;
    std::string problem;
    if (!read_stored_png(reference_path, reference)) {
        problem = "no readable reference " + reference_path;
    } else if (reference.width != actual.width || reference.height != actual.height) {
        problem = "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) + ", reference " +
                  std::to_string(reference.width) + "x" + std::to_string(reference.height);
    } else {
        std::vector<uint8_t> diff(actual.rgba.size());
        size_t differing = 0;
        for (size_t p = 0; p < actual.rgba.size(); p += 4) {
            bool differs = false;
            for (int c = 0; c < 4; ++c) differs |= std::abs(int(actual.rgba[p + c]) - int(reference.rgba[p + c])) > tolerance;
            differing += differs;
            // Dividing before adding keeps grey at 63 * 3 = 189 or less, so the red of differing
            // pixels stands out.
            const uint8_t grey = uint8_t(actual.rgba[p] / 4 + actual.rgba[p + 1] / 4 + actual.rgba[p + 2] / 4);
            diff[p] = differs ? 255 : grey;
            diff[p + 1] = differs ? 0 : grey;
            diff[p + 2] = differs ? 0 : grey;
            diff[p + 3] = 255;
        }
        const double share = double(differing) / double(actual.width * actual.height);
        if (share <= max_share) return {};
        problem = std::to_string(differing) + " pixels differ by more than " + std::to_string(tolerance);
        write_png(output_path(name + ".diff.png"), actual.width, actual.height, diff.data());
    }
    write_png(output_path(name + ".actual.png"), actual.width, actual.height, actual.rgba.data());
    return problem + " (actual and difference images in " TEST_OUTPUT_DIR ")";
}
