// The draw log ("PELLAM_DRAWLOG", during the EFB dump frame): one line per
// draw with its pixel-engine state, viewport, projection and first vertex.
#pragma once

#include <cstdint>

void draw_log(uint8_t primitive, uint32_t vertex_count, const uint8_t* first_vertex);

// The uniform values a dumped program is drawn with, once.
void draw_log_uniforms(long program_number, const uint8_t* ps_block);
