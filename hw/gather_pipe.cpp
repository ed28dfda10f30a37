#include "hw/gather_pipe.h"

#include <mutex>

#include "gx/gx.h"
#include "gx/gx_bus.h"
#include "hw/hw_lock.h"
#include "runtime/ppc_interface.h"

namespace {

constexpr int kBurst = 32;

// Only the thread holding the running token stores to the pipe, so the
// accumulation needs no lock. A full burst leaves as soon as it is complete,
// so the buffer never holds more than one.
uint8_t gather[kBurst];
int gathered;

void send_burst() {
    {
        std::lock_guard lock(g_hw);
        gx_pipe_burst(gather, kBurst);
    }
    gathered = 0;
    gx_submit_pending();
}

}  // namespace

void ppc_wpar_write(unsigned) { gathered = 0; }

void gather_write(uint32_t value, int size) {
    // The store's bytes, most significant first; those beyond the value's
    // 32 bits (an 8-byte store) are zero. A size of 0 or less stores nothing.
    for (int i = size - 1; i >= 0; --i) {
        gather[gathered++] = i < 4 ? static_cast<uint8_t>(value >> (8 * i)) : 0;
        if (gathered == kBurst) send_burst();
    }
}
