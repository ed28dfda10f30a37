// The 2D layers over the garden: the title screen (the game's name, the
// line from title.txt, the best score and the "press start" prompt drawn
// with the start button picture) and the score shown during play.
#pragma once

#include <cstdint>

#include "runtime/ppc_interface.h"

namespace sample {

// Reads the title line and the start button picture from the disc, and the font.
void title_init(PPCContext& ctx);

void title_draw(uint32_t frame, uint32_t best_score);
void score_draw(uint32_t score, uint32_t orbs_left, uint32_t best_score);

}  // namespace sample
