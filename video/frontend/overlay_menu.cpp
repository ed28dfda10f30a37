/*
 * Runs the in-game menu as lists of items, each a label, a value and an action, rebuilt from the
 * current state both to draw a page and to act on it. ov_event toggles the menu and, while it is
 * open, passes presses to key_event or pad_button, which move the selection, run the selected
 * action or finish a pending capture. Actions change the live options, the host or the input
 * bindings and store the result on disk. ov_init must come first, because the items read the
 * options and call the host's functions. Events mark the panel stale until ov_panel_built is
 * called.
 */
#include "video/frontend/overlay_menu.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "runtime/env_diagnostics.h"
#include "video/frontend/host_input.h"
#include "video/frontend/key_file.h"
#include "video/glyphs.h"
#include "video/pad_mapping.h"
#include "video/settings_file.h"

namespace {

// A snapshot for one use: `value` is fixed when the item is built, so items are built again after
// a change instead of being kept.
struct OvItem {
    std::string label;
    std::string value;
    std::function<void(int)> action;  // -1 left, +1 right, 0 enter
};

// settings_items passes the lengths of these lists to cycle as plain numbers, 6 here and 5 for the
// others. They must change together: too large a number reads past the end, too small a one hides
// the last choices.
constexpr int kFpsCaps[] = {0, 30, 60, 90, 120, 144};
constexpr int kAnisoLevels[] = {1, 2, 4, 8, 16};
constexpr const char* kScales[] = {"auto", "1", "2", "3", "4"};
constexpr const char* kIconSets[] = {"auto", "xbox", "playstation", "switch", "original"};
// Matched to kIconSets by index, so both lists need the same order.
constexpr const char* kIconNames[] = {"Auto (last used)", "Xbox", "PlayStation", "Switch", "Original (GameCube)"};
// Indexed by OvPage.
constexpr const char* kTitles[] = {"SETTINGS", "GAMEPAD BUTTONS", "KEYBOARD KEYS"};
constexpr char kHint[] = "Up/Down choose    Left/Right/Enter change    Esc back";
constexpr char kShortHint[] = "Arrows choose, change    Esc back";
// Items of the longest page (settings): what a small window must fit.
constexpr int kLongestPageItems = 12;
constexpr int kMargin = 10;  // window pixels kept free above and below the panel
constexpr char kCaptureHint[] = "Esc: cancel";

// Borrowed from the caller of ov_init, so the options must outlive the menu's use.
VideoOptions* live = nullptr;
OvHost host;
// The only atomic here; the rest of the state is plain and must stay on one thread.
std::atomic<bool> ov_open{false};
// ov_capture is the index of the game action waiting for a press, or -1 for none.
int ov_page_ = kOvSettings, ov_sel = 0, ov_capture = -1;
int ov_top = 0;  // the first item in view when the page scrolls
// ov_dirty is true while the built panel still matches the state: ov_panel_built sets it, and
// events and set_open clear it.
bool ov_quit = false, ov_info = false, ov_dirty = false;
// Kept apart from the live options because a new scale is only stored for the next start.
std::string ov_scale_text = "auto";

// The next index of a cycle of n from `at`, enter counting as +1.
int cycle(int at, int direction, int n) { return ((at + (direction == 0 ? 1 : direction)) % n + n) % n; }

// The position of v in the list; 0 (the first choice) when absent.
template <typename T, typename V, size_t N>
int index_of(const T (&list)[N], const V& v) {
    for (size_t i = 0; i < N; ++i)
        if (v == list[i]) return int(i);
    // A value from outside the list thus steps from the first choice: a frame limit of 75 goes to
    // 30 on Right and to 144 on Left.
    return 0;
}

int icon_index() { return index_of(kIconSets, live->button_icons); }

std::string keys_path() { return live->keys_path.empty() ? "keys.txt" : live->keys_path; }

// Also drops a pending capture, so a press cannot bind an action on a page that has been left.
void go_to(int page) {
    ov_page_ = page;
    ov_sel = 0;
    ov_top = 0;
    ov_capture = -1;
}

// Closing resets the page too, so the menu opens on the settings each time. The panel is marked
// stale here because the toggles in ov_event return before that function does it.
void set_open(bool open) {
    ov_open = open;
    go_to(kOvSettings);
    ov_dirty = false;
}

std::vector<OvItem> settings_items() {
    std::vector<OvItem> items;
    auto on_off = [](bool on) { return std::string(on ? "On" : "Off"); };
    items.push_back({"Resume", "", [](int) { set_open(false); }});
    // The state is asked of the host each time, not remembered, so the item is right even when
    // fullscreen was changed elsewhere. On/off items ignore the direction: left, right and enter
    // all flip them.
    items.push_back({"Fullscreen", on_off(host.fullscreen()), [](int) {
                         bool now = !host.fullscreen();
                         host.set_fullscreen(now);
                         ini_set("fullscreen", now ? "1" : "0");
                     }});
    items.push_back({"VSync", on_off(live->vsync), [](int) {
                         live->vsync = live->vsync ? 0 : 1;
                         host.set_swap_interval(int(live->vsync));
                         ini_set("vsync", live->vsync ? "1" : "0");
                     }});
    items.push_back({"Frame limit", live->fps_cap ? std::to_string(live->fps_cap) + " fps" : "Off", [](int d) {
                         int at = index_of(kFpsCaps, live->fps_cap);
                         live->fps_cap = kFpsCaps[cycle(at, d, 6)];
                         ini_set("fps_cap", live->fps_cap ? std::to_string(live->fps_cap) : "off");
                     }});
    // Level 1 is the list's "Off"; the host is told after the live value changes, so that it can
    // read the new one.
    items.push_back({"Anisotropic filtering", live->aniso < 2 ? "Off" : std::to_string(live->aniso) + "x", [](int d) {
                         int at = index_of(kAnisoLevels, live->aniso);
                         live->aniso = kAnisoLevels[cycle(at, d, 5)];
                         host.samplers_changed();
                         ini_set("aniso", std::to_string(live->aniso));
                     }});
    // Captured when the item is built, which is soon enough: run_selected builds the list again
    // before each action.
    int scale = index_of(kScales, ov_scale_text);
    items.push_back({"Resolution (next start)", ov_scale_text == "auto" ? "Auto" : ov_scale_text + "x", [scale](int d) {
                         ov_scale_text = kScales[cycle(scale, d, 5)];
                         ini_set("scale", ov_scale_text);
                     }});
    items.push_back({"Button prompts", kIconNames[icon_index()], [](int d) {
                         live->button_icons = kIconSets[cycle(icon_index(), d, 5)];
                         glyphs_init(live->button_icons, input_face_by_label());
                         glyphs_refresh();
                         ini_set("button_icons", live->button_icons);
                     }});
    // The glyphs are set up again as well, because glyphs_init takes the face button setting along
    // with the icon set.
    items.push_back({"Face buttons", input_face_by_label() ? "By label (Cross = jump)" : "By position", [](int) {
                         bool by_label = !input_face_by_label();
                         input_set_face_by_label(by_label);
                         glyphs_init(live->button_icons, by_label);
                         glyphs_refresh();
                         ini_set("face", by_label ? "label" : "position");
                     }});
    items.push_back({"Vibration", on_off(input_rumble_enabled()), [](int) {
                         bool on = !input_rumble_enabled();
                         input_set_rumble_enabled(on);
                         ini_set("rumble", on ? "1" : "0");
                     }});
    items.push_back({"Gamepad buttons...", "", [](int) { go_to(kOvPadButtons); }});
    items.push_back({"Keyboard keys...", "", [](int) { go_to(kOvKeyboardKeys); }});
    // Only raises a flag, which is read through ov_quit_chosen.
    items.push_back({"Quit game", "", [](int) { ov_quit = true; }});
    return items;
}

// Clears the binding in memory and in the settings file together; -1 stands for the default
// mapping.
void unbind_pad(int action) {
    input_set_pad_bind(action, -1);
    ini_set(std::string("pad_") + kGameActions[action].key, "");
}

// "Back" comes first, so action `a` sits at row a + 1. The keyboard page shows a value only for
// the action being captured.
std::vector<OvItem> binding_items(bool pads) {
    std::vector<OvItem> items;
    items.push_back({"Back", "", [](int) { go_to(kOvSettings); }});
    for (int a = 0; a < kGameActionCount; ++a) {
        std::string value;
        if (ov_capture == a) value = pads ? "press a button..." : "press a key...";
        else if (pads) value = input_pad_bind(a) < 0 ? "default" : input_button_name(input_pad_bind(a));
        items.push_back({kGameActions[a].label, value, [a](int) { ov_capture = a; }});
    }
    if (pads) {
        items.push_back({"Reset gamepad buttons", "", [](int) {
                             for (int a = 0; a < kGameActionCount; ++a) unbind_pad(a);
                         }});
    } else {
        // Deleting the file is the reset: load_keys writes the default text when none is there.
        // With the error code a failed removal throws nothing, and the reload reads the file as it
        // stands.
        items.push_back({"Reset keyboard keys", "", [](int) {
                             std::error_code error;
                             std::filesystem::remove(keys_path(), error);
                             input_reload_keys(keys_path());
                         }});
    }
    return items;
}

std::vector<OvItem> current_items() {
    return ov_page_ == kOvSettings ? settings_items() : binding_items(ov_page_ == kOvPadButtons);
}

// The list must live until the action returns, because the function being run is stored in it.
void run_selected(int direction) {
    std::vector<OvItem> items = current_items();
    if (ov_sel >= 0 && ov_sel < int(items.size())) items[ov_sel].action(direction);
}

// Wraps both ways: on 12 items, a step of -1 from 0 gives (-1 + 12) % 12 = 11.
void move_selection(int step) {
    int n = int(current_items().size());
    ov_sel = ((ov_sel + step) % n + n) % n;
}

void back() {
    if (ov_page_ == kOvSettings) set_open(false);
    else go_to(kOvSettings);
}

// The capture is ended before anything can return, so a key without a name closes it and leaves
// the bindings alone. The name comes from the scancode, as add_bindings turns it back into one.
void capture_key(const SDL_KeyboardEvent& key) {
    const int action = ov_capture;
    ov_capture = -1;
    const char* name = SDL_GetScancodeName(key.keysym.scancode);
    if (!name || !*name) return;
    // One action may stand for several Classic buttons, with null for unused slots. Each gets its
    // own line in the file, and one reload after the loop picks them all up.
    for (const char* button : kGameActions[action].classic_buttons)
        if (button) keys_write_binding(keys_path(), button, name);
    input_reload_keys(keys_path());
}

// Keeps a button bound to one action at most: if action 0 holds the button that action 3 captures,
// action 0 returns to its default. ov_capture is cleared last, as every step before needs it.
void capture_pad_button(int button) {
    for (int a = 0; a < kGameActionCount; ++a)
        if (a != ov_capture && input_pad_bind(a) == button) unbind_pad(a);
    input_set_pad_bind(ov_capture, button);
    ini_set(std::string("pad_") + kGameActions[ov_capture].key, input_button_name(button));
    ov_capture = -1;
}

void key_event(const SDL_KeyboardEvent& key) {
    const SDL_Scancode sc = key.keysym.scancode;
    if (ov_capture >= 0) {
        if (sc == SDL_SCANCODE_ESCAPE) ov_capture = -1;
        else if (ov_page_ == kOvKeyboardKeys && !key.repeat) capture_key(key);
        return;
    }
    // Held keys may repeat for moving and changing, but not for enter or escape: a held Escape
    // would leave a page and then close the whole menu.
    switch (sc) {
    case SDL_SCANCODE_UP: case SDL_SCANCODE_W: move_selection(-1); break;
    case SDL_SCANCODE_DOWN: case SDL_SCANCODE_S: move_selection(+1); break;
    case SDL_SCANCODE_LEFT: case SDL_SCANCODE_A: run_selected(-1); break;
    case SDL_SCANCODE_RIGHT: case SDL_SCANCODE_D: run_selected(+1); break;
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_SPACE: case SDL_SCANCODE_KP_ENTER:
        if (!key.repeat) run_selected(0);
        break;
    case SDL_SCANCODE_ESCAPE:
        if (!key.repeat) back();
        break;
    default: break;
    }
}

void pad_button(int button) {
    // During a capture on the gamepad page every button that arrives here is bound, East and Start
    // included, so neither goes back. On the keyboard page they are ignored.
    if (ov_capture >= 0) {
        if (ov_page_ == kOvPadButtons) capture_pad_button(button);
        return;
    }
    switch (button) {
    case kPadDpadUp: move_selection(-1); break;
    case kPadDpadDown: move_selection(+1); break;
    case kPadDpadLeft: run_selected(-1); break;
    case kPadDpadRight: run_selected(+1); break;
    case kPadSouth: run_selected(0); break;
    case kPadEast: case kPadStart: back(); break;
    default: break;
    }
}

}  // namespace

