// Stand-in for the button glyphs until they exist: no picture is known, so
// every texture keeps its own pixels.
#include "video/glyphs.h"

void glyphs_seen(uint64_t) {}
bool glyphs_known(uint64_t) { return false; }
uint32_t glyphs_epoch() { return 0; }
void glyphs_apply(uint64_t, int, int, uint8_t*) {}
