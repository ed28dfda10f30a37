/*
 * Counts indirect calls per target address and prints the busiest targets to stderr. The first
 * call settles g_icall_state from the environment; once it is 1, the inline icall_count no longer
 * comes here. No timer runs: a report is made by the first counted call that finds five seconds
 * gone.
 */
#include "runtime/icall_stats.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/env_diagnostics.h"
#include "runtime/symbols.h"

namespace {

struct ICalls {
    std::mutex mx;
    std::unordered_map<uint32_t, uint64_t> counts;
    std::chrono::steady_clock::time_point last_report = std::chrono::steady_clock::now();
};

ICalls* stats() {
    // Read once, on the first indirect call; the empty string counts as set.
    static ICalls* const instance = [] {
        ICalls* s = env_diagnostic(EnvDiagnostic::kIcalls) ? new ICalls : nullptr;
        g_icall_state.store(s ? 2 : 1, std::memory_order_relaxed);
        return s;
    }();
    return instance;
}

void report(ICalls& s) {
    std::vector<std::pair<uint64_t, uint32_t>> rows;
    rows.reserve(s.counts.size());
    for (const auto& [address, count] : s.counts) rows.emplace_back(count, address);
    // Pairs compare by count first, so the busiest targets lead and equal counts put the higher
    // address first.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a > b; });
    fprintf(stderr, "icalls: %zu targets in 5 s\n", rows.size());
    for (size_t i = 0; i < rows.size() && i < 40; ++i)
        fprintf(stderr, "  %10llu  %s\n", static_cast<unsigned long long>(rows[i].first),
                rt_name(rows[i].second).c_str());
    s.counts.clear();
}

}  // namespace

std::atomic<uint8_t> g_icall_state{0};

void icall_count_slow(uint32_t address) {
    ICalls* s = stats();
    if (!s) return;
    // Held through the report too, so no other thread changes the map while it is read and
    // cleared.
    std::lock_guard<std::mutex> lock(s->mx);
    ++s->counts[address];
    const auto now = std::chrono::steady_clock::now();
    if (now - s->last_report >= std::chrono::nanoseconds(5'000'000'000LL)) {
        s->last_report = now;
        report(*s);
    }
}
