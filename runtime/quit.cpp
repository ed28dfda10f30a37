/*
 * Turns the first SIGINT or SIGTERM into a flag to poll and a semaphore to sleep on, and ends the
 * process on request. The handler sets both, and its single post wakes one waiter.
 */
#include "runtime/quit.h"

#include <semaphore.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

std::atomic<bool> g_requested{false};

struct Semaphore {
    sem_t sem;
    Semaphore() { sem_init(&sem, 0, 0); }
};
// Never destroyed: a signal may come at any time.
Semaphore& g_signalled = *new Semaphore;

// Only what is safe in a signal handler: an atomic store and sem_post.
void on_quit_signal(int sig) {
    // On a second signal the default action is restored; the raised signal stays blocked until the
    // handler returns, then ends the process.
    if (g_requested.exchange(true)) {
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    sem_post(&g_signalled.sem);
}

}  // namespace

void rt_quit(int status) {
    fflush(stdout);
    fflush(stderr);
    std::quick_exit(status);
}

void rt_quit_signals_install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction sa{};
    sa.sa_handler = on_quit_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

bool rt_quit_requested() { return g_requested.load(std::memory_order_relaxed); }

bool rt_wait_for_quit(double seconds) {
    if (seconds <= 0) {
        while (sem_wait(&g_signalled.sem) != 0 && errno == EINTR) {
        }
        return true;
    }
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const double whole = std::floor(seconds);
    deadline.tv_sec += static_cast<time_t>(whole);
    deadline.tv_nsec += static_cast<long>((seconds - whole) * 1e9);
    // Waiting 2.75 s from a tv_nsec of 500000000 gives 1250000000, carried to 3 s and 250000000.
    if (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1'000'000'000;
    }
    for (;;) {
        // The deadline is absolute, so retrying after EINTR does not lengthen the wait.
        if (sem_clockwait(&g_signalled.sem, CLOCK_MONOTONIC, &deadline) == 0) return true;
        if (errno != EINTR) return false;
    }
}
