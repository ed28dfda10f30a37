// The IOS inter-processor interface: the message and control registers with
// their acknowledge/reply handshake, the request and reply queues, the IPC
// interrupt, and the dispatch of requests to the devices by descriptor.
#include "wii/ios_ipc.h"

#include <algorithm>
#include <array>
#include <deque>
#include <limits>
#include <memory>

#include "hw/mmio_log.h"
#include "hw/wii_ipc_registers.h"
#include "platform/steady_clock.h"
#include "runtime/log.h"
#include "runtime/time_base.h"
#include "wii/ios_device.h"
#include "wii/ios_devices.h"
#include "wii/ios_memory.h"
#include "wii/ios_registers.h"

using namespace ios;
using namespace ipcreg;

namespace {

// IOS takes this long to answer a request.
constexpr int64_t kReplyDelayNs = 50'000;

// An answer already written into its request block and waiting to be announced. The same delay is
// added to each, so the front entry is the earliest due.
struct Reply {
    uint32_t request;  // virtual address
    int64_t due;       // steady-clock ns
};

uint32_t ppc_msg;
uint32_t arm_msg;
// The guest writes x1, x2 and the enables iy1 and iy2. update() sets y2 to acknowledge a request
// and y1 to announce a reply, and the guest clears either by writing a one to it.
bool x1, x2, y1, y2, iy1, iy2;
// Bits are sticky until ios_irq_flag_clear, and while the IPC bit is up update() takes no step.
uint32_t irq_flags;
uint32_t irq_mask = kIrqIpc;
std::deque<uint32_t> requests;
std::deque<Reply> replies;
// A descriptor is an index into this table; an empty slot is a free descriptor, a filled one owns
// its device.
std::array<std::unique_ptr<Device>, kMaxFds> g_fds;

bool ipc_irq_raised() { return (irq_flags & kIrqIpc) != 0; }

void apply_interrupt_rule() {
    if ((y1 && iy1) || (y2 && iy2)) irq_flags |= kIrqIpc;
}

std::string logged_string(uint32_t address) {
    std::string text;
    if (address && !ios_guest_string("log", address, kMaxPath, text)) text.clear();
    return text;
}

int32_t open_device(uint32_t path_address, uint32_t mode) {
    std::string path;
    if (!ios_guest_string("open", virtual_address(path_address), kMaxPath, path)) return kInvalid;
    std::unique_ptr<Device> device = ios_make_device(path);
    if (!device) {
        rt_log("ios: open %s: no such device", path.c_str());
        return kNoDevice;
    }
    // Opened before a slot is sought, so a device that refuses never takes a descriptor; one that
    // opens but finds the table full is closed again below.
    const int32_t result = device->open(mode);
    if (result < 0) {
        if (g_mmio_log) rt_log("ios: open %s -> %d", path.c_str(), result);
        return result;
    }
    for (int fd = 0; fd < kMaxFds; ++fd) {
        if (g_fds[fd]) continue;
        g_fds[fd] = std::move(device);
        if (g_mmio_log) rt_log("ios: open %s -> fd %d", path.c_str(), fd);
        return fd;
    }
    device->close();
    return kTableFull;
}

int32_t device_ioctl(uint32_t fd, Device& device, const uint32_t* arg, uint32_t request) {
    const uint32_t in = virtual_address(arg[1]), out = virtual_address(arg[3]);
    // A null address skips the check and reaches the device as 0.
    if ((in && !ios_guest_ok(device.path(), "ioctl input", in, arg[2])) ||
        (out && !ios_guest_ok(device.path(), "ioctl output", out, arg[4])))
        return device.error_result();
    const int32_t result = device.ioctl(arg[0], in, arg[2], out, arg[4], request);
    if (g_mmio_log) rt_log("ios: fd %u ioctl %X in %s -> %d", fd, arg[0], logged_string(in).c_str(), result);
    return result;
}

int32_t device_ioctlv(uint32_t fd, Device& device, const uint32_t* arg, uint32_t request) {
    // Summed in 64 bits because the guest picks both counts: 0xFFFFFFFF + 1 gives 0x100000000
    // entries, whose byte length ios_guest_ok rejects, while a 32-bit sum would be 0 and skip the
    // check.
    const uint64_t count = uint64_t{arg[1]} + arg[2];
    const uint32_t array = virtual_address(arg[3]);
    if (count && !ios_guest_ok(device.path(), "ioctlv vectors", array, count * kVecSize))
        return device.error_result();
    std::vector<Vec> in, out;
    // Inputs come first in the array: with 2 in and 1 out, the entries at offsets 0 and 8 go to
    // `in` and the one at 16 to `out`.
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t entry = array + static_cast<uint32_t>(i * kVecSize);
        const Vec v{virtual_address(ios_r32(entry)), ios_r32(entry + 4)};
        if (v.address && !ios_guest_ok(device.path(), "ioctlv buffer", v.address, v.length))
            return device.error_result();
        (i < arg[1] ? in : out).push_back(v);
    }
    const int32_t result = device.ioctlv(arg[0], in, out, request);
    if (g_mmio_log) {
        const std::string first = in.empty() ? std::string() : logged_string(in[0].address);
        rt_log("ios: fd %u ioctlv %X (%zu in) %s -> %d", fd, arg[0], in.size(), first.c_str(), result);
    }
    return result;
}

