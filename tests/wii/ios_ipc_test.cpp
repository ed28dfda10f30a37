// The IPC handshake as a Wii guest drives it through the Hollywood registers,
// and the dispatcher's answers to requests that reach no device.
#include <gtest/gtest.h>

#include <mutex>

#include "hw/hw_lock.h"
#include "platform/steady_clock.h"
#include "sample/toolkit/guest_hw.h"
#include "sample/toolkit/guest_ios.h"
#include "sample/toolkit/guest_memory.h"
#include "tests/wii/wii_guest.h"
#include "wii/ios_ipc.h"

namespace {

using namespace guest;
using namespace guest::ios;

// A path written at kPath has 0x40 bytes, terminator included, before it would run into the one at
// kPath2.
constexpr uint32_t kBlock = inprocess::kJobData;
constexpr uint32_t kBlock2 = kBlock + 0x20;
constexpr uint32_t kPath = kBlock + 0x100;
constexpr uint32_t kPath2 = kBlock + 0x140;

struct Handshake {
    uint32_t ctrl_after_send, flags_after_send, cause_after_send, command_after_send;
    int32_t fd;
    int64_t reply_due_after;     // the reply's due time less the time of sending
    bool second_waits_for_y2, second_waits_for_flag, second_taken_after_clear;
    uint32_t first_reply, flags_at_reply, second_reply;
};

// Sends two opens back to back inside one guest job and records what the registers show at each
// step; the tests check the record afterwards. Each control write repeats `enables`, so the
// interrupt enables stay as the test chose them.
Handshake run_handshake(uint32_t enables) {
    Handshake h{};
    wii_test::run([&](PPCContext& ctx, uint64_t) {
        put_string(kPath, "/dev/fs");
        put_string(kPath2, "/dev/es");
        write_request(kBlock, kOpen, 0, {physical(kPath), 0});
        write_request(kBlock2, kOpen, 0, {physical(kPath2), 0});

        // Taken before the send: a later reading would make the measured delay too short and could
        // miss the lower bound the test sets.
        const int64_t sent = steady_ns();
        w32(kPpcMsg, physical(kBlock));
        w32(kPpcCtrl, kX1 | enables);
        h.ctrl_after_send = r32(kPpcCtrl);
        h.flags_after_send = r32(kIrqFlags);
        h.cause_after_send = r32(hw::kPiCause) & 0x4000;
        h.command_after_send = r32(kBlock);
        // The descriptor is in the block's second word as soon as the command has run, although
        // the reply has not been announced yet.
        h.fd = static_cast<int32_t>(r32(kBlock + 4));
        {
            std::lock_guard lock(g_hw);
            h.reply_due_after = ios_tick() - sent;
        }

        // The second request waits while the first acknowledgement stands...
        w32(kPpcMsg, physical(kBlock2));
        // The command word shows whether a request was taken: it still reads kOpen while the
        // request waits and turns to 8 once it has run.
        w32(kPpcCtrl, kX1 | enables);
        h.second_waits_for_y2 = r32(kBlock2) == kOpen;
        // ...and, once it is cleared, while the interrupt flag stands.
        w32(kPpcCtrl, kY2 | enables);
        h.second_waits_for_flag = r32(kBlock2) == kOpen;
        // Writing the flag's own bit clears it, which removes the last thing the second request
        // waits for.
        w32(kIrqFlags, kIpcIrq);
        h.second_taken_after_clear = r32(kBlock2) == 8;
        // Clears what the second acknowledgement raised, so that flags_at_reply shows only what
        // the reply itself raises.
        w32(kPpcCtrl, kY2 | enables);
        w32(kIrqFlags, kIpcIrq);

        while (!(r32(kPpcCtrl) & kY1)) ppc_idle(ctx);
        // A reply names its request by the physical address of the block, which is how the two
        // answers are told apart.
        h.first_reply = r32(kArmMsg);
        h.flags_at_reply = r32(kIrqFlags);
        w32(kPpcCtrl, kY1 | enables);
        w32(kIrqFlags, kIpcIrq);
        h.second_reply = wait_reply(ctx);

        // Both replies are in, so kBlock can carry the closes; kBlock2 is left alone because its
        // second word still holds the second descriptor. Closing both leaves the shared guest's
        // table empty, which the descriptor table test relies on.
        close(ctx, kBlock, static_cast<uint32_t>(h.fd));
        close(ctx, kBlock, r32(kBlock2 + 4));
    });
    return h;
}

TEST(IosIpc, HandshakeWithInterrupts) {
    const Handshake h = run_handshake(kIY1 | kIY2);
    EXPECT_EQ(h.ctrl_after_send, kY2 | kIY1 | kIY2);  // acknowledged, X1 taken
    EXPECT_EQ(h.flags_after_send, kIpcIrq);
    EXPECT_EQ(h.cause_after_send, 0x4000u);            // the processor sees the IPC interrupt
    EXPECT_EQ(h.command_after_send, 8u);               // executed at once, answered later
    EXPECT_GE(h.fd, 0);
    // In nanoseconds: the reply falls due at least 50 microseconds after the send.
    EXPECT_GE(h.reply_due_after, 50'000);
    EXPECT_TRUE(h.second_waits_for_y2);
    EXPECT_TRUE(h.second_waits_for_flag);
    EXPECT_TRUE(h.second_taken_after_clear);
    EXPECT_EQ(h.first_reply, physical(kBlock));
    EXPECT_EQ(h.flags_at_reply, kIpcIrq);
    EXPECT_EQ(h.second_reply, physical(kBlock2));
}

TEST(IosIpc, WithoutEnablesRequestsAndRepliesAdvanceWithoutInterrupts) {
    const Handshake h = run_handshake(0);
    EXPECT_EQ(h.ctrl_after_send, kY2);
    EXPECT_EQ(h.flags_after_send, 0u);
    EXPECT_EQ(h.cause_after_send, 0u);
    EXPECT_TRUE(h.second_waits_for_y2);
    EXPECT_FALSE(h.second_waits_for_flag);  // no flag to wait for
    EXPECT_EQ(h.first_reply, physical(kBlock));
    EXPECT_EQ(h.flags_at_reply, 0u);
    EXPECT_EQ(h.second_reply, physical(kBlock2));
}

TEST(IosIpc, RequestsWithoutADevice) {
    struct Case {
        const char* what;
        uint32_t command, fd;
        const char* path;  // for opens
        int32_t result;
    };
    // A bad command or descriptor gives -4 and a path without a device -6. Descriptor 31 is the
    // last of the 32 slots, so it is in range but free, while 40 lies past the end.
    const Case cases[] = {
        {"a command outside 1-7", 8, 0, nullptr, -4},
        {"close of a free descriptor", kClose, 31, nullptr, -4},
        {"read of a descriptor past the table", kRead, 40, nullptr, -4},
        {"a path below /dev/ nobody serves", kOpen, 0, "/dev/nope", -6},
        {"an empty path", kOpen, 0, "", -6},
        {"a relative path", kOpen, 0, "shared2/sys/SYSCONF", -6},
    };
    for (const Case& c : cases) {
        int32_t result = 0;
        wii_test::run([&](PPCContext& ctx, uint64_t) {
            if (c.path) put_string(kPath, c.path);
            result = call(ctx, kBlock, c.command, c.fd, {c.path ? physical(kPath) : 0, 0});
        });
        EXPECT_EQ(result, c.result) << c.what;
    }
}

TEST(IosIpc, DescriptorTableFillsAndFreesSlots) {
    std::vector<int32_t> fds;
    int32_t full = 0, reopened = 0;
    wii_test::run([&](PPCContext& ctx, uint64_t) {
        put_string(kPath, "/dev/stm/immediate");
        // The expected numbers 0 to 31 need an empty table at the start, so a descriptor leaked by
        // an earlier test would fail this one.
        for (int i = 0; i < 32; ++i) fds.push_back(open(ctx, kBlock, kPath, 0));
        full = open(ctx, kBlock, kPath, 0);
        // Slot 5 is now the only free one, so the next open must return 5.
        close(ctx, kBlock, 5);
        reopened = open(ctx, kBlock, kPath, 0);
        for (int fd = 0; fd < 32; ++fd) close(ctx, kBlock, static_cast<uint32_t>(fd));
    });
    for (int i = 0; i < 32; ++i) EXPECT_EQ(fds[i], i);
    EXPECT_EQ(full, -5);
    EXPECT_EQ(reopened, 5);
}

}  // namespace
