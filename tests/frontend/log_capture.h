// Captures what the program logs on standard error while it lives.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

// Works by pointing file descriptor 2 at a temporary file, so writes that bypass stdio are caught
// too. Nested captures must end in reverse order, as each puts back the descriptor it found.
class LogCapture {
public:
    LogCapture() {
        std::fflush(stderr);
        saved_ = dup(2);
        char name[] = "/tmp/log_capture_XXXXXX";
        int fd = mkstemp(name);
        path_ = name;
        dup2(fd, 2);
        close(fd);
    }
    ~LogCapture() {
        restore();
        unlink(path_.c_str());
    }
    // Everything logged so far.
    std::string text() {
        std::fflush(stderr);
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    void restore() {
        // Flushed before the switch, so buffered text still lands in the capture file.
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
    }
    int saved_;
    std::string path_;
};
