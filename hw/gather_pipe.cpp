#include "hw/gather_pipe.h"

#include <cstring>
#include <mutex>

#include "gx/gx.h"
#include "gx/gx_bus.h"
#include "hw/hw_lock.h"
#include "runtime/ppc_interface.h"

namespace {

// Only the thread holding the running token stores to the pipe, so the
// accumulation needs no lock. Stores are at most 4 bytes wide, so it never
// holds more than 35.
uint8_t gather[36];
int gathered;

}  // namespace

void ppc_wpar_write(unsigned) { gathered = 0; }

void gather_write(uint32_t value, int size) {
    // Most significant first.
    for (int i = size - 1; i >= 0; --i) gather[gathered++] = static_cast<uint8_t>(value >> (8 * i));
    if (gathered < 32) return;
    {
        std::lock_guard lock(g_hw);
        gx_pipe_burst(gather, 32);
    }
    gathered -= 32;
    memmove(gather, gather + 32, static_cast<size_t>(gathered));
    gx_submit_pending();
}
