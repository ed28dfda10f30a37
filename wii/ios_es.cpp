// "/dev/es": the title services that tell the game who it is.
#include <algorithm>
#include "runtime/log.h"
#include "runtime/quit.h"
#include "wii/ios_device_classes.h"
#include "wii/ios_memory.h"
#include "wii/ios_title.h"

namespace {

constexpr int32_t kOk = 0;
constexpr int32_t kUnknown = -1017;

enum EsIoctlv : uint32_t {
    kGetConsoleId = 0x07,
    kLaunchTitle = 0x08,
    kLaunchTitleAgain = 0x25,
    kGetTicketViews = 0x13,
    kGetTicketViewsToo = 0x1B,
    kGetDataDirectory = 0x1D,
    kGetTmdSize = 0x34,
    kGetTmdSizeToo = 0x39,
    kGetTmd = 0x35,
    kGetTmdToo = 0x3A,
};

constexpr uint32_t kConsoleId = 0x0403AC68;  // any fixed value serves
constexpr uint32_t kTicketViewBytes = 216;
constexpr uint32_t kTicketViewSource = 0x1D0;
constexpr uint32_t kTicketViewCopied = 212;

}  // namespace

int32_t ES::error_result() const { return kUnknown; }

int32_t ES::ioctlv(uint32_t command, const std::vector<Vec>& in, const std::vector<Vec>& out, uint32_t) {
    // out[0] with room for `bytes`.
    auto out0 = [&](uint32_t bytes) {
        // The empty test must come first, as out[0] does not exist otherwise. The range is then
        // checked for the bytes the command is about to write.
        return !out.empty() && ios_guest_ok(path(), "output", out[0].address, bytes);
    };
    switch (command) {
    case kGetConsoleId:
        if (!out0(4)) return kUnknown;
        ios_w32(out[0].address, kConsoleId);
        return kOk;
    case kLaunchTitle:
    case kLaunchTitleAgain:
        rt_log("ios: the game launches another title: leaving");
        rt_quit(0);
    // Counts, views and title queries answered with fixed values.
    case 0x0C:
    case 0x0E:
    case 0x12:
        if (!out0(4)) return kUnknown;
        ios_w32(out[0].address, 1);
        return kOk;
    case 0x0D:
    case 0x0F:
    case 0x20:
        if (!out0(8)) return kUnknown;
        ios_w64(out[0].address, g_title);
        return kOk;
    case kGetTicketViews:
    case kGetTicketViewsToo:
        if (!out0(kTicketViewBytes)) return kUnknown;
        ios_zero(out[0].address, kTicketViewBytes);
        // The view is a zero word followed by 212 ticket bytes, 216 in all. The copy reads up to
        // 0x1D0 + 212 = 0x2A4, so g_ticket must hold at least that many bytes.
        ios_copy_in(out[0].address + 4, g_ticket.data() + kTicketViewSource, kTicketViewCopied);
        return kOk;
    case 0x16:
        // The second output is optional here; the command succeeds without it.
        if (out.size() >= 2) {
            if (!ios_guest_ok(path(), "output", out[1].address, 4)) return kUnknown;
            ios_w32(out[1].address, 0);
        }
        return kOk;
    case kGetDataDirectory: {
        if (in.empty() || !ios_guest_ok(path(), "title", in[0].address, 8)) return kUnknown;
        // High word first: 0x00010000 and 0x00000004 give 0x0001000000000004. The first word is
        // widened before the shift, which would otherwise exceed its 32 bits.
        const uint64_t title = uint64_t{ios_r32(in[0].address)} << 32 | ios_r32(in[0].address + 4);
        const std::string dir = ios_title_data_dir(title);
        // The extra byte is the terminating zero, which c_str() supplies to the copy as well.
        if (!out0(static_cast<uint32_t>(dir.size() + 1))) return kUnknown;
        ios_copy_in(out[0].address, dir.c_str(), static_cast<uint32_t>(dir.size() + 1));
        return kOk;
    }
    case 0x2E:
        if (!out0(4)) return kUnknown;
        ios_w32(out[0].address, 4);
        return kOk;
    case kGetTmdSize:
    case kGetTmdSizeToo:
        if (!out0(4)) return kUnknown;
        // The same g_tmd that kGetTmd copies, so a buffer of this size receives all of it.
        ios_w32(out[0].address, static_cast<uint32_t>(g_tmd.size()));
        return kOk;
    case kGetTmd:
    case kGetTmdToo: {
        // Checked here as well as in out0, because out[0].length is read before out0 runs.
        if (out.empty()) return kUnknown;
        const uint32_t bytes = static_cast<uint32_t>(std::min<size_t>(g_tmd.size(), out[0].length));
        if (!out0(bytes)) return kUnknown;
        ios_copy_in(out[0].address, g_tmd.data(), bytes);
        return kOk;
    }
    default:
        // The base helper writes the same line but returns ios::kInvalid; this device answers
        // kUnknown, so it logs for itself.
        rt_log("ios: %s ioctlv %X (%zu in, %zu out) unknown", path().c_str(), command, in.size(), out.size());
        return kUnknown;
    }
}