void ov_init(VideoOptions& options, OvHost h) {
    live = &options;
    host = std::move(h);
    ov_scale_text = ini_get("scale", "auto");
    // The letters may come together and in either order, so "im" does both.
    if (const char* mode = env_diagnostic(EnvDiagnostic::kOverlay)) {
        ov_info = std::strchr(mode, 'i') != nullptr;
        if (std::strchr(mode, 'm')) set_open(true);
    }
}

// The toggles come before the open check and before any capture, so F1, F2 and Guide cannot be
// bound from the menu.
bool ov_event(const SDL_Event& e) {
    const bool key_down = e.type == SDL_KEYDOWN;
    if (key_down && !e.key.repeat && e.key.keysym.scancode == SDL_SCANCODE_F1) {
        set_open(!ov_open);
        return true;
    }
    if (e.type == SDL_CONTROLLERBUTTONDOWN && e.cbutton.button == kPadGuide) {
        set_open(!ov_open);
        return true;
    }
    // The panel is not marked stale, since the info line is no part of it.
    if (key_down && !e.key.repeat && e.key.keysym.scancode == SDL_SCANCODE_F2) {
        ov_info = !ov_info;
        return true;
    }
    if (!ov_open) return false;
    switch (e.type) {
    case SDL_KEYDOWN: key_event(e.key); break;
    case SDL_CONTROLLERBUTTONDOWN: pad_button(e.cbutton.button); break;
    // Taken without effect, so that nothing else acts on them while the menu is open. Other types,
    // such as window events, return false and pass on.
    case SDL_KEYUP: case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: case SDL_MOUSEWHEEL:
    case SDL_CONTROLLERBUTTONUP: break;
    default: return false;
    }
    ov_dirty = false;
    return true;
}

