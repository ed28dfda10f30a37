// Texture state before a draw: which maps the TEV reads, and making each of
// them available to the renderer as a cached texture, a fresh upload or an
// EFB copy.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct TexEntry {
    uint32_t address;
    uint32_t descriptor;  // format | width << 4 | height << 16
    uint32_t levels;
    uint64_t palette_hash;
    uint32_t id;
    uint64_t hash;        // of the texture bytes at the last check
    uint32_t gen;         // tex_gen at the last check
    uint32_t glyph_epoch;
};

// The texture cache's part of the front end's state: TMEM, the textures the
// renderer holds and the dump settings; the running guest thread changes
// them under the hardware lock (g_hw).
struct GxTextureCache {
    std::vector<uint8_t> tmem = std::vector<uint8_t>(1 << 20);
    uint8_t tex_dirty = 0xFF;
    uint32_t tex_gen = 1;
    uint32_t tex_next_id = 1;
    std::unordered_multimap<uint64_t, TexEntry> tcache;
    uint64_t map_bound[8] = {};
    std::string dump_dir;         // PELLAM_TEXDUMP; empty: no dumps
    long dump_min_texels = 4096;  // PELLAM_TEXDUMP_MIN
    unsigned dumped = 0;
};

// Bit m set when texture map m is read by a TEV or indirect stage.
uint8_t gx_used_maps(const uint32_t bp[256]);

// Brings the used, dirty maps up to date; appends texture records.
void sync_textures();
