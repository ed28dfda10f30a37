// The device model behind the IOS descriptors: a base class whose operations
// answer "not supported", and the dispatcher's reply for requests a device
// completes later.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One ioctlv vector; the address is virtual (0 stays 0).
struct Vec {
    uint32_t address = 0;
    uint32_t length = 0;
};

class Device {
public:
    explicit Device(std::string path) : path_(std::move(path)) {}
    virtual ~Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    virtual int32_t open(uint32_t mode);
    virtual void close();
    virtual int32_t read(uint32_t address, uint32_t length);
    virtual int32_t write(uint32_t address, uint32_t length);
    virtual int32_t seek(int32_t offset, uint32_t whence);
    virtual int32_t ioctl(uint32_t command, uint32_t in, uint32_t in_length, uint32_t out, uint32_t out_length,
                          uint32_t request);
    virtual int32_t ioctlv(uint32_t command, const std::vector<Vec>& in, const std::vector<Vec>& out,
                           uint32_t request);

    // What the device answers a request whose buffers are not guest memory.
    virtual int32_t error_result() const;

    const std::string& path() const { return path_; }

protected:
    // The base behaviour's log lines, for devices that answer some commands.
    int32_t unknown_ioctl(uint32_t command, uint32_t in, uint32_t in_length, uint32_t out, uint32_t out_length);
    int32_t unknown_ioctlv(uint32_t command, const std::vector<Vec>& in, const std::vector<Vec>& out);

private:
    std::string path_;
};

// Completes the request at virtual address `request` with `result`; the
// reply reaches the guest after the reply delay. The caller holds g_hw.
void ios_reply(uint32_t request, int32_t result);