bool ov_is_open() { return ov_open; }
bool ov_info_shown() { return ov_info; }
bool ov_quit_chosen() { return ov_quit; }
int ov_page() { return ov_page_; }
int ov_selected() { return ov_sel; }
bool ov_panel_stale() { return !ov_dirty; }
void ov_panel_built() { ov_dirty = true; }

// Changes state as well as reading it: the selection and the scroll position are brought into
// range for `g` and kept for the next call.
std::vector<OvLine> ov_panel_lines(const OvGeometry& g) {
    std::vector<OvItem> items = current_items();
    const int n = int(items.size());
    ov_sel = std::clamp(ov_sel, 0, n - 1);
    // Scroll only as far as keeps the selection in view.
    const int rows = std::clamp(g.rows, 1, n);
    // With 12 items, 5 rows and item 7 selected, a top of 0 is raised to 3, showing items 3 to 7.
    // The lower bound cannot pass the upper one because ov_sel is at most n - 1.
    ov_top = std::clamp(ov_top, std::max(0, ov_sel - rows + 1), std::min(ov_sel, n - rows));
    std::vector<OvLine> lines = {{kTitles[ov_page_], kOvTitle}};
    for (int i = ov_top; i < ov_top + rows; ++i) {
        const OvItem& item = items[i];
        // render_menu splits at the first tab and draws the value at the right, so a label must
        // not contain one.
        OvLine line{item.value.empty() ? item.label : item.label + "\t" + item.value,
                    i == ov_sel ? kOvSelected : kOvItem};
        // With a single row in view the same line can carry both marks.
        if (i == ov_top && i > 0) line.marks |= kOvMoreAbove;
        if (i == ov_top + rows - 1 && i < n - 1) line.marks |= kOvMoreBelow;
        lines.push_back(line);
    }
    lines.push_back({ov_capture >= 0 ? kCaptureHint : g.narrow ? kShortHint : kHint, kOvHint});
    return lines;
}

