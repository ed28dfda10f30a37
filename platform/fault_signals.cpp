#include "platform/fault_signals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/write_watch.h"

namespace {

constexpr size_t kAltStackBytes = 256 * 1024;  // room for a formatted report and backtrace
constexpr uintptr_t kOverflowReach = 64 * 1024;  // faults this far below the stack are overflows
constexpr uintptr_t kGuardReach = 4096;          // a stack pointer this close to the end has run out

HostFaultHandler g_handler;
struct sigaction g_previous_segv, g_previous_bus;  // handlers before ours, for faults we decline
thread_local uintptr_t t_stack_low;
thread_local bool t_prepared;
thread_local void* t_alt_stack;

void give_alt_stack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    void* mem = mmap(nullptr, kAltStackBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mem == MAP_FAILED) return;
    stack_t ss{};
    ss.ss_sp = mem;
    ss.ss_size = kAltStackBytes;
    if (sigaltstack(&ss, nullptr) == 0)
        t_alt_stack = mem;
    else
        munmap(mem, kAltStackBytes);
}

void on_signal(int sig, siginfo_t* info, void* uc) {
    // A store to a page watched for writes goes on once it is noted; the
    // interrupted code keeps its errno.
    const int interrupted_errno = errno;
    if (sig == SIGSEGV && write_watch_fault(info->si_addr)) {
        errno = interrupted_errno;
        return;
    }
    HostFault fault{HostFault::kAccess, info->si_addr, false};
    const auto addr = reinterpret_cast<uintptr_t>(info->si_addr);
    bool stack_exhausted = false;
#if defined(__x86_64__)
    // Bit 1 of the page-fault error code is set for writes.
    auto* context = static_cast<ucontext_t*>(uc);
    fault.write = (context->uc_mcontext.gregs[REG_ERR] & 2) != 0;
    // A large frame can step past the guard page: what tells is the stack pointer.
    const auto sp = static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_RSP]);
    stack_exhausted = t_stack_low && sp < t_stack_low + kGuardReach;
#endif
    if (stack_exhausted || (t_stack_low && addr < t_stack_low && addr + kOverflowReach >= t_stack_low))
        fault.kind = HostFault::kStackOverflow;
    if (g_handler) g_handler(fault);
    // Declined: the fault happens again on return and meets the handler
    // installed before ours, or the default action.
    sigaction(sig, sig == SIGBUS ? &g_previous_bus : &g_previous_segv, nullptr);
}

void prepare_main_thread() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* low = nullptr;
        size_t size = 0;
        pthread_attr_getstack(&attr, &low, &size);
        pthread_attr_destroy(&attr);
        fault_prepare_thread(low);
    }
}

}  // namespace

void fault_alt_stack() { give_alt_stack(); }

void fault_prepare_thread(void* stack_low) {
    t_stack_low = reinterpret_cast<uintptr_t>(stack_low);
    if (!t_prepared) give_alt_stack();
    t_prepared = true;
}

void fault_release_thread() {
    if (!t_alt_stack) return;
    stack_t ss{};
    ss.ss_flags = SS_DISABLE;
    if (sigaltstack(&ss, nullptr) == 0) munmap(t_alt_stack, kAltStackBytes);
    t_alt_stack = nullptr;
    t_prepared = false;
    t_stack_low = 0;
}

void fault_install(HostFaultHandler handler) {
    g_handler = handler;
    fault_route_signals();
    if (!t_prepared) prepare_main_thread();
}

void fault_route_signals() {
    struct sigaction sa{};
    sa.sa_sigaction = on_signal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    for (auto [sig, previous] : {std::pair{SIGSEGV, &g_previous_segv}, std::pair{SIGBUS, &g_previous_bus}}) {
        struct sigaction old{};
        sigaction(sig, &sa, &old);
        if (!(old.sa_flags & SA_SIGINFO) || old.sa_sigaction != on_signal) *previous = old;
    }
}
