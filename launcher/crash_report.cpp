// Everything that runs in the signal handler is async-signal-safe: no
// allocation, no stdio, one write(2) per report.
#include "launcher/crash_report.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "platform/fault_signals.h"

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaxFrames = 48;
constexpr size_t kWhereSize = 292;      // a location text
constexpr size_t kModuleNameLimit = 260;
constexpr uintptr_t kWriteBit = 2;      // page-fault error code: the access was a write
constexpr uintptr_t kFetchBit = 16;     // page-fault error code: an instruction fetch

// The thread writing the report; 0 until a report starts.
std::atomic<pid_t> g_reporter{0};

// A fixed buffer filled without allocating.
struct Text {
    char* data;
    size_t size;
    size_t used = 0;

    void add(const char* s) {
        while (*s && used + 1 < size) data[used++] = *s++;
        data[used] = 0;
    }
    void hex(uintptr_t v, int min_digits = 1) {
        char digits[17];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[v & 15];
            v >>= 4;
        } while (v || n < min_digits);
        char out[18];
        for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
        out[n] = 0;
        add(out);
    }
    void dec(unsigned v) {
        char out[12];
        int n = sizeof out - 1;
        out[n] = 0;
        do out[--n] = static_cast<char>('0' + v % 10);
        while (v /= 10);
        add(out + n);
    }
};

void write_all(const char* s, size_t n) {
    while (n > 0) {
        const ssize_t w = write(STDERR_FILENO, s, n);
        if (w <= 0) return;
        s += w;
        n -= static_cast<size_t>(w);
    }
}

void report(int sig, const siginfo_t* info, const ucontext_t* uc) {
    static char buffer[16 * 1024];
    Text text{buffer, sizeof buffer};
    char where[kWhereSize];

    void* pc = nullptr;
    uintptr_t error_code = 0;
#if defined(__x86_64__)
    pc = reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
    error_code = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_ERR]);
#endif
    crash_where(pc, where, sizeof where);
    text.add("\n==== CRASH ====\nTandemry Kip 2 1.0: signal SIG");
    text.add(sigabbrev_np(sig) ? sigabbrev_np(sig) : "?");
    text.add(" (");
    text.add(sigdescr_np(sig) ? sigdescr_np(sig) : "?");
    text.add(") at ");
    text.add(where);
    text.add("\n");
    if ((sig == SIGSEGV || sig == SIGBUS) && info->si_code > 0) {
        text.add(error_code & kFetchBit ? "execute of" : error_code & kWriteBit ? "write to" : "read of");
        text.add(" address 0x");
        text.hex(reinterpret_cast<uintptr_t>(info->si_addr));
        text.add("\n");
    }
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    for (int i = 0; i < count; ++i) {
        crash_where(frames[i], where, sizeof where);
        text.add("  #");
        text.dec(static_cast<unsigned>(i));
        text.add(" ");
        text.add(where);
        text.add("\n");
    }
    text.add("==== END CRASH (attach this file to the issue) ====\n");
    write_all(text.data, text.used);
}

void on_fatal(int sig, siginfo_t* info, void* uc) {
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    pid_t none = 0;
    if (g_reporter.compare_exchange_strong(none, self)) {
        report(sig, info, static_cast<const ucontext_t*>(uc));
    } else if (none != self) {
        // Another thread is reporting; it ends the process when done.
        for (;;) pause();
    }
    // The default action ends the process: a fault happens again on return,
    // a signal that was sent (abort, kill) is sent again.
    signal(sig, SIG_DFL);
    if (info->si_code <= 0) raise(sig);
}

}  // namespace

void crash_where(const void* address, char* out, size_t size) {
    Text text{out, size};
    Dl_info info{};
    if (address && dladdr(address, &info) && info.dli_fname && info.dli_fname[0] && info.dli_fbase) {
        const char* name = strrchr(info.dli_fname, '/');
        name = name ? name + 1 : info.dli_fname;
        char module[kModuleNameLimit + 1];
        Text short_name{module, sizeof module};
        short_name.add(name);
        text.add(module);
        text.add("+0x");
        text.hex(reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_fbase));
        return;
    }
    text.add("0x");
    text.hex(reinterpret_cast<uintptr_t>(address));
}

void crash_report_install() {
    // The first stack walk loads the unwinder; do that now, not in the handler.
    void* warm[1];
    backtrace(warm, 1);
    fault_alt_stack();
    struct sigaction sa{};
    sa.sa_sigaction = on_fatal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : kFatalSignals) sigaction(sig, &sa, nullptr);
}
