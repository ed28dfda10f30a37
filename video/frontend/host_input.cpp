/*
 * Gathers keyboard, mouse and gamepad state from SDL and turns it into the remote and classic
 * controller states the game reads. input_init comes first; input_event then records keys, mouse
 * and pads coming and going, and input_update, called once per pass, evaluates the bindings,
 * merges in the pads and an optional script, and publishes the result. Pads are polled during the
 * update rather than followed by events. While the menu is open everything is published as
 * released, and what is still held when it closes is ignored until let go.
 */
#include "video/frontend/host_input.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "runtime/env_diagnostics.h"
#include "runtime/log.h"
#include "video/glyphs.h"
#include "video/pad_script.h"
#include "video/pad_states.h"
#include "video/settings_file.h"

// read_pad uses SDL's button number as the bit position and pad_bind holds SDL numbers, so the
// mapping would test the wrong buttons if the two numberings drifted apart.
static_assert(kPadSouth == int(SDL_CONTROLLER_BUTTON_A) && kPadEast == int(SDL_CONTROLLER_BUTTON_B) &&
                  kPadWest == int(SDL_CONTROLLER_BUTTON_X) && kPadNorth == int(SDL_CONTROLLER_BUTTON_Y) &&
                  kPadGuide == int(SDL_CONTROLLER_BUTTON_GUIDE) && kPadStart == int(SDL_CONTROLLER_BUTTON_START) &&
                  kPadLeftShoulder == int(SDL_CONTROLLER_BUTTON_LEFTSHOULDER) &&
                  kPadDpadUp == int(SDL_CONTROLLER_BUTTON_DPAD_UP) &&
                  kPadDpadRight == int(SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
              "gamepad buttons are numbered as SDL numbers them");

namespace {

constexpr uint16_t kRumbleLow = 0x6000, kRumbleHigh = 0xA000;
// Each rumble command lasts 1000 ms and is renewed after more than half a second, so the bursts
// overlap without a gap, and a motor stops by itself if the passes stop.
constexpr uint32_t kRumbleMs = 1000;
constexpr double kRumbleRenew = 0.5;
// How long a drag binding stays active after the last fast movement of the mouse.
constexpr double kDragSeconds = 0.12;
constexpr float kDiagonal = 0.7071f;
constexpr unsigned kChannel1 = 0;

InputOptions opt;
KeyBindings keys;
// -1 means no binding of the player's own. Each action needs its entry here: one left out would be
// 0, which is SDL's button A.
int pad_bind[kGameActionCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
bool rumble_enabled = true;

// The keyboard and the mouse as the events left them.
bool key_down[SDL_NUM_SCANCODES];
unsigned mouse_buttons = 0;
int mouse_x = 0, mouse_y = 0;
bool mouse_in_window = false;

// Keys and gamepad buttons held when the menu closed: they press nothing
// until released, so the press that left the menu does not reach the game.
std::vector<int> swallow;
uint32_t pad_swallow[kPadChannels];  // gamepad button bits, per channel
bool menu_was_open = false;

// Smoothed mouse speed in window heights per second, so a gesture feels the same at any window
// size. x, y and at belong to the last sample taken.
struct MouseSpeed {
    bool started = false;
    int x = 0, y = 0;
    double at = 0, speed = 0, drag_until = -1;
} mouse_speed;
// The cursor state last given to SDL, so that it is told only of changes.
bool cursor_hidden = false;

std::vector<PadScriptItem> script;
bool script_on = false;
// Negative until the first pass with the menu closed, which becomes time zero of the script.
double script_start = -1;

// Owns the open controllers: pad_added opens them and pad_removed closes them. Null is a free
// channel.
SDL_GameController* chan_pad[kPadChannels];
bool motor_on[kPadChannels];
// When the last rumble command was sent, on the clock of InputPass::now.
double motor_at[kPadChannels];

// SDL2's controller kinds, by name, as the pictures and settings number them.
int pad_type(SDL_GameController* pad) {
    switch (SDL_GameControllerGetType(pad)) {
    case SDL_CONTROLLER_TYPE_XBOX360: return kPadTypeXbox360;
    case SDL_CONTROLLER_TYPE_XBOXONE: return kPadTypeXboxOne;
    case SDL_CONTROLLER_TYPE_PS3: return kPadTypePS3;
    case SDL_CONTROLLER_TYPE_PS4: return kPadTypePS4;
    case SDL_CONTROLLER_TYPE_PS5: return kPadTypePS5;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO: return kPadTypeSwitchPro;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT: return kPadTypeJoyConLeft;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT: return kPadTypeJoyConRight;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR: return kPadTypeJoyConPair;
    // Kept apart from the default, which takes the kinds SDL knows but this list does not.
    case SDL_CONTROLLER_TYPE_UNKNOWN: return kPadTypeUnknown;
    default: return kPadTypeStandard;
    }
}

// `device` is SDL's index at the time of the event and can shift as pads come and go, so a pad is
// recognised by its instance id.
void pad_added(int device) {
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
    // SDL can announce a pad that is already open; a second handle would occupy another channel.
    for (SDL_GameController* pad : chan_pad)
        if (pad && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == id) return;
    const char* device_name = SDL_GameControllerNameForIndex(device);
    if (!device_name) device_name = "?";
    // In mode 2 the first channel belongs to the keyboard alone, so pads start at the second.
    int channel = input_mode() == 2 ? 1 : 0;
    while (channel < kPadChannels && chan_pad[channel]) ++channel;
    if (channel == kPadChannels) {
        rt_log("video: a fifth pad (%s): no channel for it", device_name);
        return;
    }
    SDL_GameController* pad = SDL_GameControllerOpen(device);
    if (!pad) {
        rt_log("video: pad %s: %s", device_name, SDL_GetError());
        return;
    }
    chan_pad[channel] = pad;
    const char* name = SDL_GameControllerName(pad);
    rt_log("video: pad \"%s\" (%s) on channel %d%s", name ? name : "?", pad_type_name(pad_type(pad)), channel + 1,
           channel == 0 && input_mode() == 0 ? ", with the keyboard and the mouse" : "");
}

// Here SDL gives the instance id, not a device index as in pad_added.
void pad_removed(SDL_JoystickID id) {
    for (int c = 0; c < kPadChannels; ++c) {
        SDL_GameController* pad = chan_pad[c];
        if (!pad || SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) != id) continue;
        const char* name = SDL_GameControllerName(pad);
        rt_log("video: pad \"%s\" off channel %d", name ? name : "?", c + 1);
        SDL_GameControllerClose(pad);
        chan_pad[c] = nullptr;
        // Cleared so that the next pad on this channel does not inherit a running motor or ignored
        // buttons.
        motor_on[c] = false;
        pad_swallow[c] = 0;
    }
}

bool alt_held() { return key_down[SDL_SCANCODE_LALT] || key_down[SDL_SCANCODE_RALT]; }

// Fast movement opens a short window in which drag bindings count. In a window 1000 high, 50
// pixels in 0.02 s is 2.5 heights per second; with k = 0.5 the speed goes from 0 to 1.25, then to
// 1.875 on the next such sample, which passes 1.5 and sets drag_until.
void track_mouse_speed(double now, int window_h) {
    MouseSpeed& m = mouse_speed;
    if (!m.started) {
        // The first call only notes the position; measured from 0, 0 it would look like a huge
        // jump.
        m = {true, mouse_x, mouse_y, now, 0, -1};
        return;
    }
    double elapsed = now - m.at;
    // The old sample is kept when too little time has passed, so the movement adds up until the
    // interval is long enough to divide by.
    if (elapsed <= 0.002 || window_h < 1) return;
    double distance = std::hypot(double(mouse_x - m.x), double(mouse_y - m.y));
    // Longer intervals weigh more, and from 40 ms on the new speed replaces the old one outright.
    double k = std::min(elapsed / 0.04, 1.0);
    m.speed += k * (distance / window_h / elapsed - m.speed);
    m.x = mouse_x;
    m.y = mouse_y;
    m.at = now;
    if (m.speed > 1.5) m.drag_until = now + kDragSeconds;
}

struct KeyboardBits {
    uint32_t classic = 0, remote = 0;
    bool shake = false;
};

// Collects the bits of all active bindings; several bindings may feed the same bit. It reads
// drag_until, so track_mouse_speed has to run first.
KeyboardBits evaluate_bindings(double now) {
    KeyboardBits out;
    for (const Binding& b : keys.bindings) {
        bool active;
        // A scancode of 0 marks a mouse binding.
        if (b.scancode) {
            // A key counts when it is down, was not held over from the menu, and is not Enter
            // together with Alt.
            active = key_down[b.scancode] &&
                     std::find(swallow.begin(), swallow.end(), b.scancode) == swallow.end() &&
                     !((b.scancode == SDL_SCANCODE_RETURN || b.scancode == SDL_SCANCODE_KP_ENTER) && alt_held());
        } else {
            active = (mouse_buttons & b.mouse) && (!b.drag || now < mouse_speed.drag_until);
        }
        if (!active) continue;
        if (b.classic) {
            out.classic |= b.bits;
        } else {
            out.remote |= b.bits;
            out.shake |= b.shake;
        }
    }
    return out;
}

// A stick from two direction pairs of bits; diagonals keep length 1.
void stick_from_bits(uint32_t bits, uint32_t up, uint32_t down, uint32_t left, uint32_t right, float& x, float& y) {
    // Opposite directions cancel: left and right together give 0. Up and right are positive.
    x = float(bool(bits & right)) - float(bool(bits & left));
    y = float(bool(bits & up)) - float(bool(bits & down));
    if (x != 0 && y != 0) {
        x *= kDiagonal;
        y *= kDiagonal;
    }
}

// Maps the mouse to -1..1 across the largest centred picture of the chosen aspect. In a 1920x1200
// window at 16:9 the picture is 1920x1080 with oy = 60, so mouse_y 60 gives -1 and 600 gives 0; at
// 30, in the bar above, y is about -1.06 and the pointer is not valid.
void update_pointer(const InputPass& pass, RemoteState& remote) {
    bool valid = false;
    if (mouse_in_window && pass.window_w > 0 && pass.window_h > 0) {
        double aspect = opt.widescreen ? 16.0 / 9.0 : 4.0 / 3.0;
        double pw = std::min(double(pass.window_w), pass.window_h * aspect);
        double ph = pw / aspect;
        double ox = (pass.window_w - pw) / 2, oy = (pass.window_h - ph) / 2;
        remote.pointer_x = float((mouse_x - ox) / pw * 2 - 1);
        remote.pointer_y = float((mouse_y - oy) / ph * 2 - 1);
        valid = std::fabs(remote.pointer_x) <= 1 && std::fabs(remote.pointer_y) <= 1;
    }
    remote.pointer_valid = valid;
    // The system cursor is hidden just while the pointer is valid; the comparison avoids calling
    // SDL on each pass.
    if (valid != cursor_hidden) {
        cursor_hidden = valid;
        SDL_ShowCursor(valid ? SDL_DISABLE : SDL_ENABLE);
    }
}

PadReading read_pad(SDL_GameController* pad) {
    PadReading r;
    // Bit b stands for SDL button b, the numbering the static_assert above ties to the kPad
    // constants.
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
        if (SDL_GameControllerGetButton(pad, SDL_GameControllerButton(b))) r.down |= 1u << b;
    // SDL's six axes in its own order: left stick x and y, right stick x and y, left and right
    // trigger.
    for (int a = 0; a < 6; ++a) r.axes[a] = SDL_GameControllerGetAxis(pad, SDL_GameControllerAxis(a));
    r.type = pad_type(pad);
    return r;
}

void update_rumble(double now) {
    for (int c = 0; c < kPadChannels; ++c) {
        if (rumble_enabled && pad_rumble_wanted(c) && chan_pad[c]) {
            // Starts the motor at once, then repeats the command only when kRumbleRenew has gone
            // by.
            if (!motor_on[c] || now - motor_at[c] > kRumbleRenew) {
                SDL_GameControllerRumble(chan_pad[c], kRumbleLow, kRumbleHigh, kRumbleMs);
                motor_at[c] = now;
            }
            motor_on[c] = true;
        } else if (motor_on[c]) {
            // The stop is sent once, when rumble is no longer wanted or has been switched off.
            if (chan_pad[c]) SDL_GameControllerRumble(chan_pad[c], 0, 0, 0);
            motor_on[c] = false;
        }
    }
}

}  // namespace

void input_init(const InputOptions& options, const std::string& keys_path) {
    opt = options;
    // Gamepad buttons by position, as the mapping expects, also on pads whose
    // labels SDL would otherwise follow.
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    // Comes before the face option, which overrides what the keys file says.
    load_keys(keys_path, keys);
    if (opt.face == 0 || opt.face == 1) keys.face_by_label = opt.face == 1;
    rumble_enabled = ini_get("rumble", "1") != "0";
    for (int a = 0; a < kGameActionCount; ++a) {
        std::string name = ini_get(std::string("pad_") + kGameActions[a].key, "");
        // SDL returns -1 for a name it does not know, so a misspelt setting counts as no binding.
        pad_bind[a] = name.empty() ? -1 : SDL_GameControllerGetButtonFromString(name.c_str());
    }
    if (const char* text = env_diagnostic(EnvDiagnostic::kPad)) {
        script = parse_pad_script(text);
        script_on = true;
    }
}

// A face setting given by the options outlives the reload with its current value, including a
// change made through input_set_face_by_label. Otherwise the file decides.
void input_reload_keys(const std::string& keys_path) {
    bool by_label = keys.face_by_label;
    load_keys(keys_path, keys);
    if (opt.face == 0 || opt.face == 1) keys.face_by_label = by_label;
}

const KeyBindings& input_keys() { return keys; }
// A mode from the options, 0 or higher, wins over the keys file. Mode 1 leaves the keyboard off
// the classic channels, mode 2 keeps pads off the first one, and otherwise both share it.
int input_mode() { return opt.input >= 0 ? opt.input : keys.input; }
bool input_face_by_label() { return keys.face_by_label; }
void input_set_face_by_label(bool by_label) { keys.face_by_label = by_label; }
// `action` must be below kGameActionCount; the index is not checked.
int input_pad_bind(int action) { return pad_bind[action]; }
void input_set_pad_bind(int action, int button) { pad_bind[action] = button; }
bool input_rumble_enabled() { return rumble_enabled; }
void input_set_rumble_enabled(bool on) { rumble_enabled = on; }

// A button of -1 has no name in SDL and gives an empty string, which input_init reads back as no
// binding.
std::string input_button_name(int button) {
    const char* name = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(button));
    return name ? name : "";
}

