/*
 * Turns guest addresses into readable names and prints guest call chains. rt_load_symbols fills
 * one address-ordered map from a tab-separated file, and rt_name searches that map first, then the
 * linked modules, and falls back to plain hex. rt_backtrace passes the link register and the
 * return addresses saved on the guest stack through rt_name. Loading and clearing change the map
 * without a lock, so they must not overlap a lookup.
 */
#include "runtime/symbols.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/text_file.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/ppc_interface.h"
#include "runtime/rso.h"

namespace {

struct SymbolEntry {
    uint32_t size;
    std::string name;
};

std::map<uint32_t, SymbolEntry> g_names;

// Far beyond any real line (seven fields, a demangled name); longer ones are
// skipped, so a file without newlines cannot grow one line without bound.
constexpr size_t kLongestLine = 16384;

// Empty fields are kept, so "a\t\tb" gives three fields and column numbers stay fixed; even an
// empty line gives one field.
std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// A whole field as an unsigned 32-bit number; false for anything else.
bool parse_u32(const std::string& text, int base, uint32_t& out) {
    // strtoull accepts a sign and leading blanks, and would turn "-1" into a huge value instead of
    // failing.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = strtoull(text.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

std::string hex(const char* format, uint32_t value) {
    char text[32];
    snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

void rt_load_symbols(const char* path) {
    std::ifstream in;
    std::string why;
    if (!text_file_open(path, in, why)) {
        if (why == kNotRegularFile) rt_log("pellam: symbols %s: %s", path, why.c_str());
        return;
    }
    std::string line;
    bool cut = false;
    text_file_line(in, line, kLongestLine, cut);  // header
    while (text_file_line(in, line, kLongestLine, cut)) {
        if (cut) continue;
        const auto fields = split_tabs(line);
        if (fields.size() < 7 || fields[3] != "2") continue;
        uint32_t address = 0, size = 0;
        // Lines whose numbers do not parse are skipped like zero entries.
        if (!parse_u32(fields[0], 16, address) || !parse_u32(fields[1], 10, size)) continue;
        if (address == 0 || size == 0) continue;
        // A later line with the same address replaces the earlier one.
        g_names[address] = {size, fields[6].empty() ? fields[5] : fields[6]};
    }
}

void rt_clear_symbols() { g_names.clear(); }

std::string rt_name(uint32_t address) {
    // Finds the first symbol starting after the address, then steps back to the last one starting
    // at or before it. With a symbol at 0x80003100 of size 0x20, 0x80003110 becomes name+0x10,
    // while 0x80003120 is past its end and goes on to the module lookup.
    auto it = g_names.upper_bound(address);
    if (it != g_names.begin()) {
        --it;
        const uint32_t offset = address - it->first;
        if (offset < it->second.size) {
            std::string name = it->second.name;
            if (name.size() > 90) name = name.substr(0, 87) + "...";
            return offset == 0 ? name : name + hex("+0x%X", offset);
        }
    }
    if (const PPCRsoModule* module = rso_module_at(address)) {
        std::string name = module->name;
        const size_t slash = name.find_last_of("/\\");
        if (slash != std::string::npos) name = name.substr(slash + 1);
        return name + hex("+0x%X", address - module->virtual_base);
    }
    // An address in a loaded copy is named through its translated address, so both share the same
    // symbols.
    if (uint32_t virt = rso_virtual(address)) return rt_name(virt) + " (loaded)";
    return hex("%08X", address);
}

void rt_backtrace(const PPCContext& ctx, FILE* stream, int depth) {
    fprintf(stream, "  lr  %08X  %s\n", ctx.lr, rt_name(ctx.lr).c_str());
    uint32_t sp = ctx.r[1];
    if (depth <= 0 || sp < 0x80000000u || sp > 0x93FFFFFFu) return;
    for (int i = 0; i < depth; ++i) {
        // A back chain into unmapped memory ends the walk instead of faulting.
        if (!mem_mapped(sp, 4)) return;
        const uint32_t next = guest_r32(sp);
        // Requiring each frame to lie above the last stops a looping chain. The return address
        // sits one word into the caller's frame, hence the check of next + 4.
        if (next <= sp || next > 0x93FFFFFFu || !mem_mapped(next + 4, 4)) return;
        const uint32_t saved_lr = guest_r32(next + 4);
        fprintf(stream, "  %08X  %s\n", saved_lr, rt_name(saved_lr).c_str());
        sp = next;
    }
}
