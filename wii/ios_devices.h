// The IOS devices by path.
#pragma once

#include <memory>
#include <string>

#include "wii/ios_device.h"

// The device a guest path opens, or none: "/dev/di", "/dev/fs", "/dev/es",
// "/dev/usb/hid", "/dev/stm/immediate", "/dev/stm/eventhook", and a NAND file
// for any other path below "/" outside "/dev/".
std::unique_ptr<Device> ios_make_device(const std::string& path);
