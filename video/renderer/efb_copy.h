// EFB copies on the GPU as replay reaches the copy-execute register: to the
// external frame buffer (a blit into a texture kept by address), to textures
// in any copy format (the copy program), and the clear that may follow.
#pragma once

#include <cstdint>

void efb_copy_replay(uint32_t execute);

// Makes `t` a one-level RGBA8 texture of w x h, recreating it when its size
// differs.
struct Tex;
void ensure_rgba_texture(Tex& t, int w, int h);
