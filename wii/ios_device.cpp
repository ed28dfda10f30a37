/*
 * Gives a device its default answers: open succeeds, close does nothing, and the other operations
 * return kInvalid. The default ioctl and ioctlv go through unknown_ioctl and unknown_ioctlv, which
 * log the request before refusing it. A derived class that overrides them can call the same
 * helpers for commands it does not handle, and so keeps the same log lines and result.
 */
#include "wii/ios_device.h"

#include "runtime/log.h"
#include "wii/ios_registers.h"

int32_t Device::open(uint32_t) { return ios::kOk; }
void Device::close() {}
int32_t Device::read(uint32_t, uint32_t) { return ios::kInvalid; }
int32_t Device::write(uint32_t, uint32_t) { return ios::kInvalid; }
int32_t Device::seek(int32_t, uint32_t) { return ios::kInvalid; }

int32_t Device::error_result() const { return ios::kInvalid; }

int32_t Device::ioctl(uint32_t command, uint32_t in, uint32_t in_length, uint32_t out, uint32_t out_length,
                      uint32_t) {
    return unknown_ioctl(command, in, in_length, out, out_length);
}

int32_t Device::ioctlv(uint32_t command, const std::vector<Vec>& in, const std::vector<Vec>& out, uint32_t) {
    return unknown_ioctlv(command, in, out);
}

int32_t Device::unknown_ioctl(uint32_t command, uint32_t in, uint32_t in_length, uint32_t out,
                              uint32_t out_length) {
    rt_log("ios: %s ioctl %X (in %X/%u, out %X/%u) unknown", path_.c_str(), command, in, in_length, out,
           out_length);
    return ios::kInvalid;
}

int32_t Device::unknown_ioctlv(uint32_t command, const std::vector<Vec>& in, const std::vector<Vec>& out) {
    rt_log("ios: %s ioctlv %X (%zu in, %zu out) unknown", path_.c_str(), command, in.size(), out.size());
    return ios::kInvalid;
}
