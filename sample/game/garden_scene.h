// Kip's garden: the walled lawn with its fence, bushes and pool, Kip, and the
// orbs of the current area; how they move each frame and how they are drawn
// (a mirrored pass copied into the pool's reflection, then the scene itself).
#pragma once

#include <cstdint>

#include "runtime/ppc_interface.h"
#include "sample/game/pad_input.h"
#include "sample/game/scene_math.h"

namespace sample {

constexpr uint32_t kGardenMaxOrbs = 16;

// An area: where its orbs float and the colour they glow in (0xRRGGBBAA).
struct OrbLayout {
    uint32_t count = 0;
    Vec3 at[kGardenMaxOrbs];
    uint32_t tint = 0;
};

struct Garden {
    Vec3 kip;
    float facing = 3.14159265f;  // radians about the vertical; 0 faces +z
    float rise = 0;              // vertical speed while in the air
    OrbLayout area;
    bool collected[kGardenMaxOrbs] = {};
    uint32_t left = 0;           // orbs not yet collected
    uint32_t score = 0;
    uint32_t frame = 0;
    Vec3 eye, target;            // the camera, following Kip
};

struct Camera {
    Vec3 eye, target;
};

// What happened during a frame's update.
enum GardenEvent : uint32_t { kCollected = 1, kJumped = 2, kAreaCleared = 4 };

// Draws the textures and builds the display lists of the garden (once).
void garden_init();

// A new round: Kip at the start, score 0, the orbs of `area`.
void garden_start(Garden& g, const OrbLayout& area);
// The next area's orbs, Kip and the score staying.
void garden_set_area(Garden& g, const OrbLayout& area);
// One frame of play; returns the GardenEvent bits.
uint32_t garden_update(Garden& g, const PadInput& pad);
// Where orb i floats this frame.
Vec3 orb_position(const Garden& g, uint32_t i);
// The title screen's view over the garden.
Camera title_camera();
Camera play_camera(const Garden& g);

// The scene as `camera` sees it, pool reflection included.
void garden_draw(const Garden& g, const Camera& camera);

}  // namespace sample
