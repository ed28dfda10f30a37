// A plain NAND file opened through IOS.
#include <sys/stat.h>

#include "platform/write_watch.h"
#include "wii/ios_device_classes.h"
#include "wii/ios_memory.h"
#include "wii/ios_registers.h"
#include "wii/nand_path.h"

namespace {

constexpr int32_t kFailed = -101;
constexpr int32_t kNotFound = -106;
constexpr uint32_t kModeWrite = 2;
constexpr uint32_t kFileStatistics = 11;

}  // namespace

NandFile::~NandFile() { close(); }

int32_t NandFile::open(uint32_t mode) {
    std::string host;
    if (!nand_host_path("open", path(), host)) return kNotFound;
    struct stat st;
    if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kNotFound;
    file_ = fopen(host.c_str(), mode & kModeWrite ? "r+b" : "rb");
    if (!file_) return kNotFound;
    mode_ = mode;
    return ios::kOk;
}

void NandFile::close() {
    if (file_) fclose(file_);
    file_ = nullptr;
}

int32_t NandFile::error_result() const { return kFailed; }

// A stream that may both read and write needs a seek between the two.
int32_t NandFile::read(uint32_t address, uint32_t length) {
    fseek(file_, 0, SEEK_CUR);
    // The kernel's read fails on a write-protected page instead of faulting.
    write_watch_release(ios_host(address), length);
    return static_cast<int32_t>(fread(ios_host(address), 1, length, file_));
}

int32_t NandFile::write(uint32_t address, uint32_t length) {
    fseek(file_, 0, SEEK_CUR);
    const size_t written = fwrite(ios_host(address), 1, length, file_);
    fflush(file_);
    clearerr(file_);  // a write to a file opened for reading fails and leaves it usable
    return static_cast<int32_t>(written);
}

int32_t NandFile::seek(int32_t offset, uint32_t whence) {
    const int origin = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
    if (fseek(file_, offset, origin) != 0) return kFailed;
    return static_cast<int32_t>(ftell(file_));
}

int32_t NandFile::ioctl(uint32_t command, uint32_t in, uint32_t in_length, uint32_t out, uint32_t out_length,
                        uint32_t) {
    if (command != kFileStatistics) return unknown_ioctl(command, in, in_length, out, out_length);
    if (!ios_guest_ok(path(), "file statistics", out, 8)) return kFailed;
    const long position = ftell(file_);
    fseek(file_, 0, SEEK_END);
    const long size = ftell(file_);
    fseek(file_, position, SEEK_SET);
    ios_w32(out, static_cast<uint32_t>(size));
    ios_w32(out + 4, static_cast<uint32_t>(position));
    return ios::kOk;
}
