/*
 * Turns a guest path into a new device: exact "/dev/" names first, then a NAND file for other
 * absolute paths.
 */
#include "wii/ios_devices.h"

#include "wii/ios_device_classes.h"

std::unique_ptr<Device> ios_make_device(const std::string& path) {
    if (path == "/dev/di") return std::make_unique<DI>(path);
    if (path == "/dev/fs") return std::make_unique<FS>(path);
    if (path == "/dev/es") return std::make_unique<ES>(path);
    if (path == "/dev/usb/hid") return std::make_unique<USBHID>(path);
    if (path == "/dev/stm/immediate") return std::make_unique<STMImmediate>(path);
    if (path == "/dev/stm/eventhook") return std::make_unique<STMEventHook>(path);
    // rfind at position 0 is a prefix test. Without it, an unlisted "/dev/" name would be opened
    // as a NAND file.
    if (path.empty() || path[0] != '/' || path.rfind("/dev/", 0) == 0) return nullptr;
    return std::make_unique<NandFile>(path);
}
