/*
 * Runs the built game from the data folder, or hands over to the launcher program when the setup
 * tool reports that nothing is built yet. run_player drives the rest in a fixed order: texture
 * dump settings put in the environment, the key file, the working directory, the log streams, then
 * kestrel_main with an argument list made here. The log is opened by a relative name, so the
 * change of directory has to come before the redirection.
 */
#include "launcher/player_start.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "boot/kestrel.h"
#include "launcher/crash_report.h"
#include "launcher/message_box.h"
#include "launcher/program_paths.h"
#include "launcher/setup_tool.h"

extern char** environ;

namespace {

const char kTitle[] = "Tandemry Kip 2";
const char kNotBuilt[] = "The game is not built yet. Open \"Tandemry Kip 2 Launcher\" and choose your disc.";
const char kKeysVersion[] = "keys-version: 4";
const char kTexdumpMinTexels[] = "256";

// Reads the whole file in binary mode; when it cannot be opened, `text` keeps its old value and
// the result is false.
bool read_file(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// Standard output already goes somewhere the caller chose: a terminal, a
// pipe or a file. Anything else (nothing, /dev/null, a socket of the
// desktop's journal) is replaced by the run log.
bool stdout_attached() {
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) != 0) return false;
    // /dev/null is a character device but no terminal, so it fails all three tests and gives way
    // to the log.
    return isatty(STDOUT_FILENO) || S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode);
}

// One open file behind both streams, in append mode, so that neither
// overwrites what the other wrote.
void redirect_logs_to_run_log() {
    if (stdout_attached()) return;
    const int fd = open("run.log", O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // Text still buffered belongs to the old destination, so it is flushed before the descriptors
    // change under the streams.
    fflush(stdout);
    fflush(stderr);
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    // The two duplicates do not inherit O_CLOEXEC and stay open; only the extra descriptor goes.
    close(fd);
}

void write_system_line() {
    utsname system{};
    const char* release = uname(&system) == 0 ? system.release : "unknown";
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    // Widened before multiplying, then shifted down to megabytes: 4194304 pages of 4096 bytes are
    // 17179869184 bytes, and >> 20 gives 16384.
    const unsigned long long bytes = static_cast<unsigned long long>(sysconf(_SC_PHYS_PAGES)) *
                                     static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
    fprintf(stderr, "Tandemry Kip 2 1.0 | Linux %s | %ld logical CPUs | %llu MB RAM\n", release,
            cpus > 0 ? cpus : 0, bytes >> 20);
}

// Echoes the settings file, leaving out lines with a backslash (paths).
void echo_settings(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    // All kept lines are joined into one log line: "a=1\r", an empty line and "b=2" come out as
    // "settings: [a=1] [b=2]".
    std::string echo = "settings:";
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (line.empty() || line.find('\\') != std::string::npos) continue;
        echo += " [" + line + "]";
    }
    fprintf(stderr, "%s\n", echo.c_str());
}

// A real access fault, so that the whole crash report can be tried.
[[noreturn]] void crash_test() {
    // volatile keeps the compiler from reasoning about the address and dropping the store. abort()
    // keeps the noreturn promise should the store ever succeed.
    volatile uintptr_t unmapped = 16;
    *reinterpret_cast<volatile int*>(unmapped) = 0;
    abort();
}

}  // namespace

// Checks for an executable file first, then spawns it in the install directory with the caller's
// environment. It does not wait: true means that the process was started, not that it went well.
bool start_launcher(const std::string& install) {
    const std::string launcher = install + "/Tandemry Kip 2 Launcher";
    if (access(launcher.c_str(), X_OK) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, install.c_str());
    char* argv[] = {const_cast<char*>(launcher.c_str()), nullptr};
    pid_t pid;
    const int rc = posix_spawn(&pid, launcher.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
}

void migrate_key_file(const std::string& install, const std::string& data) {
    const std::string keys = data + "/keys.txt";
    std::string text;
    // A file that cannot be read is not renamed. One without the version text moves away, which
    // makes the existence test below fail and lets the default in; a current file passes that test
    // and stays untouched.
    if (read_file(keys, text) && text.find(kKeysVersion) == std::string::npos)
        std::rename(keys.c_str(), (data + "/keys.old.txt").c_str());
    std::error_code ec;
    if (std::filesystem::exists(keys, ec)) return;
    // Copied beside it, then renamed: a failed copy leaves no partial file.
    const std::string partial = keys + ".new";
    if (std::filesystem::copy_file(install + "/keys.txt", partial,
                                   std::filesystem::copy_options::overwrite_existing, ec))
        std::rename(partial.c_str(), keys.c_str());
    else
        std::filesystem::remove(partial, ec);
}

// The first entry is the program's own path because the list serves as an argv, where element 0
// names the program. `extra` goes last, after the built-in options.
std::vector<std::string> runner_arguments(const std::string& install, const std::string& data,
                                          const std::vector<std::string>& extra) {
    std::vector<std::string> args = {executable_path(), data + "/orig",         "--module",
                                     data + "/tandemry.dll", "--symbols", data + "/symbols.tsv",
                                     "--fonts",          install + "/tools/sys"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// Returns 0 when the game is not built, whether the launcher started or the message was shown;
// otherwise the status is that of kestrel_main.
int run_player(const std::string& install, const std::string& data, const ControlOptions& options) {
    if (!is_ready(install, data)) {
        if (!start_launcher(install)) show_message(kTitle, kNotBuilt);
        return 0;
    }
    make_dirs(data);
    // The variables are set in this process, so they must be in place before kestrel_main runs.
    if (options.dump_textures) {
        const std::string texdump = data + "/texdump";
        make_dirs(texdump);
        setenv("PELLAM_TEXDUMP", texdump.c_str(), 1);
        setenv("PELLAM_TEXDUMP_MIN", kTexdumpMinTexels, 1);
    }
    migrate_key_file(install, data);
    if (chdir(data.c_str()) != 0) perror(data.c_str());
    redirect_logs_to_run_log();
    crash_report_install();
    write_system_line();
    echo_settings(data + "/tandemry.ini");
    if (getenv("TANDEMRY_CRASHTEST")) crash_test();

    std::vector<std::string> args = runner_arguments(install, data, options.extra);
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, so that vector must neither change nor go away
    // while the game runs. The closing null is not counted in argc.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return kestrel_main(static_cast<int>(args.size()), argv.data());
}
