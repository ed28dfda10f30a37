// A gamepad made of SDL's virtual joysticks, known to SDL by its vendor and
// product ids, counting the rumble commands that reach it.
#pragma once

#include <SDL.h>

#include <vector>

// SDL keeps a pointer to this object for the rumble callback, so it must not be copied or moved
// while it is plugged in.
class VirtualPad {
public:
    struct Rumble {
        Uint16 low, high;
    };

    VirtualPad(Uint16 vendor, Uint16 product, const char* name) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.vendor_id = vendor;
        desc.product_id = product;
        desc.name = name;
        desc.userdata = this;
        // SDL takes a plain function pointer, so the lambda captures nothing and gets the object
        // back through userdata. Returning 0 reports success.
        desc.Rumble = [](void* self, Uint16 low, Uint16 high) {
            static_cast<VirtualPad*>(self)->rumbles.push_back({low, high});
            return 0;
        };
        index_ = SDL_JoystickAttachVirtualEx(&desc);
        joystick_ = SDL_JoystickOpen(index_);
    }
    ~VirtualPad() { unplug(); }

    void unplug() {
        // Makes a second call harmless, as when a test unplugs the pad and the destructor runs
        // later.
        if (!joystick_) return;
        // Read before closing, while the handle is valid. Device indexes shift as other joysticks
        // come and go, so the loop finds the pad by this id.
        SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
    bool ok() const { return joystick_ != nullptr; }
    // The new state is seen at SDL's next joystick update, which pumping events also does.
    void button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joystick_, b, down); }
    void axis(SDL_GameControllerAxis a, Sint16 v) { SDL_JoystickSetVirtualAxis(joystick_, a, v); }

    std::vector<Rumble> rumbles;

private:
    int index_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};
