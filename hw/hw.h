// The console hardware as the rest of the runtime sees it.
#pragma once

#include <string>

// Resets the hardware models; installs the audio-interface handler hook;
// connects the models (hw_connect).
void hw_init();

// Connects the device models, the graphics front end's included, to the guest
// OS services (runtime/console_devices.h) without resetting them.
void hw_connect();

// Attaches the memory card image in slot A; throws std::exception on failure.
void hw_attach_card(const std::string& path, bool japanese);

// Loads the boot ROM fonts from `dir`; false when they are missing.
bool hw_load_fonts(const std::string& dir);

// Sets the video interface's reset state for a PAL or NTSC console.
void hw_vi_preset(bool pal);

// Turns on the log of every hardware register access.
void hw_set_mmio_log(bool on);
