// The sampling profiler: which host code the guest's time goes to.
#include <dlfcn.h>
#include <link.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/precise_wait.h"
#include "platform/thread_name.h"
#include "platform/thread_sampler.h"
#include "runtime/diagnostics.h"
#include "runtime/env_diagnostics.h"
#include "runtime/guest_threads.h"
#include "runtime/module.h"
#include "runtime/symbols.h"

namespace {

// Callers are searched for only within this much of the sampled thread's stack.
constexpr size_t kStackCopyBytes = 64 * 1024;
// The pause between samples; the time a sample takes comes on top.
constexpr long kSampleNs = 1'000'000;                // about 1000 samples a second
constexpr long long kPeriodNs = 10'000'000'000LL;    // a report every 10 s
constexpr uintptr_t kBucketMask = ~uintptr_t{15};    // 16-byte buckets
constexpr int kMaxCallerFrames = 32;                 // return addresses tried on the copied stack
constexpr size_t kReportedBuckets = 80;
constexpr size_t kReportedCallers = 40;
constexpr size_t kReportedGuestFunctions = 40;

// The executable's code, where its buckets lie.
struct Image {
    uintptr_t bias = 0;       // load address minus the linked address
    uintptr_t text_begin = 0, text_end = 0;
    bool contains(uintptr_t pc) const { return pc >= text_begin && pc < text_end; }
    // Taking off the bias makes buckets agree between runs: pc 0x555555555237 with bias
    // 0x555555554000 gives 0x1237, then 0x1230.
    uintptr_t bucket(uintptr_t pc) const { return (pc - bias) & kBucketMask; }
};

// Returning 1 ends the loader's walk after its first object. With several executable segments the
// last one sets the range; with none the range stays empty and contains is false for any pc.
Image find_executable() {
    Image image;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            auto* image = static_cast<Image*>(out);
            image->bias = info->dlpi_addr;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const auto& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
                image->text_begin = info->dlpi_addr + ph.p_vaddr;
                image->text_end = image->text_begin + ph.p_memsz;
            }
            return 1;  // the first object is the executable
        },
        &image);
    return image;
}

// Translated guest functions by host address, to name the game module's time.
struct GuestFunctions {
    const void* module_base = nullptr;
    std::vector<std::pair<uintptr_t, uint32_t>> by_host;  // host entry, guest address; sorted

    // Finds the game module's base through its first function, for sample_once to compare with the
    // base of a sampled pc. Without a module or an answer from dladdr, module_base stays null and
    // no guest function is counted.
    void load() {
        if (!g_ppc_module || g_ppc_module->function_count == 0) return;
        Dl_info info{};
        if (!dladdr(reinterpret_cast<void*>(g_ppc_module->functions[0].fn), &info)) return;
        module_base = info.dli_fbase;
        for (uint64_t i = 0; i < g_ppc_module->function_count; ++i) {
            const PPCFunction& f = g_ppc_module->functions[i];
            by_host.emplace_back(reinterpret_cast<uintptr_t>(f.fn), f.address);
        }
        std::sort(by_host.begin(), by_host.end());
    }
    // The guest function whose translation holds `pc`: the nearest entry below it.
    bool find(uintptr_t pc, uint32_t& guest) const {
        // UINT32_MAX makes an entry exactly at pc count as below it: with entries 0x1000 and
        // 0x1040, pc 0x1040 gives the second and 0x103F the first.
        auto it = std::upper_bound(by_host.begin(), by_host.end(), std::pair{pc, UINT32_MAX});
        if (it == by_host.begin()) return false;
        guest = std::prev(it)->second;
        return true;
    }
};

// A return address: it points just after a call instruction.
bool after_call(uintptr_t ra) {
    // Reads up to seven bytes before ra, which the caller must know to be readable. FF D0 (call
    // rax) matches at back 2, since D0 >> 3 & 7 is 2; FF 15 with its four-byte displacement
    // matches at 6.
    const auto* code = reinterpret_cast<const uint8_t*>(ra);
    if (code[-5] == 0xE8) return true;  // call rel32
    // call r/m64: FF with the modrm reg field 2, two to seven bytes back.
    for (int back = 2; back <= 7; ++back)
        if (code[-back] == 0xFF && ((code[-back + 1] >> 3) & 7) == 2) return true;
    return false;
}

// Samples one thread for the rest of the process, from a thread of its own. A sample inside the
// executable goes to its bucket; one outside is charged to a guest function where one fits, and to
// the nearest caller found in the executable. The tallies need no lock, as just the profiler's
// thread touches them.
class Profiler {
public:
    explicit Profiler(pid_t render_tid) : render_tid_(render_tid) {}

    [[noreturn]] void run() {
        name_this_thread("profiler");
        precise_wait_prepare_thread();
        sampler_install();
        image_ = find_executable();
        guest_.load();
        long long period_end = now_ns() + kPeriodNs;
        for (;;) {
            const timespec pause{0, kSampleNs};
            clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, nullptr);
            sample_once();
            if (now_ns() >= period_end) {
                report();
                // Steps from the last due time rather than from now, so the time spent in report
                // does not push later ones back.
                period_end += kPeriodNs;
            }
        }
    }

