// Texture state before a draw: which maps the TEV reads, and making each of
// them available to the renderer as a cached texture, a fresh upload or an
// EFB copy.
#pragma once

#include <cstdint>

// Bit m set when texture map m is read by a TEV or indirect stage.
uint8_t gx_used_maps(const uint32_t bp[256]);

// Brings the used, dirty maps up to date; appends texture records.
void sync_textures();
