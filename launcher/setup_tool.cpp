/*
 * Runs the Python setup tool as a child process and turns its output lines into progress for
 * whoever reads our standard output. prepare_game builds the command, run_tool splits the piped
 * output into lines, and SetupProgress gathers them into the state from which the final message
 * and exit status are chosen. is_ready takes the quiet way, where only the exit status counts.
 */
#include "launcher/setup_tool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "launcher/program_paths.h"

extern char** environ;

namespace {

constexpr size_t kReadBlock = 4096;

// Starts `command` in `dir` with standard input from /dev/null and standard
// output and error on `out_fd` (or /dev/null when it is -1).
pid_t spawn_in(const std::vector<std::string>& command, const std::string& dir, int out_fd, int close_fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out_fd >= 0) {
        // The actions run in the child in the order they are added. Both streams must be
        // duplicated from the pipe's write end first; the copies lose its close-on-exec flag and
        // survive the exec, while the original closes by itself.
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
        posix_spawn_file_actions_adddup2(&actions, out_fd, 2);
        posix_spawn_file_actions_addclose(&actions, close_fd);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The "p" variant searches the PATH when the name has no slash, which the plain "python3" of
    // setup_command relies on.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Waits again when a signal interrupts the call. A child killed by a signal has no exit status and
// counts as 1.
int wait_status(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// Strips the trailing "\r" characters a tool written for other systems leaves.
std::string without_cr(std::string line) {
    while (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// "STEP Copy" with the prefix "STEP " leaves "Copy" in `rest`; without a match `rest` is
// unchanged. A string shorter than the prefix simply compares unequal.
bool starts_with(const std::string& s, const char* prefix, std::string& rest) {
    const size_t n = strlen(prefix);
    if (s.compare(0, n, prefix) != 0) return false;
    rest = s.substr(n);
    return true;
}

void out(FILE* stream, const std::string& text) {
    fprintf(stream, "%s\n", text.c_str());
    fflush(stream);
}

}  // namespace

std::vector<std::string> setup_command(const std::string& install, const std::string& data,
                                       const std::vector<std::string>& extra) {
    const std::string shipped = install + "/python/bin/python3";
    std::vector<std::string> cmd = {access(shipped.c_str(), X_OK) == 0 ? shipped : "python3",
                                    "-X", "utf8", "-B", install + "/qz/setup.py", "--data", data};
    cmd.insert(cmd.end(), extra.begin(), extra.end());
    return cmd;
}

int run_tool(const std::vector<std::string>& command, const std::string& dir,
             const std::function<void(const std::string&)>& on_line) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = spawn_in(command, dir, fds[1], fds[0]);
    // The parent has to give up its write end, or read() would never see the end of the output and
    // the loop would hang.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    std::string pending;
    char block[kReadBlock];
    for (;;) {
        const ssize_t n = read(fds[0], block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // A block may end inside a line, so the remainder waits here. "STEP Co" followed by
        // "py\nPRO" delivers "STEP Copy" and keeps "PRO" for the next read.
        pending.append(block, static_cast<size_t>(n));
        size_t start = 0;
        for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1)
            on_line(without_cr(pending.substr(start, nl - start)));
        pending.erase(0, start);
    }
    close(fds[0]);
    if (!pending.empty()) on_line(without_cr(pending));
    // Reaped only after the pipe is drained: a child blocked on a full pipe would never exit.
    return wait_status(pid);
}

int run_quietly(const std::vector<std::string>& command, const std::string& dir) {
    const pid_t pid = spawn_in(command, dir, -1, -1);
    return pid < 0 ? -1 : wait_status(pid);
}

void SetupProgress::report(FILE* out_stream) const {
    fprintf(out_stream, "progress %.3f %s\n", fraction, step.c_str());
    // Flushed each time, because standard output to a pipe is block buffered and progress would
    // arrive late.
    fflush(out_stream);
}

// Every line is kept for the log, known prefix or not. An "ERROR" after a "WRONG" replaces the
// message but leaves wrong_input set, so the result is still a wrong disc.
void SetupProgress::take_line(const std::string& line, FILE* out_stream) {
    output += line;
    output += '\n';
    std::string rest;
    if (starts_with(line, "STEP ", rest)) {
        step = rest;
        report(out_stream);
    } else if (starts_with(line, "PROGRESS ", rest)) {
        // "PROGRESS 42" gives 0.42; text that is no number gives 0.
        fraction = atoi(rest.c_str()) / 100.0;
        // A tool that reports 100 before naming any step had nothing to do.
        if (line == "PROGRESS 100" && step == "Starting") step = "Already built";
        report(out_stream);
    } else if (starts_with(line, "WRONG ", rest)) {
        wrong_input = true;
        error = rest;
    } else if (starts_with(line, "ERROR ", rest)) {
        error = rest;
    }
}

int prepare_game(const std::string& install, const std::string& data, const std::string& game, bool force) {
    make_dirs(data);
    SetupProgress progress;
    progress.report(stdout);
    std::vector<std::string> extra;
    // Both an empty name and "none" mean that no disc is passed to the tool.
    if (!game.empty() && game != "none") extra = {"--iso", game};
    if (force) extra.push_back("--force");
    int status = run_tool(setup_command(install, data, extra), install,
                          [&](const std::string& line) { progress.take_line(line, stdout); });
    if (status < 0) status = 1;  // not started: failed, with no output
    {
        // Written before the outcome is looked at, so a failed setup leaves its log too;
        // truncation drops the log of the run before.
        std::ofstream log(data + "/setup.log", std::ios::binary | std::ios::trunc);
        log << progress.output;
    }
    if (status == 0) {
        // A success with the step still at "Starting" means that the tool named no step at all.
        const char* done = progress.step == "Already built" ? "Already built"
                           : progress.step == "Starting"    ? "Done"
                                                            : "Ready to play";
        out(stdout, std::string("progress 1 ") + done);
        return 0;
    }
    if (progress.wrong_input) {
        out(stdout, "wrong-input game " + progress.error);
        return 2;
    }
    const std::string message =
        progress.error.empty() ? "Setup failed. See setup.log in the data folder." : progress.error;
    out(stdout, message);
    fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

bool is_ready(const std::string& install, const std::string& data) {
    // A tool that cannot be started gives -1, which also counts as not built.
    return run_quietly(setup_command(install, data, {"--check"}), install) == 0;
}
