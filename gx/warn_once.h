// One-time warnings about features the front end does not model, printed
// by the running guest thread under the hardware lock (g_hw).
#pragma once

#include <set>
#include <string>
#include <string_view>

// The warnings already printed, looked up by their text in place so that a
// repeat allocates nothing; the last one is remembered by its pointer
// (messages are string literals) for the warning repeated at every draw.
struct WarnKey {
    std::string message;
    unsigned value;
};
struct WarnKeyView {
    std::string_view message;
    unsigned value;
};
struct WarnKeyLess {
    using is_transparent = void;
    static WarnKeyView view(const WarnKey& k) { return {k.message, k.value}; }
    static WarnKeyView view(const WarnKeyView& k) { return k; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
        const WarnKeyView x = view(a), y = view(b);
        return x.message != y.message ? x.message < y.message : x.value < y.value;
    }
};
struct GxWarnings {
    std::set<WarnKey, WarnKeyLess> seen;
    const char* last_message = nullptr;
    unsigned last_value = 0;
};

// Prints "gx: <message> <value>" once per distinct pair.
void warn_once(const char* message, unsigned value);
