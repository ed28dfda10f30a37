// Stand-in for draw execution until it exists: draw records are skipped, so
// the EFB shows only clears and copies. Says so once.
#include "runtime/log.h"
#include "video/renderer/draw.h"

void draw_init() {}

void draw(uint8_t, uint8_t, const uint8_t*, uint32_t) {
    static bool told = false;
    if (!told) rt_log("video: draws are not executed yet (stand-in)");
    told = true;
}

void draw_state_lost() {}

void draw_idle_step() {}
