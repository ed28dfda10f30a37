// Orb layouts built into the game, standing in for the area files the
// loader thread reads from the disc until that loader is wired in.
#pragma once

#include "sample/game/garden_scene.h"

namespace sample {

inline OrbLayout standin_area(uint32_t n) {
    static const OrbLayout kAreas[2] = {
        {6, {{-3, 1.1f, 2}, {3.5f, 1.1f, 3}, {-6, 1.1f, -3}, {0, 1.1f, -6.5f}, {7.5f, 1.1f, 2.5f}, {-2, 1.1f, -1.5f}},
         0x6FE0FFFF},
        {6, {{-7, 1.1f, 6}, {7, 1.1f, -7}, {-4, 1.1f, -7.5f}, {2, 1.1f, 0}, {8.5f, 1.1f, 7}, {-8, 1.1f, -0.5f}},
         0xFFB070FF},
    };
    return kAreas[n % 2];
}

}  // namespace sample
