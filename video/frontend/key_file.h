// The key bindings file: which keys and mouse buttons press which Wii Remote
// and Classic Controller buttons, and three input settings. Plain text made
// to be edited by hand; names are compared without regard to case.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One keyboard or mouse binding.
struct Binding {
    int scancode = 0;       // SDL scancode; 0 for a mouse binding
    unsigned mouse = 0;     // SDL mouse button mask; 0 for a key binding
    uint32_t bits = 0;      // Remote or Classic bits it presses
    bool shake = false;     // the Remote's Shake
    bool drag = false;      // a mouse binding that counts only in a fast movement
    bool classic = false;   // from the Classic Controller section
};

// What the key file sets. The settings persist between loads unless a file
// sets them.
struct KeyBindings {
    std::vector<Binding> bindings;
    int input = 0;                // 0 auto, 1 pad, 2 keyboard
    bool face_by_label = false;
    float dead_zone = 0.15f;
};

// The text written when the file is missing, byte for byte.
extern const char kDefaultKeys[];

// Parses `text` into `keys`, appending bindings and setting the settings it
// meets; bad lines are logged with `name` and their line number and skipped.
// With `whole` false only the Classic Controller section is used. True when
// the text has a Classic Controller section header.
bool parse_keys(const std::string& text, const std::string& name, bool whole, KeyBindings& keys);

// Loads the file at `path` (writing the default text there when it is
// missing) into `keys`: the bindings are replaced, the settings kept unless
// set. A file without a Classic Controller section also gets the default one.
void load_keys(const std::string& path, KeyBindings& keys);

// Binds Classic Controller button `button` to the key named `key` in the
// file at `path`: its line in the Classic Controller section is replaced, or
// a line is added after that section's last binding. Every other line is
// kept; the file is replaced whole with CR LF line ends, never truncated by
// a failure (which logs one line).
void keys_write_binding(const std::string& path, const std::string& button, const std::string& key);
