/*
 * Turns a timed text script into pad input. Parsing yields a list of items, and the lookup walks
 * that whole list for a given moment and keeps nothing between calls, so times may be asked for in
 * any order. Buttons stay Remote bits until pad_script_classic translates them through the same
 * letter table.
 */
#include "video/pad_script.h"

#include <cstdlib>
#include <sstream>

#include "video/pad_state.h"

namespace {

constexpr double kPressSeconds = 0.15;

struct Letter {
    char letter;
    uint32_t remote;
    uint32_t classic;
};

constexpr Letter kLetters[] = {
    {'A', kRemoteA, kClassicA},       {'B', kRemoteB, kClassicB},         {'1', kRemote1, kClassicX},
    {'2', kRemote2, kClassicY},       {'+', kRemotePlus, kClassicPlus},   {'-', kRemoteMinus, kClassicMinus},
    {'H', kRemoteHome, kClassicHome}, {'U', kRemoteUp, kClassicUp},       {'D', kRemoteDown, kClassicDown},
    {'L', kRemoteLeft, kClassicLeft}, {'R', kRemoteRight, kClassicRight},
};

}  // namespace

std::vector<PadScriptItem> parse_pad_script(const std::string& text) {
    std::vector<PadScriptItem> items;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        const char* s = word.c_str();
        char* end = nullptr;
        PadScriptItem item;
        item.at = std::strtod(s, &end);
        // Without the end == s test, ":A" would pass as a press at 0, since strtod reads no number
        // and leaves end on the colon.
        if (end == s || *end != ':') break;
        const char* rest = end + 1;
        if (*rest == '@') {
            item.pointer = true;
            item.x = std::strtof(rest + 1, &end);
            item.y = *end == ',' ? std::strtof(end + 1, nullptr) : 0.0f;
        } else {
            for (; *rest; ++rest) {
                if (*rest == 'X') item.shake = true;
                for (const Letter& l : kLetters)
                    if (l.letter == *rest) item.buttons |= l.remote;
            }
        }
        items.push_back(item);
    }
    return items;
}

PadScriptState pad_script_at(const std::vector<PadScriptItem>& items, double seconds) {
    PadScriptState state;
    for (const PadScriptItem& item : items) {
        // Items need not be sorted: among the pointer items already started, the last in the list
        // wins, whatever its time.
        if (seconds < item.at) continue;
        if (item.pointer) {
            state.has_pointer = true;
            state.x = item.x;
            state.y = item.y;
        } else if (seconds < item.at + kPressSeconds) {
            // Presses add up: with "1:A 1.1:B", both buttons are held at 1.12.
            state.buttons |= item.buttons;
            state.shake |= item.shake;
        }
    }
    return state;
}

uint32_t pad_script_classic(uint32_t remote_buttons) {
    uint32_t out = 0;
    for (const Letter& l : kLetters)
        if (remote_buttons & l.remote) out |= l.classic;
    return out;
}
