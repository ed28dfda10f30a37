// Loading a main program in the console's executable format (DOL).
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/whole_file.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"

namespace {

constexpr size_t kHeaderSize = 256;
constexpr int kSections = 18;  // 7 text, then 11 data
constexpr size_t kOffsets = 0x00, kAddresses = 0x48, kSizes = 0x90;
constexpr size_t kBssAddress = 0xD8, kBssSize = 0xDC, kEntry = 0xE0;

uint32_t header_word(const std::vector<uint8_t>& file, size_t offset) {
    uint32_t v;
    std::memcpy(&v, file.data() + offset, 4);
    return be32(v);
}

struct Range {
    uint64_t begin, end;  // 64-bit so that an end at or past 4 GiB stays ordered
};

// Zeroes [bss.begin, bss.end) except where a present section lies: the linker
// places small-data sections inside the BSS and their contents must survive.
void clear_bss(Range bss, const std::vector<Range>& sections) {
    uint64_t pos = bss.begin;
    while (pos < bss.end) {
        auto inside = std::find_if(sections.begin(), sections.end(),
                                   [&](const Range& s) { return s.begin <= pos && pos < s.end; });
        if (inside != sections.end()) {
            pos = inside->end;
            continue;
        }
        uint64_t next = bss.end;
        for (const Range& s : sections)
            if (s.begin > pos) next = std::min(next, s.begin);
        std::memset(g_mem + pos, 0, next - pos);
        pos = next;
    }
}

}  // namespace

uint32_t mem_load_dol(const char* path) {
    const std::optional<std::vector<uint8_t>> read = read_whole_file(path);
    if (!read || read->size() < kHeaderSize) return 0;
    const std::vector<uint8_t>& file = *read;

    std::vector<Range> present;
    for (int i = 0; i < kSections; ++i) {
        const uint32_t offset = header_word(file, kOffsets + 4 * i);
        const uint32_t address = header_word(file, kAddresses + 4 * i);
        const uint32_t size = header_word(file, kSizes + 4 * i);
        if (size == 0) continue;
        present.push_back({address, uint64_t{address} + size});
        if (uint64_t{offset} + size > file.size()) continue;  // runs past the file end
        if (!mem_mapped(address, size)) {
            rt_log("pellam: %s: section %d at %08X (%X bytes) is outside guest memory: skipped", path,
                   i, address, size);
            continue;
        }
        mem_write(address, file.data() + offset, size);
    }

    const uint32_t bss_address = header_word(file, kBssAddress);
    const uint32_t bss_size = header_word(file, kBssSize);
    if (bss_size != 0) {
        if (mem_mapped(bss_address, bss_size))
            clear_bss({bss_address, uint64_t{bss_address} + bss_size}, present);
        else
            rt_log("pellam: %s: BSS at %08X (%X bytes) is outside guest memory: skipped", path,
                   bss_address, bss_size);
    }
    return header_word(file, kEntry);
}
