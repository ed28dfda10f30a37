// "/dev/fs": the NAND file system's operations on paths. Guest paths that
// would lead out of the NAND directory are answered "not found".
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "wii/ios_device_classes.h"
#include "wii/ios_memory.h"
#include "wii/ios_registers.h"
#include "wii/nand_path.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kOk = 0;
constexpr int32_t kFailed = -101;
constexpr int32_t kExists = -105;
constexpr int32_t kNotFound = -106;

enum FsIoctl : uint32_t {
    kFormat = 1,
    kStatistics = 2,
    kCreateDirectory = 3,
    kSetAttributes = 5,
    kGetAttributes = 6,
    kDelete = 7,
    kRename = 8,
    kCreateFile = 9,
    kShutdown = 13,
};

enum FsIoctlv : uint32_t {
    kReadDirectory = 4,
    kUsage = 12,
};

// The attribute block of the create requests carries the path at 6.
constexpr uint32_t kAttrPath = 6;
// A rename request holds two paths: the old one at 0 and the new one at 64.
constexpr uint32_t kRenameTarget = 64;
constexpr uint32_t kAttrOwner = 0x1000;
constexpr uint16_t kAttrGroup = 1;
constexpr uint32_t kAttrBytes = 76;
// The path fills bytes 6 to 68 at most, which leaves byte 69 as a zero terminator before the
// permissions at 70.
constexpr uint32_t kAttrPathBytes = 63;
constexpr uint32_t kAttrPermissions = 70;  // owner, group, other: 3, 3, 1
// The file-system statistics record: a NAND with room to spare.
constexpr uint32_t kStatsBytes = 0x1C;
constexpr uint32_t kStatsClusterSize = 0x00, kStatsFreeClusters = 0x04, kStatsUsedClusters = 0x08,
                   kStatsFreeInodes = 0x14;
constexpr uint32_t kClusterSize = 0x4000, kFreeClusters = 0x5DEC, kUsedClusters = 0x1DD4, kFreeInodes = 0x146B;

bool exists(const std::string& host) {
    std::error_code error;
    // symlink_status looks at a link itself, so a link whose target is gone still counts as
    // existing. A failed query gives type none and counts as absent.
    const fs::file_status s = fs::symlink_status(host, error);
    return s.type() != fs::file_type::none && s.type() != fs::file_type::not_found;
}

}  // namespace

int32_t FS::error_result() const { return kFailed; }

int32_t FS::ioctl(uint32_t command, uint32_t in, uint32_t in_length, uint32_t out, uint32_t out_length,
                  uint32_t) {
    // The guest path at in + offset, mapped into the NAND directory.
    auto host_path = [&](const char* who, uint32_t offset, std::string& host) {
        std::string guest;
        // A null `in` is refused before the offset is added, which would turn 0 into a small
        // non-zero address. `host` is used only if the string was readable and the mapping
        // accepted it.
        return in && ios_guest_string(path(), in + offset, ios::kMaxPath, guest) && nand_host_path(who, guest, host);
    };
    std::string host;
    std::error_code error;
    switch (command) {
    // Accepted without doing anything; a format request leaves the NAND directory as it is.
    case kFormat:
    case kSetAttributes:
    case kShutdown:
        return kOk;
    case kStatistics:
        // The larger size is checked because ios_zero clears out_length bytes, while the fields
        // below reach to kStatsBytes even if the guest declared less.
        if (!ios_guest_ok(path(), "statistics", out, std::max(kStatsBytes, out_length))) return kFailed;
        ios_zero(out, out_length);
        ios_w32(out + kStatsClusterSize, kClusterSize);
        ios_w32(out + kStatsFreeClusters, kFreeClusters);
        ios_w32(out + kStatsUsedClusters, kUsedClusters);
        ios_w32(out + kStatsFreeInodes, kFreeInodes);
        return kOk;
    case kCreateDirectory:
    case kCreateFile: {
        if (!host_path("create", kAttrPath, host)) return kNotFound;
        // An existing name is reported before the parent is looked at. The file case depends on
        // this test: opening the stream below would empty a file already there.
        if (exists(host)) return kExists;
        // Only one level is created, so a missing parent is answered "not found" rather than as a
        // general failure.
        if (!fs::is_directory(fs::path(host).parent_path(), error)) return kNotFound;
        if (command == kCreateDirectory) return fs::create_directory(host, error) ? kOk : kFailed;
        // Opening the temporary stream creates the empty file, and its destructor closes it at
        // once.
        return std::ofstream(host, std::ios::binary) ? kOk : kFailed;
    }
    case kGetAttributes: {
        if (!host_path("attributes of", 0, host)) return kNotFound;
        if (!exists(host)) return kNotFound;
        if (!ios_guest_ok(path(), "attributes", out, std::max(kAttrBytes, out_length))) return kFailed;
        std::string guest;
        // Read again because host_path keeps its guest string to itself, and the reply carries the
        // guest path, not the host one. This must come before the clearing below, in case `in` and
        // `out` share a buffer.
        ios_guest_string(path(), in, ios::kMaxPath, guest);
        ios_zero(out, out_length);
        ios_w32(out, kAttrOwner);
        ios_w16(out + 4, kAttrGroup);
        const uint32_t name = static_cast<uint32_t>(std::min<size_t>(guest.size(), kAttrPathBytes));
        ios_copy_in(out + 6, guest.data(), name);
        ios_w8(out + kAttrPermissions, 3);
        ios_w8(out + kAttrPermissions + 1, 3);
        ios_w8(out + kAttrPermissions + 2, 1);
        return kOk;
    }
    case kDelete:
        if (!host_path("delete", 0, host) || !exists(host)) return kNotFound;
        // A directory goes with everything in it.
        fs::remove_all(host, error);
        return kOk;
    case kRename: {
        std::string target;
        if (!host_path("rename", 0, host) || !host_path("rename to", kRenameTarget, target)) return kNotFound;
        if (!exists(host)) return kNotFound;
        // Replacing a file by itself would first remove it.
        if (fs::weakly_canonical(host, error) == fs::weakly_canonical(target, error)) return kOk;
        // The old target is removed first because a filesystem rename does not replace a directory
        // that has contents.
        fs::remove_all(target, error);
        fs::rename(host, target, error);
        // `error` holds the outcome of the rename alone, since that call overwrites what
        // remove_all left there.
        return error ? kFailed : kOk;
    }
    default:
        return unknown_ioctl(command, in, in_length, out, out_length);
    }
}

