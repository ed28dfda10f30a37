#include "platform/thread_sampler.h"

#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

constexpr int kSampleSignal = SIGPROF;
constexpr long kAnswerWaitNs = 100'000'000;  // a thread that does not answer in 0.1 s is skipped
constexpr size_t kPage = 4096;
constexpr size_t kMaxPages = 64;

// One request at a time: the sampler fills these, the handler takes them.
std::atomic<int> g_wanted{0};  // 1 while a request waits for the handler
uint8_t* g_buffer;
size_t g_size;
ThreadSample g_sample;
sem_t g_done;

// Copies [from, from + size) of this process's memory page by page, stopping
// at the first page that is not mapped; the bytes copied.
size_t copy_mapped(uint8_t* to, uintptr_t from, size_t size) {
    iovec local{to, size};
    iovec remote[kMaxPages];
    int count = 0;
    for (uintptr_t at = from; at < from + size && count < static_cast<int>(kMaxPages); ++count) {
        const uintptr_t page_end = (at & ~(kPage - 1)) + kPage;
        const uintptr_t end = page_end < from + size ? page_end : from + size;
        remote[count] = {reinterpret_cast<void*>(at), end - at};
        at = end;
    }
    const ssize_t n = process_vm_readv(getpid(), &local, 1, remote, static_cast<unsigned long>(count), 0);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

void on_sample(int, siginfo_t*, void* uc) {
    if (g_wanted.exchange(0) != 1) return;  // a request the sampler gave up on
    const int saved_errno = errno;
#if defined(__x86_64__)
    const auto& regs = static_cast<ucontext_t*>(uc)->uc_mcontext.gregs;
    g_sample.pc = static_cast<uintptr_t>(regs[REG_RIP]);
    g_sample.sp = static_cast<uintptr_t>(regs[REG_RSP]);
#endif
    g_sample.stack_bytes = copy_mapped(g_buffer, g_sample.sp, g_size);
    sem_post(&g_done);
    errno = saved_errno;
}

}  // namespace

pid_t this_thread_id() { return static_cast<pid_t>(syscall(SYS_gettid)); }

void sampler_install() {
    sem_init(&g_done, 0, 0);
    struct sigaction sa{};
    sa.sa_sigaction = on_sample;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(kSampleSignal, &sa, nullptr);
}

bool sample_thread(pid_t tid, uint8_t* buffer, size_t size, ThreadSample& out) {
    g_buffer = buffer;
    g_size = size < kMaxPages * kPage ? size : kMaxPages * kPage;
    g_wanted.store(1);
    if (syscall(SYS_tgkill, getpid(), tid, kSampleSignal) != 0) {
        g_wanted.store(0);
        return false;
    }
    timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_nsec += kAnswerWaitNs;
    if (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1'000'000'000;
    }
    while (sem_timedwait(&g_done, &deadline) != 0) {
        if (errno == EINTR) continue;
        // No answer: withdraw the request, unless the handler has just taken it.
        if (g_wanted.exchange(0) == 1) return false;
        while (sem_wait(&g_done) != 0) {
        }
        break;
    }
    out = g_sample;
    return true;
}
