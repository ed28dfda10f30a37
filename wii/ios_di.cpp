// "/dev/di": the disc drive's commands as IOS passes them on.
#include <algorithm>

#include "boot/disc.h"
#include "runtime/log.h"
#include "wii/ios_device_classes.h"
#include "wii/ios_memory.h"
#include "wii/ios_title.h"

namespace {

constexpr int32_t kDone = 1;
constexpr int32_t kFailed = 2;

enum DiCommand : uint32_t {
    kInquiry = 0x12,
    kReadDiscId = 0x70,
    kReadDisc = 0x71,
    kUnencryptedRead = 0x8D,
    kReportKey = 0xA4,
    kRequestError = 0xE0,
    kOpenPartition = 0x8B,
};

constexpr uint32_t kDriveDate = 0x20060526;
constexpr uint32_t kDriveRevision = 0x00000002;
constexpr uint64_t kUnencryptedArea = 0x50000;      // bytes an unencrypted read may reach
// Error codes are left in error_ by the failing command until kRequestError collects them.
constexpr uint32_t kErrorOutsideUnencrypted = 0x52100;
constexpr uint32_t kErrorReportKey = 0x53100;
constexpr uint32_t kHeaderBytes = 256;              // the header an unencrypted read returns
constexpr uint32_t kDiscIdBytes = 32;

}  // namespace

int32_t DI::error_result() const { return kFailed; }

// The ioctl number is ignored: the command is the top byte of the first of three words at `in`,
// followed by a length in bytes and an offset in units of four bytes. Words 0x71000000, 0x20,
// 0x100 read 32 bytes from byte 0x400.
int32_t DI::ioctl(uint32_t, uint32_t in, uint32_t, uint32_t out, uint32_t out_length, uint32_t) {
    if (!ios_guest_ok(path(), "di command", in, 12)) return kFailed;
    const uint32_t command = ios_r32(in) >> 24;
    const uint64_t length = ios_r32(in + 4);
    // Widened before multiplying; 0x40000000 times 4 would wrap to 0 in 32 bits.
    const uint64_t offset = uint64_t{ios_r32(in + 8)} * 4;
    // Checks the larger of what the command writes and what the guest declared, because some cases
    // clear or fill all of out_length.
    auto out_ok = [&](uint32_t bytes) { return ios_guest_ok(path(), "di output", out, std::max(bytes, out_length)); };
    switch (command) {
    case kInquiry:
        if (!out_ok(8)) return kFailed;
        ios_zero(out, out_length);
        ios_w32(out, kDriveRevision);
        ios_w32(out + 4, kDriveDate);
        return kDone;
    case kReadDiscId: {
        if (!out_ok(kDiscIdBytes)) return kFailed;
        const std::vector<uint8_t>& boot = disc_boot();
        ios_copy_in(out, boot.data(), static_cast<uint32_t>(std::min<size_t>(kDiscIdBytes, boot.size())));
        return kDone;
    }
    case kReadDisc:
        if (!out_ok(0)) return kFailed;
        // The length is cut to out_length, the range just checked, so a longer request cannot
        // write past it.
        disc_read(offset, ios_host(out), std::min<uint64_t>(length, out_length));
        return kDone;
    case 0x7A:
    case 0x95:
    case 0x96:
        if (!out_ok(4)) return kFailed;
        ios_w32(out, 0);
        return kDone;
    case 0x88:
        if (!out_ok(4)) return kFailed;
        ios_w32(out, 2);
        return kDone;
    case kUnencryptedRead: {
        // Both terms are 64 bits wide, so the sum cannot wrap. A read of 0x20 bytes at 0x4FFE0
        // ends exactly at the limit and passes.
        if (offset + length > kUnencryptedArea) {
            error_ = kErrorOutsideUnencrypted;
            return kFailed;
        }
        const std::vector<uint8_t>& boot = disc_boot();
        const uint64_t header = std::min<uint64_t>(kHeaderBytes, boot.size());
        // Only the part inside the header is copied and the rest of the output stays zero: offset
        // 0xF0 with length 0x40 copies 16 bytes. Testing the offset first keeps the unsigned
        // subtraction from wrapping.
        const uint32_t copied = offset < header ? static_cast<uint32_t>(std::min(header - offset, length)) : 0;
        if (!out_ok(copied)) return kFailed;
        ios_zero(out, out_length);
        ios_copy_in(out, boot.data() + offset, copied);
        return kDone;
    }
    case kReportKey:
        error_ = kErrorReportKey;
        return kFailed;
    case kRequestError:
        if (!out_ok(4)) return kFailed;
        ios_w32(out, error_);
        // Reporting an error clears it, so a second query with no failure in between reads 0.
        error_ = 0;
        return kDone;
    case 0x86:
    case 0x8E:
    case 0xAB:
    case 0xDB:
    case 0xE3:
    case 0xE4:
        return kDone;
    default:
        rt_log("ios: /dev/di command %02X unknown", command);
        return kFailed;
    }
}

int32_t DI::ioctlv(uint32_t command, const std::vector<Vec>& in, const std::vector<Vec>& out, uint32_t) {
    if (command != kOpenPartition || out.empty()) return unknown_ioctlv(command, in, out);
    // A buffer smaller than the metadata receives only its beginning.
    const uint32_t tmd_bytes = static_cast<uint32_t>(std::min<size_t>(g_tmd.size(), out[0].length));
    if (!ios_guest_ok(path(), "tmd output", out[0].address, tmd_bytes)) return kFailed;
    ios_copy_in(out[0].address, g_tmd.data(), tmd_bytes);
    // The second output vector is optional; when present it receives a zero result.
    if (out.size() > 1) {
        if (!ios_guest_ok(path(), "partition result", out[1].address, 4)) return kFailed;
        ios_w32(out[1].address, 0);
    }
    return kDone;
}
