// The input script of PELLAM_PAD: timed Wii Remote presses and pointer
// positions, for runs without a player. Items are separated by spaces, each
// "SECONDS:LETTERS" (held for 0.15 s) or "SECONDS:@X,Y" (kept from then on).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PadScriptItem {
    double at = 0;            // seconds since the first input update
    uint32_t buttons = 0;     // Remote buttons
    bool shake = false;
    bool pointer = false;     // a pointer item
    float x = 0, y = 0;
};

// Parsing stops at the first item that does not start with a number and ":".
std::vector<PadScriptItem> parse_pad_script(const std::string& text);

struct PadScriptState {
    uint32_t buttons = 0;
    bool shake = false;
    bool has_pointer = false;
    float x = 0, y = 0;
};

// What the script holds `seconds` after the first update.
PadScriptState pad_script_at(const std::vector<PadScriptItem>& items, double seconds);

// The script's Remote buttons as Classic Controller buttons.
uint32_t pad_script_classic(uint32_t remote_buttons);
