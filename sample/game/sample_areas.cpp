#include "sample/game/sample_areas.h"

#include <algorithm>
#include <cmath>
#include <iterator>

using namespace sample;

std::vector<Area> sample_areas() {
    std::vector<Area> areas(kAreaCount);
    // Areas 0 and 1: orbs scattered over the lawn (the first one on Kip's way
    // to the pool); area 2: a spiral of eight, rising, the last ones wanting a jump.
    areas[0].tint = 0x6FE0FFFF;
    areas[0].orb_count = 6;
    const Orb first[] = {{-3, 2, 1.1f}, {4.5f, 1.6f, 1.1f}, {-6, -3, 1.1f}, {0, -6.5f, 1.1f}, {7.5f, 2.5f, 1.1f}, {-2, -1.5f, 1.1f}};
    std::copy(std::begin(first), std::end(first), areas[0].orbs);
    areas[1].tint = 0xFFB070FF;
    areas[1].orb_count = 6;
    const Orb second[] = {{-7, 6, 1.1f}, {7, -7, 1.1f}, {-4, -7.5f, 1.1f}, {2, 0, 1.1f}, {8.5f, 7, 1.1f}, {-8, -0.5f, 1.1f}};
    std::copy(std::begin(second), std::end(second), areas[1].orbs);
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
