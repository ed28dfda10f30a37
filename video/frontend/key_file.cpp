// The key file's grammar, its loader and its one writer.
#include "video/frontend/key_file.h"

#include <SDL_scancode.h>
#include <SDL_keyboard.h>
#include <strings.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "platform/replace_file.h"
#include "platform/text_file.h"
#include "runtime/log.h"
#include "video/pad_state.h"

namespace {

// One button's spelling in the file and the bits it presses. find_name returns the first entry
// that matches, so a name must appear once in its table.
struct Name {
    const char* name;
    uint32_t bits;
};

// Shake carries no bits: add_bindings recognises it by this name and sets Binding::shake instead,
// so the spelling here and there must stay the same.
constexpr Name kRemoteNames[] = {
    {"A", kRemoteA}, {"B", kRemoteB}, {"Up", kRemoteUp}, {"Down", kRemoteDown},
    {"Left", kRemoteLeft}, {"Right", kRemoteRight}, {"Plus", kRemotePlus}, {"Minus", kRemoteMinus},
    {"1", kRemote1}, {"2", kRemote2}, {"Shake", 0}, {"Raise", kRemoteRaise},
    {"Raise Alt", kRemoteRaiseAlt}, {"C", kRemoteC}, {"Z", kRemoteZ},
    {"Stick Up", kRemoteStickUp}, {"Stick Down", kRemoteStickDown},
    {"Stick Left", kRemoteStickLeft}, {"Stick Right", kRemoteStickRight}, {"Walk", kRemoteWalk},
};

constexpr Name kClassicNames[] = {
    {"A", kClassicA}, {"B", kClassicB}, {"X", kClassicX}, {"Y", kClassicY},
    {"L", kClassicL}, {"R", kClassicR}, {"ZL", kClassicZL}, {"ZR", kClassicZR},
    {"Plus", kClassicPlus}, {"Minus", kClassicMinus}, {"Home", kClassicHome},
    {"Up", kClassicUp}, {"Down", kClassicDown}, {"Left", kClassicLeft}, {"Right", kClassicRight},
    {"Left Stick Up", kClassicLeftStickUp}, {"Left Stick Down", kClassicLeftStickDown},
    {"Left Stick Left", kClassicLeftStickLeft}, {"Left Stick Right", kClassicLeftStickRight},
    {"Right Stick Up", kClassicRightStickUp}, {"Right Stick Down", kClassicRightStickDown},
    {"Right Stick Left", kClassicRightStickLeft}, {"Right Stick Right", kClassicRightStickRight},
};

// A mouse button's spelling in the file. Two entries may share a mask and differ only in `drag`,
// which is copied into the Binding.
struct MouseName {
    const char* name;
    unsigned mask;
    bool drag;
};

// The masks follow SDL's order of left, middle, right, X1, X2, so the middle button is 2 and the
// right one 4.
constexpr MouseName kMouseNames[] = {
    {"Mouse Left", 1, false}, {"Mouse Right", 4, false}, {"Mouse Middle", 2, false},
    {"Mouse X1", 8, false},   {"Mouse X2", 16, false},   {"Drag Left", 1, true},
    {"Drag Right", 4, true},  {"Drag Middle", 2, true},
};

// parse_keys picks this text or kNotClassic at run time as the format string, so both must take
// the file name and then the line number.
constexpr char kNotRemote[] =
    "video: %s:%d: not a Remote button (A B Up Down Left Right Plus Minus 1 2 Shake Raise; the Nunchuk's C Z "
    "Stick Up/Down/Left/Right Walk)";
constexpr char kNotClassic[] =
    "video: %s:%d: not a Classic Controller button (A B X Y L R ZL ZR Plus Minus Home Up Down Left Right, Left "
    "Stick Up..., Right Stick Up...) or setting (Input, Face Buttons, Dead Zone)";

// The lengths are compared first because strncasecmp stops after a.size() characters: without
// that, "L" would equal "Left". It also keeps the comparison inside `a`, which need not end in a
// null.
bool same(std::string_view a, const char* b) {
    return a.size() == std::char_traits<char>::length(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

// The result points into the caller's text, which must outlive it. The default blanks include \r
// because std::getline leaves it on the lines of a CR LF file.
std::string_view trim(std::string_view s, const char* blanks = " \t\r") {
    size_t b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

// Returns a pointer into the static table, or null when no entry matches.
template <size_t N>
const Name* find_name(const Name (&table)[N], std::string_view name) {
    for (const Name& n : table)
        if (same(name, n.name)) return &n;
    return nullptr;
}

// The setting lines of the Classic Controller section; false when `name` is none.
bool apply_setting(std::string_view name, std::string_view value, const std::string& file, int line,
                   KeyBindings& keys) {
    if (same(name, "Input")) {
        // A bad value is logged and the earlier setting stays. The function still returns true, so
        // parse_keys does not go on to report the line as an unknown button.
        if (same(value, "Auto")) keys.input = 0;
        else if (same(value, "Pad")) keys.input = 1;
        else if (same(value, "Keyboard")) keys.input = 2;
        else rt_log("video: %s:%d: Input is Auto, Pad or Keyboard", file.c_str(), line);
    } else if (same(name, "Face Buttons")) {
        if (same(value, "Label")) keys.face_by_label = true;
        else if (same(value, "Position")) keys.face_by_label = false;
        else rt_log("video: %s:%d: Face Buttons is Position or Label", file.c_str(), line);
    } else if (same(name, "Dead Zone")) {
        // strtof needs a terminated string, hence the copy. Text that is not a number gives 0;
        // "1.5" is held to 0.9 and "-0.2" to 0.
        float zone = std::strtof(std::string(value).c_str(), nullptr);
        keys.dead_zone = zone > 0 ? (zone < 0.9f ? zone : 0.9f) : 0.0f;  // NaN gives 0 too
    } else {
        return false;
    }
    return true;
}

// Splits the value at its commas and appends one Binding per known item. "Space, , Mouse Left"
// adds two: the empty item is skipped silently, while an unknown name is logged and the rest of
// the list still counts.
void add_bindings(std::string_view value, const Name& button, bool classic, const std::string& file, int line,
                  KeyBindings& keys) {
    while (true) {
        size_t comma = value.find(',');
        std::string_view item = trim(value.substr(0, comma));
        if (!item.empty()) {
            Binding b;
            b.bits = button.bits;
            b.shake = !classic && same(button.name, "Shake");
            b.classic = classic;
            bool known = false;
            // Mouse names are tried before SDL's key names, so an item found here never reaches
            // the scancode lookup.
            for (const MouseName& m : kMouseNames) {
                if (!same(item, m.name)) continue;
                b.mouse = m.mask;
                b.drag = m.drag;
                known = true;
            }
            if (!known) {
                std::string key(item);
                b.scancode = SDL_GetScancodeFromName(key.c_str());
                known = b.scancode != SDL_SCANCODE_UNKNOWN;
                if (!known) rt_log("video: %s:%d: no key named \"%s\"", file.c_str(), line, key.c_str());
            }
            if (known) keys.bindings.push_back(b);
        }
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
}

// `ok` tells whether the file opened, not whether it held anything: an empty file gives an empty
// string and true.
std::string read_file(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = bool(in);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Lines ahead of the first header count as Remote lines, and so do those under a section name that
// is not known.
bool parse_keys(const std::string& text, const std::string& file, bool whole, KeyBindings& keys) {
    bool has_classic = false;
    bool classic = false;
    std::istringstream in(text);
    std::string raw;
    for (int number = 1; std::getline(in, raw); ++number) {
        std::string_view line = trim(raw);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // For "[Classic]" the bracket is at 8, so 7 characters are taken from index 1. With no
            // closing bracket the count is huge and substr stops at the end of the line.
            std::string_view section = trim(line.substr(1, line.find(']') - 1));
            classic = same(section, "Classic Controller") || same(section, "Classic");
            has_classic |= classic;
            if (!classic && !same(section, "Wii Remote") && !same(section, "Remote"))
                rt_log("video: %s:%d: no section [%s] ([Wii Remote], [Classic Controller])", file.c_str(), number,
                       std::string(section).c_str());
            continue;
        }
        if (!whole && !classic) continue;
        // Only the first '=' splits the line, so "X = =" binds X to the key that SDL names "=".
        size_t eq = line.find('=');
        const char* complaint = classic ? kNotClassic : kNotRemote;
        if (eq == std::string_view::npos) {
            rt_log(complaint, file.c_str(), number);
            continue;
        }
        std::string_view name = trim(line.substr(0, eq));
        std::string_view value = trim(line.substr(eq + 1));
        // Settings are tried before button names, and only in the Classic section; under the
        // Remote one "Input" is reported as an unknown button.
        if (classic && apply_setting(name, value, file, number, keys)) continue;
        const Name* button = classic ? find_name(kClassicNames, name) : find_name(kRemoteNames, name);
        if (!button) {
            rt_log(complaint, file.c_str(), number);
            continue;
        }
        add_bindings(value, *button, classic, file, number, keys);
    }
    return has_classic;
}

void load_keys(const std::string& path, KeyBindings& keys) {
    bool ok = false;
    std::string text = read_file(path, ok);
    if (!ok) {
        // The bindings come from the default text even if writing it to disk fails.
        text = kDefaultKeys;
        std::string error;
        if (replace_file(path, text, error)) rt_log("video: wrote the default keys to %s", path.c_str());
    }
    // parse_keys appends, so the old bindings must go first. The second parse must not clear
    // again, since it adds the default Classic section to the Remote bindings just read.
    keys.bindings.clear();
    if (!parse_keys(text, path, true, keys)) parse_keys(kDefaultKeys, "(the default keys)", false, keys);
}

void keys_write_binding(const std::string& path, const std::string& button, const std::string& key) {
    std::vector<std::string> lines = text_file_lines(path);
    const std::string replacement = button + " = " + key;
    bool classic = false, replaced = false;
    // Used as it stands when the loop meets no Classic binding line: the new line then goes at the
    // end of the file.
    size_t insert_at = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        // Leading blanks are skipped as the loader skips them, so a line the
        // loader reads as this button's is the one replaced.
        std::string_view line = trim(lines[i], " \t");
        if (!line.empty() && line[0] == '[') {
            classic = line.find("Classic") != std::string_view::npos;
            continue;
        }
        if (!classic || line.empty() || line[0] == '#' || line.find('=') == std::string_view::npos) continue;
        // Moves past each binding or setting line of the section, so a new line lands ahead of the
        // blanks and comments that trail it.
        insert_at = i + 1;
        // The loop goes on after a match, so repeated lines for one button are all replaced. The
        // loader adds up the keys of every line, and one left alone would keep its old key
        // working.
        if (same(trim(line.substr(0, line.find('=')), " \t\r\n\v\f"), button.c_str())) {
            lines[i] = replacement;
            replaced = true;
        }
    }
    if (!replaced) lines.insert(lines.begin() + std::ptrdiff_t(insert_at), replacement);
    std::string content;
    for (const std::string& line : lines) content += line + "\r\n";
    std::string error;
    if (!replace_file(path, content, error)) rt_log("video: cannot write %s: %s", path.c_str(), error.c_str());
}
