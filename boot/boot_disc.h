// The work of the boot ROM and the apploader: load the main program and lay
// out the guest OS's start-up state.
#pragma once

#include <cstdint>
#include <string>

// Loads the disc at `path` and returns the guest entry point; fatal stop when
// the disc or its main program cannot be loaded. `eurgb60` is the Wii system
// settings' EU RGB60 preference.
uint32_t boot_disc(const std::string& path, bool eurgb60);
