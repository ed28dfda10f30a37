// Start-up of the executable on the sample disc: from spawning the process to
// the guest's first action (its greeting on standard output), and the whole
// run until the process ends (the sample plays until it is told to quit:
// --quit-after ends it after one second). A bare process spawn is the baseline.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const char kGreeting[] = "Tandemry Kip 2 sample: hello from the guest\n";

std::string sample_disc_dir() {
    const std::string module = SAMPLE_GAME_MODULE;
    return module.substr(0, module.find_last_of('/')) + "/orig";
}

struct Run {
    bool spawned = false;
    bool greeted = false;
    int status = -1;
    double to_greeting_s = 0;  // from just before the spawn
    double to_exit_s = 0;
};

// Runs `argv` with standard output on a pipe (standard error discarded) and
// notes when `marker` first appears on standard output and when the process ends.
Run run(const std::vector<std::string>& argv, const std::string& marker) {
    Run result;
    int out[2];
    if (pipe(out) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    const auto start = Clock::now();
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return result;
    }
    result.spawned = true;
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
        if (!result.greeted && text.find(marker) != std::string::npos) {
            result.greeted = true;
            result.to_greeting_s = std::chrono::duration<double>(Clock::now() - start).count();
        }
    }
    close(out[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    result.to_exit_s = std::chrono::duration<double>(Clock::now() - start).count();
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return result;
}

void BM_Startup_SampleDiscToGreeting(benchmark::State& state) {
    const std::vector<std::string> argv = {KESTREL_EXE, sample_disc_dir(), "--no-video", "--no-audio",
                                           "--quit-after", "1"};
    double whole_runs_s = 0;
    for (auto _ : state) {
        const Run r = run(argv, kGreeting);
        if (!r.greeted) {
            state.SkipWithError(r.spawned ? "no greeting from the sample game (is the sample built?)"
                                          : "cannot start " KESTREL_EXE);
            return;
        }
        state.SetIterationTime(r.to_greeting_s);
        whole_runs_s += r.to_exit_s;
    }
    state.counters["whole_run_ms"] = benchmark::Counter(whole_runs_s * 1e3, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Startup_SampleDiscToGreeting)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Spawn_Baseline(benchmark::State& state) {
    for (auto _ : state) {
        const Run r = run({"/bin/true"}, "");
        if (!r.spawned) {
            state.SkipWithError("cannot start /bin/true");
            return;
        }
        state.SetIterationTime(r.to_exit_s);
    }
}
BENCHMARK(BM_Spawn_Baseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
