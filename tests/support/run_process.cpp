/*
 * Runs a child process to its end and reports its exit status or signal, with its output either
 * collected in memory or written to a file. Both runners describe the child's descriptors as spawn
 * file actions, start it through the same helper and reap it with waitpid. The pipe variant must
 * keep reading while the child runs, since a full pipe would block it, and can also signal the
 * child once a given text shows up on stderr. The file variant has nothing to drain and just
 * checks on the child until the deadline.
 */
#include "tests/support/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>

extern char** environ;

namespace {

// This process's environment with `env` added; an entry of `env` replaces
// one of the same name.
std::vector<char*> environment_with(const std::vector<std::string>& env) {
    // The pointers refer to environ and to the strings of `env`, so both must stay unchanged until
    // the spawn is done.
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry = *e;
        // The name keeps its '=', so for "HOME=/a" an added "HOME=/b" matches but "HOMEDIR=/b"
        // does not.
        const std::string_view name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& added : env) replaced = replaced || added.compare(0, name.size(), name) == 0;
        if (!replaced) envp.push_back(*e);
    }
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    return envp;
}

// Starts `argv` with the file actions (which it consumes) and `env` added.
int spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          posix_spawn_file_actions_t& actions, pid_t& pid) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp = environment_with(env);
    // args[0] is used as a path, without a PATH search, so `argv` must not be empty. The error
    // number is the return value, not errno.
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          double timeout_s, const std::string& stop_at, int stop_signal, double stop_delay_s) {
    ProcessResult result;
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
    // A child that reads its input sees end of file at once instead of taking the caller's.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

    pid_t pid = -1;
    const int rc = spawn(argv, env, actions, pid);
    // The parent's copies of the write ends must go: while any is open, the reads below would
    // never see end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (rc != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        result.err = std::string("spawn failed: ") + strerror(rc);
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_fds = 2;
    bool stop_at_found = false, signalled = false;
    auto signal_at = deadline;
    // After SIGKILL there is no more output worth waiting for. With another signal reading goes
    // on, so what the child prints while shutting down is still collected.
    while (open_fds > 0 && !(stop_at_found && stop_signal == SIGKILL)) {
        const auto now = std::chrono::steady_clock::now();
        if (stop_at_found && !signalled && now >= signal_at) {
            kill(pid, stop_signal);
            signalled = true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        if (left.count() <= 0) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        auto wait = left;
        // The cast drops fractions, so 0.6 ms would become 0 and poll would spin; the extra
        // millisecond makes it wake once signal_at has passed.
        if (stop_at_found && !signalled)
            wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(signal_at - now) +
                                      std::chrono::milliseconds(1));
        if (poll(fds, 2, static_cast<int>(wait.count())) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // A closed pipe may report POLLHUP without POLLIN, and only the read that returns 0
            // gets it closed here.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
                // Searches all of stderr so far, as the text may be split over two reads, and
                // waits for the newline so that the whole line is in the result.
                const size_t at = stop_at.empty() || stop_at_found ? std::string::npos : result.err.find(stop_at);
                if (at != std::string::npos && result.err.find('\n', at) != std::string::npos) {
                    stop_at_found = true;
                    signal_at = std::chrono::steady_clock::now() +
                                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    std::chrono::duration<double>(stop_delay_s));
                    // SIGKILL goes out at once, without stop_delay_s; other signals wait for
                    // signal_at at the top of the loop.
                    if (stop_signal == SIGKILL) kill(pid, SIGKILL);
                }
            } else {
                close(fds[i].fd);
                // poll ignores negative descriptors, so the other stream can go on alone.
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    for (auto& fd : fds)
        if (fd.fd >= 0) close(fd.fd);

    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    // At most one of the two is set: a child ended by a signal has no exit status.
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
    return result;
}

ProcessResult run_process_to_file(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                  const std::string& output, double timeout_s) {
    ProcessResult result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order added, so stdout is already the file here. Sharing one open
    // file gives both streams a single offset, and neither overwrites the other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = spawn(argv, env, actions, pid);
    if (rc != 0) return result;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    int wstatus = 0;
    // waitpid returns 0 while the child runs; the call that returns its pid has also reaped it and
    // filled wstatus.
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            // Reaps the killed child, so that none is left as a zombie and wstatus holds its end.
            waitpid(pid, &wstatus, 0);
            break;
        }
        usleep(10000);
    }
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
    return result;
}
