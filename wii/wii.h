// The Wii system services as the runner sees them.
#pragma once

#include <cstdint>
#include <string>

#include "wii/sysconf_options.h"

// Prepares the system settings in the NAND directory; true for a 16:9 picture.
bool sysconf_prepare(const std::string& nand_dir, const SysconfOptions& options);

// The settings' EU RGB60 preference (1 unless they say otherwise).
uint8_t sysconf_eurgb60();

// Starts the IOS devices.
void ios_init(const std::string& extract_dir, const std::string& nand_dir);

// Hooks the Wii Remote services.
void wpad_install();
