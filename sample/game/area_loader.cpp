#include "sample/game/area_loader.h"

#include <cstdio>
#include <vector>

#include "sample/game/console_line.h"
#include "sample/game/disc_file.h"
#include "sample/game/sys_layout.h"
#include "sample/toolkit/calls.h"
#include "sample/toolkit/guest_messages.h"
#include "sample/toolkit/guest_os.h"

using namespace guest;
using namespace sample;

namespace {

// The loader's state.
// Field                                    offset  bytes
constexpr uint32_t kRequested = 0x00;     //  4  the area last asked for
constexpr uint32_t kReady = 0x04;         //  4  1: kLoadedArea holds it
constexpr uint32_t kMessage = 0x08;       //  4  the message the loader received
constexpr uint32_t kLoadedArea = 0x20;    //  area_file::kMaxSize bytes: the checked file
static_assert(kLoadedArea + area_file::kMaxSize <= kLoaderBuffer - kLoaderState);

constexpr uint32_t kLoaderPriority = 12;  // above the main thread's 16
constexpr uint32_t kQueueLength = 4;

uint32_t state(uint32_t field) { return kLoaderState + field; }

std::vector<uint8_t> guest_bytes(uint32_t address, uint32_t length) {
    std::vector<uint8_t> bytes(length);
    for (uint32_t i = 0; i < length; ++i) bytes[i] = r8(address + i);
    return bytes;
}

// One orb, so a game whose area file is missing still plays.
Area stand_in_area(uint32_t number) {
    Area area;
    area.number = number;
    area.orb_count = 1;
    area.orbs[0] = {0, -6, 1.1f};
    return area;
}

void keep(const Area& area) {
    const std::vector<uint8_t> bytes = encode_area(area);
    for (uint32_t i = 0; i < bytes.size(); ++i) w8(state(kLoadedArea) + i, bytes[i]);
}

void load(PPCContext& ctx, uint32_t number) {
    char name[16];
    area_file_name(number, name);
    const uint32_t length = read_disc_file(ctx, kLoaderFileName, name, kLoaderBuffer, kLoaderBufferSize);
    Area area;
    char line[112];
    if (length > 0 && decode_area(guest_bytes(kLoaderBuffer, length), area) && area.number == number) {
        keep(area);
        snprintf(line, sizeof line, "Tandemry Kip 2 sample: the loader thread read %s (%u orbs)\n", name, area.orb_count);
    } else {
        keep(stand_in_area(number));
        snprintf(line, sizeof line, "Tandemry Kip 2 sample: %s is missing or damaged, area %u has one orb\n", name, number);
    }
    console_line(ctx, line);
}

// The loader thread: waits for an area number, reads that area's file from
// the disc (sleeping while the drive works, so the game runs on), and marks
// it ready unless a newer request came meanwhile.
void body_loader_main(PPCContext& ctx) {
    Frame frame(ctx, 0x40);
    console_line(ctx, "Tandemry Kip 2 sample: a second guest thread runs\n");
    for (;;) {
        os::OSReceiveMessage(ctx, kLoaderQueue, state(kMessage), os::kMessageBlock);
        const uint32_t number = r32(state(kMessage));
        load(ctx, number);
        if (r32(state(kRequested)) == number) w32(state(kReady), 1);
    }
}

}  // namespace

void area_loader_register(ModuleTables& t) {
    t.function(kLoaderMain, body_loader_main);
    t.symbol("game_area_loader", kLoaderMain);
}

void loader_start(PPCContext& ctx) {
    for (uint32_t i = 0; i < kLoaderBuffer - kLoaderState; i += 4) w32(kLoaderState + i, 0);
    w32(state(kRequested), 0xFFFFFFFF);
    os::OSInitMessageQueue(ctx, kLoaderQueue, kLoaderMessages, kQueueLength);
    os::OSCreateThread(ctx, kLoaderThread, kLoaderMain, 0, kLoaderStackTop, kLoaderPriority);
    os::OSResumeThread(ctx, kLoaderThread);
}

void loader_request(PPCContext& ctx, uint32_t area) {
    w32(state(kRequested), area);
    w32(state(kReady), 0);
    os::OSSendMessage(ctx, kLoaderQueue, area, os::kMessageBlock);
}

bool loader_ready() { return r32(state(kReady)) == 1; }

const Area& loader_area() {
    static Area area;
    if (!decode_area(guest_bytes(state(kLoadedArea), area_file::kMaxSize), area)) area = stand_in_area(0);
    return area;
}
