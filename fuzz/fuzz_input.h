// What the fuzz targets share: a scratch folder for inputs that the program
// reads from files, and a reader that takes fields off the front of an input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzz {

// A folder of this process's own, removed at exit, under $TMPDIR (or /dev/shm, where syncing a
// file costs nothing, or /tmp), made on first use.
inline const std::string& scratch_dir() {
    // Never destroyed: the exit handler below still needs it.
    static const std::string* dir = [] {
        const char* tmp = getenv("TMPDIR");
        const char* base = tmp && *tmp ? tmp : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        auto* made = new std::string(std::string(base) + "/kestrel_fuzz_XXXXXX");
        if (!mkdtemp(made->data())) abort();
        atexit([] { std::filesystem::remove_all(scratch_dir()); });
        return made;
    }();
    return *dir;
}

// Writes `size` bytes to `path`, replacing what was there.
inline void write_file(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
}

// Takes fixed-size fields off the front of an input; past its end they read
// as zero, so every input is a valid sequence of fields.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ == size_; }
    size_t left() const { return size_ - at_; }
    const uint8_t* here() const { return data_ + at_; }
    uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t u16() { return uint16_t(u8() << 8 | u8()); }
    uint32_t u32() { return uint32_t(u16()) << 16 | u16(); }
    // Up to n bytes; fewer at the end of the input.
    size_t take(size_t n, const uint8_t*& out) {
        if (n > left()) n = left();
        out = here();
        at_ += n;
        return n;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace fuzz
