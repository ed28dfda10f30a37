// The garden's pictures, drawn by the game into guest memory at start-up:
// grass, stone, a leafy cut-out, fence pickets, Kip's fur, an orb's glow and
// the ripple map the pool's indirect stage reads.
#pragma once

#include "sample/toolkit/guest_gx.h"

namespace sample {

struct GardenTextures {
    guest::gx::Texture grass, stone, leaves, fence, fur, glow, ripple;
};

// Draws them all (once) and returns their descriptions.
GardenTextures make_garden_textures();

}  // namespace sample
