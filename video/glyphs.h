// Button glyphs: the game's button pictures, recognised by their content and
// redrawn with pictures of the player's controller (or the keyboard), from
// one folder of PNG files per picture set. A hand-over header: the texture
// cache calls the decoding half while decoding (no window or graphics library
// behind the declarations).
#pragma once

#include <cstdint>
#include <string>

// Picture sets.
enum GlyphFamily : int {
    kGlyphsOriginal = 0,  // the game's own pictures
    kGlyphsXbox = 1,
    kGlyphsPlayStation = 2,
    kGlyphsSwitch = 3,
    kGlyphsKeyboard = 4,
};

// Video thread: the set name ("auto", "xbox", "playstation", "switch",
// "original") and face buttons by label or by position.
void glyphs_init(const std::string& set, bool by_label);
// Video thread: the pad type on channel 1 (-1 none), and the device that just
// gave input there (a pad type, or -1 for keyboard and mouse).
void glyphs_connected(int type);
void glyphs_used(int type);
// Asks for every known picture to be decoded again.
void glyphs_refresh();
// The set in force.
int glyphs_family();

// Texture decoding (guest thread): a single-level texture with this content
// key was decoded; true when the key names a picture that may be replaced;
// the value that changes whenever the replacement pictures change; rewrites
// the decoded RGBA8 pixels of a known picture in place.
void glyphs_seen(uint64_t key);
bool glyphs_known(uint64_t key);
uint32_t glyphs_epoch();
void glyphs_apply(uint64_t key, int width, int height, uint8_t* rgba);