int32_t FS::ioctlv(uint32_t command, const std::vector<Vec>& in, const std::vector<Vec>& out, uint32_t) {
    // Usage is answered with fixed numbers, without walking the directory or reading the path.
    if (command == kUsage && !in.empty()) {
        if (out.size() < 2 || !ios_guest_ok(path(), "usage", out[0].address, 4) ||
            !ios_guest_ok(path(), "usage", out[1].address, 4))
            return kFailed;
        ios_w32(out[0].address, 0);
        ios_w32(out[1].address, 1);
        return kOk;
    }
    if (command != kReadDirectory || in.empty()) return unknown_ioctlv(command, in, out);

    std::string guest, host;
    if (!ios_guest_string(path(), in[0].address, ios::kMaxPath, guest)) return kFailed;
    if (!nand_host_path("read directory", guest, host)) return kNotFound;
    std::error_code error;
    // Unlike exists(), this follows links, so a link to a directory can be listed. A regular file
    // is told apart from a missing path by its error.
    const fs::file_status s = fs::status(host, error);
    if (s.type() == fs::file_type::regular) return kFailed;
    if (s.type() != fs::file_type::directory) return kNotFound;
    // The iterator leaves out "." and ".." and gives no particular order. If the directory cannot
    // be opened, the list stays empty.
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(host, error))
        names.push_back(e.path().filename().string());

    // One input vector asks for the number of entries only; a second one carries the maximum
    // number of names to return.
    if (in.size() == 1) {
        if (out.empty() || !ios_guest_ok(path(), "directory count", out[0].address, 4)) return kFailed;
        ios_w32(out[0].address, static_cast<uint32_t>(names.size()));
        return kOk;
    }
    if (out.size() < 2 || !ios_guest_ok(path(), "directory maximum", in[1].address, 4) ||
        !ios_guest_ok(path(), "directory count", out[1].address, 4))
        return kFailed;
    const uint32_t maximum = ios_r32(in[1].address);
    uint32_t copied = 0, offset = 0;
    for (const std::string& name : names) {
        // A maximum of 0 copies no names and still writes a count of 0.
        if (copied == maximum) break;
        const uint32_t bytes = static_cast<uint32_t>(name.size() + 1);
        // Names are packed one after another with their terminators: "ab" and "c" start at offsets
        // 0 and 3. Each range is checked just before its copy, so a failure partway leaves the
        // earlier names in guest memory and the count unwritten.
        if (!ios_guest_ok(path(), "directory names", out[0].address + offset, bytes)) return kFailed;
        ios_copy_in(out[0].address + offset, name.c_str(), bytes);
        offset += bytes;
        ++copied;
    }
    // The number of names copied, which is below the directory's total when the maximum cut the
    // list short.
    ios_w32(out[1].address, copied);
    return kOk;
}
