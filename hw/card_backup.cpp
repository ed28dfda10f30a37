/*
 * Keeps numbered copies of a file, made from one read of it. The source is read whole into memory
 * and its descriptor closed, which also ends the shared lock; everything after works from those
 * bytes. If copy 1 differs or is missing, the older copies shift up by rename and the bytes become
 * the new copy 1. An error stops the work at that step, and the caller gets no result.
 */
#include "hw/card_backup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/shown_path.h"
#include "runtime/log.h"

namespace {

std::string copy_name(const std::string& path, int n) { return path + "." + std::to_string(n); }

// The whole file, or false when it cannot be read.
bool read_file(int fd, std::vector<char>& bytes) {
    bytes.clear();
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

// A copy that cannot be opened counts as different, so the first backup goes ahead.
bool same_bytes(const std::string& path, const std::vector<char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::vector<char> copy{std::istreambuf_iterator<char>(in), {}};
    return copy == bytes;
}

// Written under a temporary name and synced first, so no crash leaves a
// short copy under the copy's name.
bool write_copy(const std::string& path, const std::vector<char>& bytes) {
    const std::string temp = path + ".new";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    const bool written = done == bytes.size() && fsync(fd) == 0;
    // close comes first in the test, so the descriptor is released even after a failed write.
    if (close(fd) == 0 && written && rename(temp.c_str(), path.c_str()) == 0) return true;
    unlink(temp.c_str());
    return false;
}

}  // namespace

void card_backup(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;  // no card yet
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // the attach says what is wrong
        close(fd);
        return;
    }
    // Another copy holding the card may be in the middle of a save.
    if (flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        close(fd);
        return;
    }
    const std::string shown = shown_path(path);
    std::vector<char> card;
    const bool read = read_file(fd, card);
    close(fd);
    if (!read) {
        rt_log("card: cannot read %s for its backup: %s", shown.c_str(), strerror(errno));
        return;
    }
    // Without this stop, repeated starts with an unchanged card would push the older copies out
    // with identical ones.
    if (same_bytes(copy_name(path, 1), card)) return;

    // Oldest first, so no copy is overwritten before it has moved: with three kept, .2 replaces
    // .3, then .1 becomes .2. ENOENT only means that place is still empty.
    for (int n = kCardBackups - 1; n >= 1; --n) {
        const std::string older = copy_name(path, n + 1), newer = copy_name(path, n);
        if (rename(newer.c_str(), older.c_str()) != 0 && errno != ENOENT) {
            rt_log("card: cannot move %s.%d to .%d: %s", shown.c_str(), n, n + 1, strerror(errno));
            return;
        }
    }
    if (!write_copy(copy_name(path, 1), card)) {
        rt_log("card: cannot write the backup %s.1: %s", shown.c_str(), strerror(errno));
        return;
    }
    rt_log("card: backed up %s as %s.1 (older copies up to .%d)", shown.c_str(), shown.c_str(), kCardBackups);
}
