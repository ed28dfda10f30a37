// Stand-in for the hardware models until they exist: registers are plain
// storage, no device raises an interrupt, and time needs no device work.
#include <mutex>
#include <unordered_map>

#include "hw/hw.h"
#include "hw/hw_clock.h"
#include "platform/steady_clock.h"
#include "runtime/ppc_interface.h"

namespace {

std::mutex g_regs_mx;
std::unordered_map<uint32_t, uint32_t> g_regs;

uint32_t truncate(uint32_t value, int size) {
    return size == 1 ? value & 0xFF : size == 2 ? value & 0xFFFF : value;
}

}  // namespace

unsigned ppc_mmio_read(unsigned address, int size) {
    std::lock_guard<std::mutex> lock(g_regs_mx);
    auto it = g_regs.find(address);
    return it == g_regs.end() ? 0 : truncate(it->second, size);
}

void ppc_mmio_write(unsigned address, unsigned value, int size) {
    std::lock_guard<std::mutex> lock(g_regs_mx);
    g_regs[address] = truncate(value, size);
}

void ppc_wpar_write(unsigned) {}

void hw_init() {}
void hw_attach_card(const std::string&, bool) {}
bool hw_load_fonts(const std::string&) { return true; }
void hw_vi_preset(bool) {}
void hw_set_mmio_log(bool) {}

int64_t hw_tick() { return steady_ns() + 1'000'000'000; }
void hw_vi_retrace() {}
int64_t hw_vi_field_period() { return 16'683'333; }  // NTSC, 59.94 fields per second
bool hw_external_pending() { return false; }
void hw_cpu_idle() {}
