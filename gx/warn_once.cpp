// One-time warnings about features the front end does not model.
#include "gx/gx_state.h"
#include "runtime/log.h"

void warn_once(const char* message, unsigned value) {
    if (g_gx->warned.emplace(message, value).second) rt_log("gx: %s %X", message, value);
}
