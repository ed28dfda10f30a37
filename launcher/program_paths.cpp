/*
 * Finds the install directory from the running executable and picks the data folder from a list of
 * candidates. data_folder creates only the portable folder, as part of testing it; callers make
 * the others with make_dirs.
 */
#include "launcher/program_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

constexpr size_t kEnvDataLimit = 520;  // longer values are not taken for a path

// Also tidies the path as text, without following links: "saves/../data" in /home/p becomes
// "/home/p/data". On an error the path comes back as given.
std::string absolute(const std::string& path) {
    std::error_code ec;
    const auto p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

// Creates the directory first, so asking has a side effect; the checks afterwards tell whether
// that worked, since make_dirs reports nothing.
bool writable_dir(const std::string& path) {
    make_dirs(path);
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(path.c_str(), W_OK) == 0;
}

// $XDG_DATA_HOME, or ~/.local/share when it is unset or not absolute.
std::string user_data_home() {
    const char* xdg = getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = getenv("HOME");
    return std::string(home ? home : "") + "/.local/share";
}

}  // namespace

std::string executable_path() {
    std::error_code ec;
    const auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

// "/opt/kip/player" gives "/opt/kip"; an empty path, from a failed link read, gives ".".
std::string install_dir() {
    const std::string exe = executable_path();
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
}

std::string data_folder(const std::string& install, const std::string& given) {
    if (!given.empty()) return absolute(given);
    const char* env = getenv("TANDEMRYLAUNCHER_DATA");
    if (env && env[0] && strlen(env) < kEnvDataLimit) return absolute(env);
    const std::string portable = install + "/data";
    if (writable_dir(portable)) return portable;
    return user_data_home() + "/tandemry-kip-2";
}

void make_dirs(const std::string& path) {
    // Paths of at most two characters, such as "", "." or "..", are left alone.
    if (path.size() <= 2) return;
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
}
