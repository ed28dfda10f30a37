/*
 * Sizes a buffer from fstat and fills it with repeated reads, since one read may return less than
 * asked.
 */
#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

std::optional<std::vector<uint8_t>> read_whole_file(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::vector<uint8_t>> result;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (got < 0 && errno == EINTR) continue;
            // An error, or a file that shrank since fstat: done stays short and the result empty.
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        // An empty file passes with 0 == 0 and gives an empty vector, not nullopt.
        if (done == bytes.size()) result = std::move(bytes);
    }
    close(fd);
    return result;
}
