// The disc reassembled from an extracted directory: a sorted list of regions
// maps disc offsets to files, read with pread. Files stay open between reads,
// but only so many at once: a disc has more files than a process may open.
#include "boot/disc.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/byte_order.h"
#include "platform/whole_file.h"
#include "platform/write_watch.h"
#include "runtime/env_diagnostics.h"
#include "runtime/log.h"

namespace {

constexpr int kNotOpen = -1;

struct Handle {
    int fd = kNotOpen;
    uint64_t last_use = 0;  // for closing the least recently used
    bool reported = false;  // a problem with the file was logged
};

struct Region {
    uint64_t offset;
    uint64_t size;
    std::string path;
    Handle* handle;  // in g_handles; nodes of an unordered_map never move
};

constexpr uint64_t kBi2Offset = 0x440;
constexpr uint64_t kApploaderOffset = 0x2440;
constexpr size_t kHeaderSize = 0x440;
constexpr size_t kFstEntrySize = 12;
constexpr uint8_t kGameCubeMagic[4] = {0xC2, 0x33, 0x9F, 0x3D};  // at 0x1C
constexpr uint8_t kWiiMagic[4] = {0x5D, 0x1C, 0x9E, 0xA3};       // at 0x18

std::vector<Region> g_regions;
std::vector<uint8_t> g_boot;
std::vector<uint8_t> g_fst;
unsigned g_shift = 0;
// Host path -> its descriptor while open; survives disc_open.
std::unordered_map<std::string, Handle> g_handles;
size_t g_open_files = 0;
size_t g_open_file_cap = 0;
uint64_t g_use_clock = 0;

// Half of what the process may open, leaving the rest to everything else.
size_t open_file_cap() {
    constexpr size_t kFewest = 8, kMost = 1024;
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMost;
    return std::clamp<size_t>(size_t(limit.rlim_cur) / 2, kFewest, kMost);
}

void close_least_recently_used() {
    Handle* oldest = nullptr;
    for (auto& [path, h] : g_handles)
        if (h.fd != kNotOpen && (!oldest || h.last_use < oldest->last_use)) oldest = &h;
    if (!oldest) return;
    close(oldest->fd);
    oldest->fd = kNotOpen;
    --g_open_files;
}

void add_region(uint64_t offset, uint64_t size, std::string path) {
    if (size == 0) return;
    auto slot = g_handles.try_emplace(path).first;
    g_regions.push_back({offset, size, std::move(path), &slot->second});
}

// A file of the table that is missing, or not of the table's size, reads as
// zeros where it falls short; said once, since modders replace files.
void check_table_file(const std::string& path, uint32_t size) {
    Handle& h = g_handles[path];
    if (h.reported) return;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        rt_log("disc: %s: missing, reads as zeros", path.c_str());
        h.reported = true;
    } else if (uint64_t(st.st_size) != size) {
        rt_log("disc: %s: %llu bytes, the file table says %u", path.c_str(), (unsigned long long)st.st_size, size);
        h.reported = true;
    }
}

void add_file_region(uint64_t offset, const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return;
    add_region(offset, uint64_t(st.st_size), path);
}

// Refuses a table whose count, names or directory ends point outside it, so
// that the walk below reads only inside g_fst.
bool fst_is_sound(const std::string& dir) {
    const std::string file = dir + "/sys/fst.bin";
    const uint32_t count = load_be32(&g_fst[8]);
    if (count == 0) {
        rt_log("disc: %s: the root directory counts no entries", file.c_str());
        return false;
    }
    if (uint64_t(count) * kFstEntrySize > g_fst.size()) {
        rt_log("disc: %s: %u entries do not fit in its %zu bytes", file.c_str(), count, g_fst.size());
        return false;
    }
    const size_t strings = size_t(count) * kFstEntrySize;
    for (uint32_t i = 1; i < count; i++) {
        const uint8_t* e = &g_fst[i * kFstEntrySize];
        const size_t name = strings + (load_be32(e) & 0xFFFFFF);
        if (name >= g_fst.size() || !memchr(&g_fst[name], 0, g_fst.size() - name)) {
            rt_log("disc: %s: entry %u names text past the end of the table", file.c_str(), i);
            return false;
        }
        // Names become host paths below files/: none may leave that folder.
        const char* text = reinterpret_cast<const char*>(&g_fst[name]);
        if (!*text || !strcmp(text, ".") || !strcmp(text, "..") || strpbrk(text, "/\\")) {
            rt_log("disc: %s: entry %u has the name \"%s\", which is no file name", file.c_str(), i, text);
            return false;
        }
        const uint32_t end = load_be32(e + 8);
        if (e[0] != 0 && (end <= i || end > count)) {
            rt_log("disc: %s: directory entry %u ends at entry %u, outside %u to %u", file.c_str(), i,
                   end, i + 1, count);
            return false;
        }
    }
    return true;
}

