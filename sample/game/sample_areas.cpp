#include "sample/game/sample_areas.h"

#include <cmath>

using namespace sample;

std::vector<Area> sample_areas() {
    std::vector<Area> areas(kAreaCount);
    // Area 0: a ring of five; area 1: two rows of three; area 2: a spiral of
    // eight, rising (the last ones want a jump). All clear of the pool in the middle.
    areas[0].tint = 0x9FE0A0FF;
    areas[0].orb_count = 5;
    for (uint32_t i = 0; i < 5; ++i) {
        const double a = 2 * M_PI * i / 5;
        areas[0].orbs[i] = {float(6.0 * std::cos(a)), float(6.0 * std::sin(a)), 1.1f};
    }
    areas[1].tint = 0xA0C0FFFF;
    areas[1].orb_count = 6;
    for (uint32_t i = 0; i < 6; ++i) areas[1].orbs[i] = {float(-6.0 + 6.0 * (i % 3)), i < 3 ? -8.0f : 8.5f, 1.1f};
    areas[2].tint = 0xFFC890FF;
    areas[2].orb_count = 8;
    for (uint32_t i = 0; i < 8; ++i) {
        const double a = 0.9 * i, r = 3.5 + 0.6 * i;
        areas[2].orbs[i] = {float(r * std::cos(a)), float(r * std::sin(a)), float(1.1 + 0.1 * i)};
    }
    for (uint32_t n = 0; n < kAreaCount; ++n) areas[n].number = n;
    return areas;
}

std::vector<DiscFile> sample_area_files() {
    std::vector<DiscFile> files;
    for (const Area& area : sample_areas()) {
        char name[16];
        area_file_name(area.number, name);
        files.push_back({name, encode_area(area)});
    }
    return files;
}
