// The garden's fixed shape, shared by its movement rules and its drawing.
#pragma once

#include "sample/game/scene_math.h"

namespace sample {

constexpr float kGardenHalf = 12.0f;        // the walls stand on the square's edge
constexpr float kWallHeight = 0.7f, kWallHalfThickness = 0.3f;
constexpr float kFenceHeight = 1.0f;        // on top of the walls
constexpr float kWalkLimit = kGardenHalf - 0.8f;
constexpr Vec3 kPoolCentre{4.5f, 0, -3.0f};
constexpr float kPoolHalfX = 2.6f, kPoolHalfZ = 1.9f;
constexpr float kWaterLevel = 0.04f;
constexpr Vec3 kKipStart{kPoolCentre.x, 0, 3.2f};  // facing the pool

}  // namespace sample
