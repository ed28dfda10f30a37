// One-time warnings about features the front end does not model. A repeat
// (the same draw-time warning for every draw) costs a lookup, never an
// allocation: the set is searched by the message's text in place.
#include "gx/warn_once.h"

#include <string_view>

#include "gx/gx_state.h"
#include "runtime/log.h"

void warn_once(const char* message, unsigned value) {
    GxWarnings& w = g_gx->warned;
    if (message == w.last_message && value == w.last_value) return;
    const WarnKeyView key{message, value};
    if (w.seen.find(key) == w.seen.end()) {
        w.seen.emplace(WarnKey{message, value});
        rt_log("gx: %s %X", message, value);
    }
    w.last_message = message;
    w.last_value = value;
}
