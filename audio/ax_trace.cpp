/*
 * Decides whether the current frame is traced, opening the file once from a diagnostic setting and
 * then comparing g_ax_frame with the window.
 */
#include "audio/ax_trace.h"

#include <cstdlib>

#include "audio/ax_mixer.h"
#include "runtime/env_diagnostics.h"
#include "runtime/log.h"

namespace {

struct Window {
    unsigned long long first = 0, count = 0;
    FILE* file = nullptr;
};

Window open_window() {
    Window w;
    const char* value = env_diagnostic(EnvDiagnostic::kAxTrace);
    if (!value) return w;
    char* rest = nullptr;
    w.first = std::strtoull(value, &rest, 10);
    if (*rest == ':') w.count = std::strtoull(rest + 1, nullptr, 10);
    w.file = std::fopen("axtrace.txt", "w");
    if (!w.file) rt_log("ax: cannot create axtrace.txt");
    return w;
}

}  // namespace

FILE* ax_trace() {
    static const Window window = open_window();
    // Subtracting avoids the overflow first + count could have: with 10:3, frame 12 gives 2 and
    // passes, frame 13 gives 3 and stops.
    if (!window.file || g_ax_frame < window.first || g_ax_frame - window.first >= window.count) return nullptr;
    return window.file;
}
