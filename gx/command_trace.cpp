// The per-frame text trace of the command stream: one frame, chosen by
// PELLAM_GXTRACE or by gx_trace_next_frame, written to gxtrace_<frame>.txt.
#include <cerrno>
#include <cstring>

#include "gx/command_trace.h"
#include "gx/gx_state.h"
#include "runtime/log.h"

FILE* trace_file() {
    GxState& g = *g_gx;
    const long frame = static_cast<long>(g.st[kStFrames]);
    if (!g.trace_file && g.trace_next.exchange(false)) {
        g.trace_want = frame + 1;
        rt_log("gx: tracing frame %ld to gxtrace_%ld.txt", g.trace_want, g.trace_want);
    }
    if (g.trace_want < 0) return nullptr;
    if (frame > g.trace_want) {
        if (g.trace_file) fclose(g.trace_file);
        g.trace_file = nullptr;
        g.trace_want = -1;
        return nullptr;
    }
    if (frame != g.trace_want) return nullptr;
    if (!g.trace_file) {
        char name[64];
        snprintf(name, sizeof name, "gxtrace_%ld.txt", frame);
        g.trace_file = fopen(name, "w");
        if (!g.trace_file) {
            rt_log("gx: cannot write %s: %s", name, strerror(errno));
            g.trace_want = -1;
        }
    }
    return g.trace_file;
}