private:
    static long long now_ns() {
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
    }

    pid_t target() const {
        if (render_tid_) return render_tid_;
        // The lock covers both reading g_running and copying its tid; 0 means no guest thread is
        // running, and the sample is skipped.
        std::lock_guard lock(g_mx);
        HostThread* running = g_running;
        return running ? running->host_tid.load() : 0;
    }

    void sample_once() {
        const pid_t tid = target();
        ThreadSample s;
        // Failed samples are not counted, so the percentages rest on samples really taken.
        if (!tid || !sample_thread(tid, stack_, sizeof stack_, s)) return;
        ++samples_;
        if (image_.contains(s.pc)) {
            ++buckets_[image_.bucket(s.pc)];
            return;
        }
        ++outside_;
        Dl_info info{};
        const void* module = dladdr(reinterpret_cast<void*>(s.pc), &info) ? info.dli_fbase : nullptr;
        uint32_t guest = 0;
        // The null test matters: module_base is null too when load found no module.
        if (module && module == guest_.module_base && guest_.find(s.pc, guest)) ++guest_functions_[guest];
        if (module && !module_names_.count(module)) {
            const char* slash = info.dli_fname ? strrchr(info.dli_fname, '/') : nullptr;
            module_names_[module] = slash ? slash + 1 : info.dli_fname ? info.dli_fname : "?";
        }
        // Time in a library is also charged to the executable code that led there; 0 is kept apart
        // as not traced.
        const uintptr_t caller = executable_caller(s);
        if (caller == 0)
            ++not_traced_;
        else
            ++callers_[{module, caller}];
    }

    // The bucket of the first return address into the executable on the
    // copied stack (0 when there is none among the first few candidates).
    uintptr_t executable_caller(const ThreadSample& s) const {
        const auto* words = reinterpret_cast<const uintptr_t*>(stack_);
        int tried = 0;
        for (size_t i = 0; i < s.stack_bytes / sizeof(uintptr_t); ++i) {
            const uintptr_t word = words[i];
            // The margin of 8 keeps after_call, which looks back seven bytes, inside the text.
            if (!image_.contains(word) || word - image_.text_begin < 8) continue;
            if (after_call(word)) return image_.bucket(word);
            // Only words that point into the text but follow no call use up the tries.
            if (++tried == kMaxCallerFrames) break;
        }
        return 0;
    }

    template <class Key>
    static std::vector<std::pair<Key, unsigned>> largest(const std::map<Key, unsigned>& counts, size_t limit) {
        // The map yields keys in ascending order and the stable sort keeps it among equal counts,
        // so ties print in key order.
        std::vector<std::pair<Key, unsigned>> v(counts.begin(), counts.end());
        std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        if (v.size() > limit) v.resize(limit);
        return v;
    }

    void report() {
        std::string text;
        char line[512];
        // With 9000 samples, 4500 outside and 900 of those untraced, the line says 50.0% and
        // 20.0%. The tests avoid a division by zero after an idle period.
        const double in_modules = samples_ ? 100.0 * outside_ / samples_ : 0.0;
        const double untraced = outside_ ? 100.0 * not_traced_ / outside_ : 0.0;
        snprintf(line, sizeof line, "profile: %llu samples, %.1f%% in DLLs (%.1f%% of those not traced back)\n",
                 samples_, in_modules, untraced);
        text += line;
        for (const auto& [bucket, count] : largest(buckets_, kReportedBuckets)) {
            snprintf(line, sizeof line, "profile-raw: %llx %u\n", static_cast<unsigned long long>(bucket), count);
            text += line;
        }
        // The key pairs module and caller, so one caller bucket may appear once per module; a pc
        // in no known module prints an empty name.
        for (const auto& [key, count] : largest(callers_, kReportedCallers)) {
            snprintf(line, sizeof line, "profile-raw: %llx %u %s\n", static_cast<unsigned long long>(key.second),
                     count, module_names_[key.first].c_str());
            text += line;
        }
        // The game module's share by translated guest function, named by the symbols.
        for (const auto& [guest, count] : largest(guest_functions_, kReportedGuestFunctions)) {
            snprintf(line, sizeof line, "profile-guest: %08X %u %s\n", guest, count, rt_name(guest).c_str());
            text += line;
        }
        // One call for the whole report keeps other threads' stdio output from falling between its
        // lines.
        fputs(text.c_str(), stderr);
        fflush(stderr);
        samples_ = outside_ = not_traced_ = 0;
        buckets_.clear();
        callers_.clear();
        guest_functions_.clear();
    }

    const pid_t render_tid_;  // 0: the running guest thread's host thread
    Image image_;
    GuestFunctions guest_;
    // Aligned because executable_caller reads it as pointer-sized words.
    alignas(16) uint8_t stack_[kStackCopyBytes];
    unsigned long long samples_ = 0, outside_ = 0, not_traced_ = 0;
    std::map<uintptr_t, unsigned> buckets_;
    std::map<std::pair<const void*, uintptr_t>, unsigned> callers_;
    std::map<uint32_t, unsigned> guest_functions_;
    std::map<const void*, std::string> module_names_;
};

}  // namespace

void os_profile() {
    const char* mode = env_diagnostic(EnvDiagnostic::kProfile);
    // Must be read here, on the calling thread: inside the lambda it would be the profiler's own
    // id.
    const pid_t render_tid = mode && strcmp(mode, "render") == 0 ? this_thread_id() : 0;
    // The object is never deleted, since run does not return.
    std::thread([render_tid] { (new Profiler(render_tid))->run(); }).detach();
}
