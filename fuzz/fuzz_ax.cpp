// The AX command lists and the parameter blocks they point at, as the guest
// leaves them in memory. The input is copied to guest memory at kList, where
// the list starts; pointers in it reach the blocks and buffers it holds.

#include "audio/audio.h"
#include "fuzz/guest_input.h"
#include "runtime/console.h"
#include "runtime/guest_memory.h"

namespace {

constexpr uint32_t kList = 0x00100000;  // physical
constexpr size_t kMostInGuestMemory = 0x00100000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = mem_init();
    if (!ready || size == 0) return 0;
    const uint8_t mode = data[0];
    ++data, --size;
    place_input_in_guest(kMem1Base + kList, data, size, kMostInGuestMemory);

    g_gamecube = (mode & 1) == 0;  // mostly the GameCube's lists, whose commands the mixer runs
    ax_command_list(kList);
    return 0;
}
