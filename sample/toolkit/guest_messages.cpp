/*
 * Implements the guest's message queues as rings in guest memory, with one thread queue for
 * senders and one for receivers. The bodies take arguments in r3 to r5 and leave the result in r3;
 * the C++ entry points load those registers and call them. A send wakes the receivers and a
 * receive wakes the senders.
 */
#include "sample/toolkit/guest_messages.h"

#include "sample/toolkit/guest_memory.h"

namespace guest::os {
namespace {

void body_OSInitMessageQueue(PPCContext& ctx) {
    const uint32_t q = ctx.r[3];
    for (uint32_t i = 0; i < kMqSize; i += 4) w32(q + i, 0);
    w32(q + kMqMessages, ctx.r[4]);
    w32(q + kMqCount, ctx.r[5]);
}

void body_OSSendMessage(PPCContext& ctx) {
    // Copied out first, because OSSleepThread puts its own argument in r3.
    const uint32_t q = ctx.r[3], message = ctx.r[4], flags = ctx.r[5];
    const uint32_t count = r32(q + kMqCount);
    // Tested again after each sleep: a wakeup readies all waiting senders, and one that ran
    // earlier may have taken the room.
    while (r32(q + kMqUsed) >= count) {
        if (flags != kMessageBlock) {
            ctx.r[3] = 0;
            return;
        }
        OSSleepThread(ctx, q + kMqSendQueue);
    }
    // The slot after the newest message, wrapped: with count 4, first 3 and used 2 it is 5 % 4 =
    // 1.
    const uint32_t slot = (r32(q + kMqFirst) + r32(q + kMqUsed)) % count;
    w32(r32(q + kMqMessages) + 4 * slot, message);
    w32(q + kMqUsed, r32(q + kMqUsed) + 1);
    OSWakeupThread(ctx, q + kMqReceiveQueue);
    // Set after the wakeup, which overwrites r3 with the queue address.
    ctx.r[3] = 1;
}

void body_OSReceiveMessage(PPCContext& ctx) {
    const uint32_t q = ctx.r[3], out = ctx.r[4], flags = ctx.r[5];
    while (r32(q + kMqUsed) == 0) {
        if (flags != kMessageBlock) {
            ctx.r[3] = 0;
            return;
        }
        OSSleepThread(ctx, q + kMqReceiveQueue);
    }
    const uint32_t first = r32(q + kMqFirst);
    // With `out` 0 the oldest message is still removed, just not stored.
    if (out) w32(out, r32(r32(q + kMqMessages) + 4 * first));
    w32(q + kMqFirst, (first + 1) % r32(q + kMqCount));
    w32(q + kMqUsed, r32(q + kMqUsed) - 1);
    OSWakeupThread(ctx, q + kMqSendQueue);
    ctx.r[3] = 1;
}

}  // namespace

void register_message_functions(ModuleTables& t) {
    t.function(kOSInitMessageQueue, body_OSInitMessageQueue);
    t.symbol("OSInitMessageQueue", kOSInitMessageQueue);
    t.function(kOSSendMessage, body_OSSendMessage);
    t.symbol("OSSendMessage", kOSSendMessage);
    t.function(kOSReceiveMessage, body_OSReceiveMessage);
    t.symbol("OSReceiveMessage", kOSReceiveMessage);
}

void OSInitMessageQueue(PPCContext& ctx, uint32_t queue, uint32_t messages, uint32_t count) {
    ctx.r[3] = queue;
    ctx.r[4] = messages;
    ctx.r[5] = count;
    body_OSInitMessageQueue(ctx);
}

bool OSSendMessage(PPCContext& ctx, uint32_t queue, uint32_t message, uint32_t flags) {
    ctx.r[3] = queue;
    ctx.r[4] = message;
    ctx.r[5] = flags;
    body_OSSendMessage(ctx);
    return ctx.r[3] != 0;
}

bool OSReceiveMessage(PPCContext& ctx, uint32_t queue, uint32_t message, uint32_t flags) {
    ctx.r[3] = queue;
    ctx.r[4] = message;
    ctx.r[5] = flags;
    body_OSReceiveMessage(ctx);
    return ctx.r[3] != 0;
}

}  // namespace guest::os