void input_event(const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (e.key.keysym.scancode > 0 && e.key.keysym.scancode < SDL_NUM_SCANCODES)
            key_down[e.key.keysym.scancode] = e.type == SDL_KEYDOWN;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.button >= 1 && e.button.button <= 5) {
            // SDL_BUTTON makes a bit from the number: button 1 is 1, button 3 is 4. Bindings are
            // tested against the same mask.
            unsigned mask = SDL_BUTTON(e.button.button);
            mouse_buttons = e.type == SDL_MOUSEBUTTONDOWN ? mouse_buttons | mask : mouse_buttons & ~mask;
        }
        // A click carries its own position, so the pointer is right even without a motion event
        // before it.
        mouse_x = e.button.x;
        mouse_y = e.button.y;
        mouse_in_window = true;
        break;
    case SDL_MOUSEMOTION:
        mouse_x = e.motion.x;
        mouse_y = e.motion.y;
        mouse_in_window = true;
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_LEAVE) mouse_in_window = false;
        if (e.window.event == SDL_WINDOWEVENT_ENTER) mouse_in_window = true;
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // Keys released while another window has the focus never arrive.
            std::fill(std::begin(key_down), std::end(key_down), false);
            mouse_buttons = 0;
        }
        break;
    case SDL_CONTROLLERDEVICEADDED:
        pad_added(e.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        pad_removed(e.cdevice.which);
        break;
    default:
        break;
    }
}

