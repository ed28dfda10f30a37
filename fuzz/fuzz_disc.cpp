// An extracted disc: its header (sys/boot.bin) and file-system table
// (sys/fst.bin), mapped over a few files, then read as the drive reads.
#include <sys/stat.h>

#include <vector>

#include "boot/disc.h"
#include "fuzz/fuzz_input.h"

namespace {

constexpr size_t kHeaderSize = 0x440;  // boot.bin; the table follows in the input

// files/a, files/b and files/d/c, so tables naming them map real files.
const std::string& disc_dir() {
    static const std::string dir = [] {
        const std::string d = fuzz::scratch_dir() + "/disc";
        for (const char* sub : {"", "/sys", "/files", "/files/d"}) mkdir((d + sub).c_str(), 0700);
        const uint8_t bytes[64] = {1, 2, 3, 4};
        fuzz::write_file(d + "/files/a", bytes, 64);
        fuzz::write_file(d + "/files/b", bytes, 7);
        fuzz::write_file(d + "/files/d/c", bytes, 32);
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = disc_dir();
    const size_t boot = size < kHeaderSize ? size : kHeaderSize;
    fuzz::write_file(dir + "/sys/boot.bin", data, boot);
    fuzz::write_file(dir + "/sys/fst.bin", data + boot, size - boot);
    if (!disc_open(dir)) return 0;
    disc_is_gamecube();
    disc_is_wii();
    // The drive's reads: 32-bit offsets, in 4-byte units on a Wii disc.
    std::vector<uint8_t> buffer(0x8000);
    for (uint64_t offset : {uint64_t{0}, uint64_t{0x420}, uint64_t{0x2440}, uint64_t{0xFFFFFFFF}, uint64_t{0x3FFFFFFFC}})
        disc_read(offset, buffer.data(), buffer.size());
    return 0;
}
