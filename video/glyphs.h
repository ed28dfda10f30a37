// Button glyphs: the game's button pictures, recognised by their content and
// redrawn for the player's controller. A hand-over header: the texture cache
// calls these while decoding (no window or graphics library behind them).
#pragma once

#include <cstdint>

// A single-level texture with this content key was decoded.
void glyphs_seen(uint64_t key);
// True when the key names a picture that may be replaced.
bool glyphs_known(uint64_t key);
// Changes whenever the replacement pictures change.
uint32_t glyphs_epoch();
// May rewrite the decoded RGBA8 pixels of a known picture.
void glyphs_apply(uint64_t key, int width, int height, uint8_t* rgba);
