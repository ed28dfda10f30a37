// Button glyphs where the front end's room is not linked (the headless test
// programs): no picture set, so the game's own pictures are never replaced.
#include "video/glyphs.h"

void glyphs_init(const std::string&, bool) {}
void glyphs_connected(int) {}
void glyphs_used(int) {}
void glyphs_refresh() {}
int glyphs_family() { return kGlyphsOriginal; }
void glyphs_seen(uint64_t) {}
bool glyphs_known(uint64_t) { return false; }
uint32_t glyphs_epoch() { return 0; }
void glyphs_apply(uint64_t, int, int, uint8_t*) {}
