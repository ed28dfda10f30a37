/*
 * Reports each distinct register access once: address, direction and width class form a key, and
 * just the first insertion of a key into the shared set goes on to the log.
 */
#include "hw/mmio_log.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>

#include "hw/hw.h"
#include "runtime/log.h"
#include "runtime/ppc_interface.h"
#include "runtime/symbols.h"
#include "runtime/thread_state.h"

namespace {

std::mutex g_seen_mx;
std::set<uint64_t> g_seen;  // never cleared

}  // namespace

std::atomic<bool> g_mmio_log{false};

void hw_set_mmio_log(bool on) { g_mmio_log.store(on); }

void log_access_slow(char direction, uint32_t address, int size, uint32_t value) {
    // 8- and 16-bit accesses of one address share a key.
    const uint64_t key = (uint64_t{address} << 8) + static_cast<uint64_t>(direction) * 2 + (size == 4 ? 1 : 0);
    {
        // Held for the set alone, so the name lookup and the logging run unlocked.
        std::lock_guard<std::mutex> lock(g_seen_mx);
        if (!g_seen.insert(key).second) return;
    }
    const std::string where = t_ppc.ctx ? rt_name(t_ppc.ctx->lr) : "";
    rt_log("mmio %c%d %08X = %08X   %s", direction, size * 8, address, value, where.c_str());
}