// Runs one pass: the menu gate first, then keyboard and mouse, script, pads and rumble, and a
// single publish at the end.
void input_update(const InputPass& pass) {
    if (pass.menu_open) {
        menu_was_open = true;
        // Returning here also skips update_rumble, so a running motor ends when its last burst
        // runs out.
        pad_states_release_all();
        return;
    }
    if (menu_was_open) {
        // First pass after the menu: note what is held now, on the keyboard and on each pad.
        menu_was_open = false;
        swallow.clear();
        for (const Binding& b : keys.bindings)
            if (b.scancode && key_down[b.scancode]) swallow.push_back(b.scancode);
        for (int c = 0; c < kPadChannels; ++c) pad_swallow[c] = chan_pad[c] ? read_pad(chan_pad[c]).down : 0;
    }
    // A released key leaves the list, so its next press counts again.
    std::erase_if(swallow, [](int sc) { return !key_down[sc]; });

    track_mouse_speed(pass.now, pass.window_h);
    KeyboardBits kb = evaluate_bindings(pass.now);

    RemoteState remote;
    stick_from_bits(kb.remote, kRemoteStickUp, kRemoteStickDown, kRemoteStickLeft, kRemoteStickRight,
                    remote.stick_x, remote.stick_y);
    // Walking halves the deflection: a diagonal of 0.7071 per axis becomes about 0.354.
    if (kb.remote & kRemoteWalk) {
        remote.stick_x *= 0.5f;
        remote.stick_y *= 0.5f;
    }
    // When both raise bits are set, the alternative one wins.
    remote.tilt = (kb.remote & kRemoteRaiseAlt) ? -1 : (kb.remote & kRemoteRaise) ? 1 : 0;
    update_pointer(pass, remote);

    PadScriptState scripted;
    if (script_on) {
        if (script_start < 0) script_start = pass.now;
        scripted = pad_script_at(script, pass.now - script_start);
    }

    const int mode = input_mode();
    ClassicState channels[kPadChannels];
    if (mode != 1) {
        ClassicState& k = channels[kChannel1];
        k.connected = true;
        // Only the low 16 bits go out as buttons; the stick directions are taken from the same
        // word separately below.
        k.buttons = (kb.classic & 0xFFFF) | pad_script_classic(scripted.buttons);
        stick_from_bits(kb.classic, kClassicLeftStickUp, kClassicLeftStickDown, kClassicLeftStickLeft,
                        kClassicLeftStickRight, k.lx, k.ly);
        stick_from_bits(kb.classic, kClassicRightStickUp, kClassicRightStickDown, kClassicRightStickLeft,
                        kClassicRightStickRight, k.rx, k.ry);
        k.lt = (k.buttons & kClassicL) ? 1.0f : 0.0f;
        k.rt = (k.buttons & kClassicR) ? 1.0f : 0.0f;
        // Any key that acts on this channel switches the prompts to the keyboard pictures; the
        // script's buttons count as well.
        if (k.buttons || k.lx || k.ly || k.rx || k.ry) glyphs_used(-1);
    }
    glyphs_connected(chan_pad[kChannel1] ? pad_type(chan_pad[kChannel1]) : -1);

    for (int c = 0; c < kPadChannels; ++c) {
        // A pad that took the first channel before the mode became 2 stays open but is passed
        // over.
        if (!chan_pad[c] || (c == int(kChannel1) && mode == 2)) continue;
        PadReading reading = read_pad(chan_pad[c]);
        // Only buttons still held stay masked. With 101 held when the menu closed and 100 held
        // now, the mask becomes 100, and the lowest button works again on its next press.
        pad_swallow[c] &= reading.down;
        reading.down &= ~pad_swallow[c];
        PadMapped m = map_pad(reading, pad_bind, keys.face_by_label, keys.dead_zone);
        ClassicState& s = channels[c];
        s.connected = true;
        s.buttons |= m.buttons;
        // The stick pushed further wins with both axes together, so two devices never mix into one
        // direction. On a tie the keyboard's value stays.
        if (std::hypot(m.lx, m.ly) > std::hypot(s.lx, s.ly)) s.lx = m.lx, s.ly = m.ly;
        if (std::hypot(m.rx, m.ry) > std::hypot(s.rx, s.ry)) s.rx = m.rx, s.ry = m.ry;
        if (m.buttons & kClassicL) s.lt = 1;
        if (m.buttons & kClassicR) s.rt = 1;
        // Comes after the keyboard's call, so the pad decides the pictures when both are used in
        // one pass.
        if (c == int(kChannel1) && (m.buttons || m.lx || m.ly || m.rx || m.ry)) glyphs_used(reading.type);
    }

    update_rumble(pass.now);

    remote.buttons = scripted.buttons | (kb.remote & kRemotePublishedMask);
    // The script's pointer is used only where the mouse gives none.
    if (!remote.pointer_valid && scripted.has_pointer) {
        remote.pointer_x = scripted.x;
        remote.pointer_y = scripted.y;
        remote.pointer_valid = true;
    }
    remote.shake = kb.shake || scripted.shake;
    pad_states_publish(remote, channels);
}
