// Walks the command lists the game mails to the DSP. The GameCube dialect is
// mixed in full; Wii lists are walked and logged but mix nothing.
#include <cstdint>

#include "audio/audio.h"
#include "audio/ax_buses.h"
#include "audio/ax_mixer.h"
#include "audio/ax_pb.h"
#include "audio/ax_trace.h"
#include "runtime/console.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"

int32_t g_ax_mix[kAxBuses][kAxFrame];
uint64_t g_ax_frame;
uint16_t g_ax_compressor_pos;

// The flag is shared by all callers, so one bad address silences the log for later ones; the
// result is still false each time.
bool ax_mapped(uint32_t address, uint32_t length) {
    if (mem_mapped(address, length)) return true;
    static bool logged = false;
    if (!logged) {
        logged = true;
        rt_log("ax: a command list names %08X, outside guest memory; skipped", address);
    }
    return false;
}

int16_t ax_saturate_clipped(int64_t v) { return ax_saturate(v); }

namespace {

// Bounds a list that jumps back into itself, which would otherwise never return.
constexpr int kGcMaxCommands = 1024;
constexpr int kWiiMaxCommands = 256;
constexpr uint16_t kWiiEnd = 0x0E;

// Byte lengths of the GameCube commands 0x00..0x13, the command word included.
constexpr uint8_t kGcLength[] = {6, 12, 6, 2, 10, 10, 6, 6, 22, 6, 2, 2, 2, 6, 10, 2, 10, 6, 10, 26};
constexpr uint16_t kGcCommands = sizeof kGcLength;
// The Wii's commands 0x00..0x0E.
constexpr uint8_t kWiiLength[] = {6, 6, 6, 6, 6, 12, 12, 12, 18, 18, 10, 10, 10, 18, 2};
constexpr uint16_t kWiiCommands = sizeof kWiiLength;

// Outlives a list: voices mixed before a list names its own PB head use the last one set.
uint32_t pb_head = 0x80000000u;
int voices_left;  // of the list being run

// One command in guest memory; parameter 0 is the command word.
struct Command {
    uint32_t at;
    uint16_t param(int n) const { return guest_r16(at + 2 * n); }
    // Takes words n and n + 1, so consecutive addresses start at 1, 3, 5 and so on.
    uint32_t address(int n) const { return ax_address(param(n), param(n + 1)); }
};

// The command indexes the array unchecked; callers pass values below 0x14 or 0x0F, well under 32.
void log_once(bool (&seen)[32], uint16_t command, const char* format) {
    if (seen[command]) return;
    seen[command] = true;
    rt_log(format, command);
}

void untested(uint16_t command) {
    static bool seen[32];
    log_once(seen, command, "ax: the GameCube's command %02X, untested");
}

// Aux A (bus 3..5) or aux B (6..8) out to the game, its effect back into main.
void aux_exchange(const Command& c, int first_bus) {
    const uint32_t out = c.address(1), back = c.address(3);
    // 0x80000000 is what ax_address makes of a zero pair, so a null send address skips the stores;
    // the return is added either way.
    if (out != 0x80000000u)
        for (int j = 0; j < 3; ++j) ax_bus_store(first_bus + j, out + j * kAxBlock);
    for (int j = 0; j < 3; ++j) ax_bus_add(kMainL + j, back + j * kAxBlock);
}

void run_gc_command(uint16_t op, const Command& c) {
    switch (op) {
    case kAxGcSetup:
        ax_bus_setup(c.address(1));
        break;
    case kAxGcAddScaled:
        untested(op);
        // Words 3, 4 and 5 hold the volumes of main, aux A and aux B, since b / 3 is 0, 1 or 2.
        for (int b = 0; b < 9; ++b) ax_bus_add_scaled(b, c.address(1) + b * kAxBlock, c.param(3 + b / 3));
        break;
    case kAxGcPbList:
        pb_head = c.address(1);
        break;
    case kAxGcMixVoices:
        if (voices_left == 0) {
            static bool logged = false;
            if (!logged) {
                logged = true;
                rt_log("ax: a command list asks for more than %d voices in one frame; the rest are not mixed",
                       kAxMostVoices);
            }
        }
        // The budget spans all the voice commands of a list: after one mixes 1000, the next may
        // mix 24 at most.
        voices_left -= ax_gc_voices(pb_head, voices_left);
        if (FILE* trace = ax_trace()) std::fflush(trace);
        break;
    case kAxGcAuxA:
        aux_exchange(c, kAuxAL);
        break;
    case kAxGcAuxB:
        aux_exchange(c, kAuxBL);
        break;
    case kAxGcStoreMain:
        for (int j = 0; j < 3; ++j) ax_bus_store(kMainL + j, c.address(1) + j * kAxBlock);
        break;
    case kAxGcLoadMain:
        // One block feeds both sides, so the main mix starts as mono.
        ax_bus_load(kMainL, c.address(1));
        ax_bus_load(kMainR, c.address(1));
        ax_bus_clear(kMainS);
        break;
    case kAxGcUnused08:
        untested(op);
        break;
    case kAxGcAddMain:
        for (int j = 0; j < 3; ++j) ax_bus_add(kMainL + j, c.address(1) + j * kAxBlock);
        break;
    case kAxGcOutput:
        ax_output(c.address(1), c.address(3));
        break;
    case kAxGcAuxBStereo:
        // Aux B must go out before the loop loads the returned blocks over it.
        ax_bus_store(kAuxBL, c.address(1));
        ax_bus_store(kAuxBR, c.address(1) + kAxBlock);
        for (int j = 0; j < 2; ++j) {
            ax_bus_load(kAuxBL + j, c.address(3) + j * kAxBlock);
            ax_bus_add(kMainL + j, c.address(3) + j * kAxBlock);
        }
        break;
    case kAxGcLoadMainNegated:
        ax_bus_load(kMainL, c.address(1), true);
        ax_bus_load(kMainR, c.address(1));
        ax_bus_clear(kMainS);
        break;
    case kAxGcCompressor:
        ax_compressor(c.param(1), c.param(2), c.address(3));
        break;
    case kAxGcStoreAuxMix:
        // Six address pairs fill words 1 to 12, which with the command word makes the 26 bytes in
        // kGcLength.
        for (int j = 0; j < 3; ++j) ax_bus_store(kAuxAL + j, c.address(1) + j * kAxBlock);
        ax_bus_store(kAuxBS, c.address(3));
        ax_bus_add(kMainL, c.address(5));
        ax_bus_add(kMainR, c.address(7));
        ax_bus_add(kAuxBL, c.address(9));
        ax_bus_add(kAuxBR, c.address(11));
        break;
    default:  // 0x0A..0x0C do nothing
        break;
    }
}

void gc_command_list(uint32_t mail) {
    // Keeps the low 29 bits and places them at 0x80000000, so 0xC1234560 becomes 0x81234560.
    uint32_t at = 0x80000000u | (mail & 0x1FFFFFFF);
    voices_left = kAxMostVoices;
    for (int n = 0; n < kGcMaxCommands; ++n) {
        // Only the command word is checked here, as the length to check is not known until it has
        // been read.
        if (!ax_mapped(at, 2)) return;
        const uint16_t op = guest_r16(at);
        if (op >= kGcCommands) {
            rt_log("ax: unknown command %04X in the GameCube's list at %08X", op, mail);
            return;
        }
        // Only this exit advances g_ax_frame, so a list cut short by an error or the limit does
        // not count as a frame.
        if (op == kAxGcEnd) {
            ++g_ax_frame;
            return;
        }
        if (!ax_mapped(at, kGcLength[op])) return;
        const Command c{at};
        // The next address is settled before the command runs, since a store could overwrite the
        // list itself. A jump then falls to the default case and does nothing more.
        at = op == kAxGcJump ? c.address(1) : at + kGcLength[op];
        run_gc_command(op, c);
    }
}

// Only the shape of Wii lists is known here: each command is logged once.
void wii_command_list(uint32_t mail) {
    static bool seen[32];
    uint32_t at = 0x80000000u | (mail & 0x1FFFFFFF);
    for (int n = 0; n < kWiiMaxCommands; ++n) {
        if (!ax_mapped(at, 2)) return;
        const uint16_t op = guest_r16(at);
        if (op >= kWiiCommands) {
            rt_log("ax: unknown command %04X in the list at %08X", op, mail);
            return;
        }
        if (op == kWiiEnd) {
            // Counts the frame although its commands changed no bus, as the GameCube walk does at
            // its end.
            ++g_ax_frame;
            return;
        }
        log_once(seen, op, "ax: the Wii's command %02X is not supported; nothing is mixed");
        at += kWiiLength[op];
    }
}

}  // namespace

void ax_command_list(uint32_t mail) {
    if (g_gamecube) gc_command_list(mail);
    else wii_command_list(mail);
}