// Each line gets 4 pixels beyond line_height, so the image has this height only if ov_render is
// given line_height + 4 too.
int ov_panel_height(const OvGeometry& g, int lines) { return ov_render_height(g.line_height + 4, lines); }

OvGeometry ov_geometry(int window_w, int window_h) {
    OvGeometry g;
    auto set_size = [&](int size) {
        g.size = size;
        g.line_height = size + size / 2;
    };
    // 448 / 32 is 14, so the size does not jump at the threshold. A height of 720 gives 22, and
    // from 1280 on it stays at 40.
    set_size(window_h >= 448 ? std::min(window_h / 32, 40) : 14);
    // The 2 added to the items are the title and the hint. Size 14 needs 2 * 12 + 25 * 14 = 374
    // pixels, so a window 380 high, with 360 free, drops to 13, which needs 344.
    const int room = window_h - 2 * kMargin;
    while (g.size > kOvSmallestText && ov_panel_height(g, kLongestPageItems + 2) > room) set_size(g.size - 1);
    // The first step goes from the huge default straight to 11 rows. At size 11 a window 240 high
    // has 220 free and ends at 8 rows: 20 + 20 * 10 = 220. One row is kept even when it does not
    // fit.
    while (g.rows > 1 && ov_panel_height(g, std::min(g.rows, kLongestPageItems) + 2) > room)
        g.rows = std::min(g.rows, kLongestPageItems) - 1;
    // The full width is 30 ems: size 14 wants 420 pixels, so a window 400 wide gives 380 and sets
    // `narrow`.
    g.panel_width = std::min(30 * g.size, window_w - 2 * kMargin);
    g.narrow = g.panel_width < 30 * g.size;
    return g;
}

std::string ov_info_text(double fps) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f FPS", fps);
    return text;
}
