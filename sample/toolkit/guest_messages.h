// The guest OS's message queues: fixed rings of 32-bit messages that threads
// send to and receive from, sleeping while a queue is full or empty.
#pragma once

#include <cstdint>

#include "runtime/ppc_interface.h"
#include "sample/toolkit/guest_os.h"
#include "sample/toolkit/module_tables.h"

namespace guest::os {

constexpr uint32_t kOSInitMessageQueue = kTextBase + 0x400;
constexpr uint32_t kOSSendMessage = kTextBase + 0x440;
constexpr uint32_t kOSReceiveMessage = kTextBase + 0x480;

// Message queue record.
// Field                                   offset  bytes
constexpr uint32_t kMqSendQueue = 0x00;     //  8  threads waiting for room
constexpr uint32_t kMqReceiveQueue = 0x08;  //  8  threads waiting for a message
constexpr uint32_t kMqMessages = 0x10;      //  4  the ring of messages
constexpr uint32_t kMqCount = 0x14;         //  4  its length
constexpr uint32_t kMqFirst = 0x18;         //  4  index of the oldest message
constexpr uint32_t kMqUsed = 0x1C;          //  4  messages waiting
constexpr uint32_t kMqSize = 0x20;

constexpr uint32_t kMessageNoBlock = 0, kMessageBlock = 1;

void register_message_functions(ModuleTables& tables);

void OSInitMessageQueue(PPCContext& ctx, uint32_t queue, uint32_t messages, uint32_t count);
// False when the queue is full and `flags` is kMessageNoBlock.
bool OSSendMessage(PPCContext& ctx, uint32_t queue, uint32_t message, uint32_t flags);
// Stores the oldest message at `message` (unless 0); false when the queue is
// empty and `flags` is kMessageNoBlock.
bool OSReceiveMessage(PPCContext& ctx, uint32_t queue, uint32_t message, uint32_t flags);

}  // namespace guest::os
