// The game layer of Tandemry Kip 2: the game's own debug console writer.
#include <cstdio>

#include "boot/game_layer.h"
#include "runtime/log.h"
#include "runtime/guest_text.h"
#include "runtime/ppc_interface.h"

namespace {

// qz_write_console(text, count) -> count: the bytes go to standard output as they are.
void write_console(PPCContext& ctx) {
    const uint32_t n = ctx.r[4];
    write_guest_bytes(stdout, ctx.r[3], n);
    fflush(stdout);
    ctx.r[3] = n;
}

void install() {
    // The guest routine is replaced entirely; its own body is not kept.
    if (!ppc_hook("qz_write_console", write_console)) rt_die("qz_write_console is missing from the build");
}

const RtGameLayer layer("Tandemry Kip 2", install);

}  // namespace
