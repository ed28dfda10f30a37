// The devices behind the IOS descriptors. Each answers only what games of
// this kind ask of it; everything else takes Device's base behaviour.
#pragma once

#include <cstdio>

#include "wii/ios_device.h"

// "/dev/di": the disc drive. Its ioctls answer 1 for success, 2 for an error.
class DI : public Device {
public:
    using Device::Device;
    int32_t ioctl(uint32_t command, uint32_t in, uint32_t in_length, uint32_t out, uint32_t out_length,
                  uint32_t request) override;
    int32_t ioctlv(uint32_t command, const std::vector<Vec>& in, const std::vector<Vec>& out,
                   uint32_t request) override;
    int32_t error_result() const override;

private:
    uint32_t error_ = 0;  // what the next request-error command reports
};

// "/dev/fs": the NAND file system's directory and attribute operations.
class FS : public Device {
public:
    using Device::Device;
    int32_t ioctl(uint32_t command, uint32_t in, uint32_t in_length, uint32_t out, uint32_t out_length,
                  uint32_t request) override;
    int32_t ioctlv(uint32_t command, const std::vector<Vec>& in, const std::vector<Vec>& out,
                   uint32_t request) override;
    int32_t error_result() const override;
};

// "/dev/es": the title services.
class ES : public Device {
public:
    using Device::Device;
    int32_t ioctlv(uint32_t command, const std::vector<Vec>& in, const std::vector<Vec>& out,
                   uint32_t request) override;
    int32_t error_result() const override;
};

// "/dev/stm/immediate": state-manager commands answered at once.
class STMImmediate : public Device {
public:
    using Device::Device;
    int32_t ioctl(uint32_t command, uint32_t in, uint32_t in_length, uint32_t out, uint32_t out_length,
                  uint32_t request) override;
};

// "/dev/stm/eventhook": holds one request until a state-manager event.
class STMEventHook : public Device {
public:
    using Device::Device;
    int32_t ioctl(uint32_t command, uint32_t in, uint32_t in_length, uint32_t out, uint32_t out_length,
                  uint32_t request) override;
};

// "/dev/usb/hid": a bus with no devices on it.
class USBHID : public Device {
public:
    using Device::Device;
    int32_t ioctl(uint32_t command, uint32_t in, uint32_t in_length, uint32_t out, uint32_t out_length,
                  uint32_t request) override;

private:
    bool opened_ = false;  // the first device-change query has been answered
    uint32_t held_ = 0;    // the device-change query being held, 0 when none
};

// A plain file of the NAND.
class NandFile : public Device {
public:
    using Device::Device;
    ~NandFile() override;
    int32_t open(uint32_t mode) override;
    void close() override;
    int32_t read(uint32_t address, uint32_t length) override;
    int32_t write(uint32_t address, uint32_t length) override;
    int32_t seek(int32_t offset, uint32_t whence) override;
    int32_t ioctl(uint32_t command, uint32_t in, uint32_t in_length, uint32_t out, uint32_t out_length,
                  uint32_t request) override;
    int32_t error_result() const override;

private:
    FILE* file_ = nullptr;
    uint32_t mode_ = 0;  // bit 1 asks for writing
};
