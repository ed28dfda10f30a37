// Host faults reported in the guest's terms.
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "platform/fault_signals.h"
#include "runtime/log.h"
#include "runtime/os.h"
#include "runtime/ppc_interface.h"

namespace {

std::atomic<bool> g_crashing{false};
thread_local bool t_crashing;

void on_crash(const HostFault& fault) {
    // A fault inside the report ends the run at once; another thread's fault
    // waits for the first report to end the process.
    if (t_crashing) _exit(1);
    t_crashing = true;
    if (g_crashing.exchange(true))
        for (;;) pause();
    if (fault.kind == HostFault::kStackOverflow) rt_die("host stack overflow");
    const auto address = reinterpret_cast<uintptr_t>(fault.address);
    const auto base = reinterpret_cast<uintptr_t>(g_mem);
    if (g_mem && address - base < (uintptr_t{1} << 32))
        rt_die("guest %s at %08X, outside guest memory", fault.write ? "write" : "read",
               static_cast<unsigned>(address - base));
    rt_die("host access violation at %p", fault.address);
}

}  // namespace

void on_crash_install() { fault_install(on_crash); }