int32_t dispatch(uint32_t command, uint32_t fd, const uint32_t* arg, uint32_t request) {
    // Handled ahead of the descriptor check, since an open has no descriptor yet.
    if (command == kOpen) return open_device(arg[0], arg[1]);
    if (command < kClose || command > kIoctlv) {
        rt_log("ios: command %u unknown", command);
        return kInvalid;
    }
    if (fd >= kMaxFds || !g_fds[fd]) return kInvalid;
    Device& device = *g_fds[fd];
    switch (command) {
    case kClose:
        device.close();
        g_fds[fd].reset();
        return kOk;
    case kRead: {
        const uint32_t address = virtual_address(arg[0]);
        if (!ios_guest_ok(device.path(), "read buffer", address, arg[1])) return device.error_result();
        return device.read(address, arg[1]);
    }
    case kWrite: {
        const uint32_t address = virtual_address(arg[0]);
        if (!ios_guest_ok(device.path(), "write buffer", address, arg[1])) return device.error_result();
        return device.write(address, arg[1]);
    }
    case kSeek: return device.seek(static_cast<int32_t>(arg[0]), arg[1]);
    case kIoctl: return device_ioctl(fd, device, arg, request);
    default: return device_ioctlv(fd, device, arg, request);
    }
}

void execute(uint32_t request) {
    if (!ios_guest_ok("ipc", "request", request, kRequestSize)) return;  // nowhere to answer
    const uint32_t command = ios_r32(request + kReqCommand);
    const uint32_t fd = ios_r32(request + kReqFd);
    uint32_t arg[5];
    for (uint32_t i = 0; i < 5; ++i) arg[i] = ios_r32(request + kReqArg0 + 4 * i);
    const int32_t result = dispatch(command, fd, arg, request);
    if (result != kNoReplyYet) ios_reply(request, result);
}

// One step of the handshake: take a request, or deliver a reply that is due.
void update() {
    // A step waits until the guest has finished with the last one, with both Y bits and the IPC
    // flag clear; otherwise a second reply could replace arm_msg before it is read.
    const bool idle_handshake = !y1 && !y2 && !ipc_irq_raised();
    if (!requests.empty() && idle_handshake) {
        const uint32_t request = requests.front() | kVirtual;
        requests.pop_front();
        y2 = true;
        x1 = false;
        apply_interrupt_rule();
        os_raise();
        // The answer only joins the queue here. It is announced by a later update(), once the
        // guest has cleared y2.
        execute(request);
        return;
    }
    if (!replies.empty() && idle_handshake && steady_ns() >= replies.front().due) {
        // The guest gets the address back with bit 31 cleared: 0x80001000 is announced as
        // 0x00001000.
        arm_msg = replies.front().request & ~kVirtual;
        replies.pop_front();
        y1 = true;
        apply_interrupt_rule();
        os_raise();
    }
}

}  // namespace

// Reads the command before overwriting its word: an ioctl (6) on descriptor 3 that returns 0
// leaves 8, 0 and 6 in the command, result and descriptor words.
void ios_reply(uint32_t request, int32_t result) {
    const uint32_t command = ios_r32(request + kReqCommand);
    ios_w32(request + kReqCommand, kReplied);
    ios_w32(request + kReqResult, static_cast<uint32_t>(result));
    ios_w32(request + kReqFd, command);
    replies.push_back({request, steady_ns() + kReplyDelayNs});
}

uint32_t ios_ipc_read(uint32_t index) {
    switch (index) {
    case kPpcMsg / 4: return ppc_msg;
    case kPpcCtrl / 4:
        return (x1 ? kCtrlX1 : 0) | (y2 ? kCtrlY2 : 0) | (y1 ? kCtrlY1 : 0) | (x2 ? kCtrlX2 : 0) |
               (iy1 ? kCtrlIY1 : 0) | (iy2 ? kCtrlIY2 : 0);
    case kArmMsg / 4: return arm_msg;
    default: return 0;
    }
}

void ios_ipc_write(uint32_t index, uint32_t value) {
    switch (index) {
    case kPpcMsg / 4: ppc_msg = value; break;
    case kArmMsg / 4: arm_msg = value; break;
    case kPpcCtrl / 4:
        x1 = value & kCtrlX1;
        x2 = value & kCtrlX2;
        // A one clears a Y bit and a zero leaves it alone, whereas the X and enable bits take the
        // value written.
        if (value & kCtrlY1) y1 = false;
        if (value & kCtrlY2) y2 = false;
        iy1 = value & kCtrlIY1;
        iy2 = value & kCtrlIY2;
        // Acknowledging and enabling in one write raises the flag, so the update() below takes no
        // step until ios_irq_flag_clear.
        if ((value & (kCtrlIY2 | kCtrlY2)) == (kCtrlIY2 | kCtrlY2) ||
            (value & (kCtrlIY1 | kCtrlY1)) == (kCtrlIY1 | kCtrlY1))
            irq_flags |= kIrqIpc;
        // The message is copied at this moment, so the guest must write it before setting X1;
        // afterwards the register is free for the next request.
        if (value & kCtrlX1) requests.push_back(ppc_msg);
        update();
        break;
    }
    os_raise();
}

uint32_t ios_irq_flags() { return irq_flags; }
uint32_t ios_irq_mask() { return irq_mask; }

// Clears the bits that are set in `value`, then calls update(), since the flag may have been all
// that held back the next step.
void ios_irq_flag_clear(uint32_t value) {
    irq_flags &= ~value;
    update();
}

void ios_irq_mask_write(uint32_t value) { irq_mask = value; }

int64_t ios_tick() {
    update();
    return replies.empty() ? std::numeric_limits<int64_t>::max() : replies.front().due;
}

void ios_idle() {
    const int64_t now = steady_ns();
    // Cuts the remaining delay short for all queued replies without changing their order; update()
    // still delivers at most one, and the rest follow as the handshake allows.
    for (Reply& r : replies) r.due = std::min(r.due, now);
    update();
}
