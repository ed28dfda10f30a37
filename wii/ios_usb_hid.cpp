// "/dev/usb/hid": a USB HID bus with nothing plugged in. The first
// device-change query answers "no devices"; later ones wait until the game
// shuts the bus down.
#include "wii/ios_device_classes.h"
#include "wii/ios_memory.h"
#include "wii/ios_registers.h"

namespace {

enum HidIoctl : uint32_t {
    kDeviceChange = 0,
    kVersion = 6,
    kAttach = 7,
    kShutdown = 8,
};

constexpr int32_t kHidVersion = 0x40001;
constexpr uint32_t kNoDevices = 0xFFFFFFFF;
constexpr int32_t kCancelled = -1;

}  // namespace

int32_t USBHID::ioctl(uint32_t command, uint32_t in, uint32_t in_length, uint32_t out, uint32_t out_length,
                      uint32_t request) {
    switch (command) {
    case kDeviceChange:
        if (!opened_) {
            opened_ = true;
            if (out && out_length >= 4) ios_w32(out, kNoDevices);
            return ios::kOk;
        }
        held_ = request;
        return ios::kNoReplyYet;
    case kVersion: return kHidVersion;
    case kAttach: return ios::kOk;
    case kShutdown:
        if (held_) {
            ios_reply(held_, kCancelled);
            held_ = 0;
        }
        return ios::kOk;
    default:
        return unknown_ioctl(command, in, in_length, out, out_length);
    }
}
