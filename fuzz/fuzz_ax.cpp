// The AX command lists and the parameter blocks they point at, as the guest
// leaves them in memory. The input is copied to guest memory at kList, where
// the list starts; pointers in it reach the blocks and buffers it holds.
#include <vector>

#include "audio/audio.h"
#include "fuzz/fuzz_input.h"
#include "runtime/console.h"
#include "runtime/guest_memory.h"

namespace {

constexpr uint32_t kList = 0x00100000;  // physical
constexpr size_t kMostInGuestMemory = 0x00100000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = mem_init();
    if (!ready || size == 0) return 0;
    static size_t in_memory = 0;
    const uint8_t mode = data[0];
    ++data, --size;

    const std::vector<uint8_t> clear(in_memory + 1);
    mem_write(kMem1Base + kList, clear.data(), in_memory);
    in_memory = size < kMostInGuestMemory ? size : kMostInGuestMemory;
    if (in_memory) mem_write(kMem1Base + kList, data, in_memory);

    g_gamecube = (mode & 1) == 0;  // mostly the GameCube's lists, whose commands the mixer runs
    ax_command_list(kList);
    return 0;
}
