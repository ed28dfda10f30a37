/*
 * Maps a guest path to a host path under g_nand. The text of the path is checked first, then the
 * joined path is resolved on the host and compared with the resolved root, which catches links
 * that the text cannot show.
 */
#include "wii/nand_path.h"

#include <filesystem>
#include <string_view>

#include "runtime/log.h"
#include "wii/ios_title.h"

namespace {

bool has_dot_component(std::string_view path) {
    size_t start = 0;
    // Whole components are compared, so "/a/../b" is caught at ".." while "/a..b" passes.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part == "." || part == "..") return true;
        start = end + 1;
    }
    return false;
}

// True when `path`, with every symbolic link it passes through resolved, is
// the NAND directory or lies under it.
bool stays_inside(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path root = fs::weakly_canonical(g_nand, error);
    if (error) return false;
    // The weak form accepts a path whose last parts do not exist yet.
    const fs::path resolved = fs::weakly_canonical(path, error);
    if (error) return false;
    const std::string r = root.string(), p = resolved.string();
    // The separator test keeps a sibling out: for root "/x/nand", "/x/nand2/f" shares the prefix
    // but has "2" where "/" must stand.
    return p == r || (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && (r.back() == '/' || p[r.size()] == '/'));
}

}  // namespace

bool nand_host_path(const char* who, const std::string& guest, std::string& host) {
    if (guest.empty() || guest[0] != '/' || has_dot_component(guest)) {
        rt_log("ios: %s %s: refused, not a NAND path", who, guest.c_str());
        return false;
    }
    host = g_nand + guest;
    if (!stays_inside(host)) {
        rt_log("ios: %s %s: refused, it leads out of the NAND", who, guest.c_str());
        return false;
    }
    return true;
}