void map_fst_files(const std::string& dir) {
    struct Level {
        uint32_t end;
        std::string prefix;
    };
    const uint32_t count = load_be32(&g_fst[8]);
    const char* strings = reinterpret_cast<const char*>(&g_fst[size_t(count) * kFstEntrySize]);
    std::vector<Level> stack{{count, ""}};
    for (uint32_t i = 1; i < count; i++) {
        while (stack.back().end <= i) stack.pop_back();
        const uint8_t* e = &g_fst[i * kFstEntrySize];
        const char* name = strings + (load_be32(e) & 0xFFFFFF);
        if (e[0] != 0) {
            stack.push_back({load_be32(e + 8), stack.back().prefix + name + "/"});
        } else {
            const std::string path = dir + "/files/" + stack.back().prefix + name;
            check_table_file(path, load_be32(e + 8));
            add_region(uint64_t(load_be32(e + 4)) << g_shift, load_be32(e + 8), path);
        }
    }
}

enum class LogMode { kNone, kOpens, kAll };

LogMode log_mode() {
    static const LogMode mode = [] {
        const char* v = env_diagnostic(EnvDiagnostic::kDiscLog);
        if (!v) return LogMode::kNone;
        return strcmp(v, "all") == 0 ? LogMode::kAll : LogMode::kOpens;
    }();
    return mode;
}

// Reads [file_offset, file_offset + length) into out; returns the bytes read.
uint64_t read_piece(const Region& r, uint64_t file_offset, uint8_t* out, uint64_t length) {
    Handle& h = *r.handle;
    if (h.fd == kNotOpen) {
        if (log_mode() == LogMode::kOpens) rt_log("disc: %s", r.path.c_str());
        while (g_open_files > 0 && g_open_files >= g_open_file_cap) close_least_recently_used();
        h.fd = open(r.path.c_str(), O_RDONLY | O_CLOEXEC);  // -1: tried again next read
        if (h.fd == kNotOpen) {
            if (!h.reported) rt_log("disc: cannot open %s: %s", r.path.c_str(), strerror(errno));
            h.reported = true;
            return 0;
        }
        ++g_open_files;
    }
    h.last_use = ++g_use_clock;
    if (log_mode() == LogMode::kAll)
        rt_log("disc: %s +%llX %llX", r.path.c_str(), (unsigned long long)file_offset,
               (unsigned long long)length);
    uint64_t done = 0;
    while (done < length) {
        ssize_t got = pread(h.fd, out + done, size_t(length - done), off_t(file_offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += uint64_t(got);
    }
    return done;
}

}  // namespace

bool disc_open(const std::string& path) {
    g_regions.clear();
    g_open_file_cap = open_file_cap();
    g_boot = read_whole_file(path + "/sys/boot.bin").value_or(std::vector<uint8_t>{});
    g_fst = read_whole_file(path + "/sys/fst.bin").value_or(std::vector<uint8_t>{});
    if (g_boot.size() < kHeaderSize || g_fst.size() < kFstEntrySize) return false;
    if (!fst_is_sound(path)) return false;
    g_shift = disc_is_gamecube() ? 0 : 2;

    add_file_region(0, path + "/sys/boot.bin");
    add_file_region(kBi2Offset, path + "/sys/bi2.bin");
    add_file_region(kApploaderOffset, path + "/sys/apploader.img");
    add_file_region(uint64_t(load_be32(&g_boot[0x420])) << g_shift, path + "/sys/main.dol");
    add_file_region(uint64_t(load_be32(&g_boot[0x424])) << g_shift, path + "/sys/fst.bin");
    map_fst_files(path);
    std::sort(g_regions.begin(), g_regions.end(),
              [](const Region& a, const Region& b) { return a.offset < b.offset; });
    return true;
}

bool disc_is_gamecube() {
    return g_boot.size() >= 32 && memcmp(&g_boot[0x1C], kGameCubeMagic, 4) == 0;
}

bool disc_is_wii() {
    return g_boot.size() >= 32 && memcmp(&g_boot[0x18], kWiiMagic, 4) == 0;
}

uint64_t disc_read(uint64_t offset, void* destination, uint64_t length) {
    // pread fails on a write-protected page instead of faulting.
    write_watch_release(destination, length);
    uint8_t* out = static_cast<uint8_t*>(destination);
    const uint64_t end = offset + length;
    auto it = std::upper_bound(g_regions.begin(), g_regions.end(), offset,
                               [](uint64_t o, const Region& r) { return o < r.offset; });
    if (it != g_regions.begin()) --it;

    // Bytes below `filled` are already final; only the gaps between pieces and
    // the tails of short reads are zeroed, so a read costs what its preads cost.
    uint64_t filled = offset;
    for (; it != g_regions.end() && it->offset < end; ++it) {
        const uint64_t lo = std::max(offset, it->offset);
        const uint64_t hi = std::min(end, it->offset + it->size);
        if (lo >= hi) continue;
        if (lo > filled) memset(out + (filled - offset), 0, lo - filled);
        const uint64_t got = read_piece(*it, lo - it->offset, out + (lo - offset), hi - lo);
        const uint64_t unread = std::max(lo + got, filled);
        if (unread < hi) memset(out + (unread - offset), 0, hi - unread);
        filled = std::max(filled, hi);
    }
    if (filled < end) memset(out + (filled - offset), 0, end - filled);
    return length;
}

const std::vector<uint8_t>& disc_boot() { return g_boot; }

const std::vector<uint8_t>& disc_fst() { return g_fst; }

size_t disc_regions() { return g_regions.size(); }
