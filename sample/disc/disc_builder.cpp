/*
 * Lays out a GameCube or Wii disc image and writes it as a directory of separate files.
 * build_disc_directory checks the spec, builds the executable with make_dol, places it after the
 * apploader and bi2, and puts the file table from make_fst behind it. Each offset depends on the
 * size of what comes before, so the header is filled only once these are known. Nothing is written
 * to disk until the checks and layout succeed. Helpers report failure by storing a message and
 * returning false or an empty optional.
 */
#include "sample/disc/disc_builder.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

constexpr size_t kDolHeaderSize = 0x100;
constexpr int kTextSlots = 7;
constexpr int kDataSlots = 11;
constexpr size_t kHeaderSize = 0x440;
constexpr uint64_t kBi2Offset = 0x440;
constexpr uint64_t kApploaderOffset = 0x2440;
constexpr size_t kBi2Size = 0x2000;
constexpr uint8_t kGameCubeMagic[4] = {0xC2, 0x33, 0x9F, 0x3D};
constexpr uint8_t kWiiMagic[4] = {0x5D, 0x1C, 0x9E, 0xA3};

// Works for any non-zero step: 33 rounded to 32 gives 64, and 64 stays 64.
uint64_t align_up(uint64_t v, uint64_t to) { return (v + to - 1) / to * to; }

// Overwrites four bytes in place; the vector must already reach at + 4.
void put_be32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = uint8_t(v >> 24);
    out[at + 1] = uint8_t(v >> 16);
    out[at + 2] = uint8_t(v >> 8);
    out[at + 3] = uint8_t(v);
}

// Returns false so that callers can report and leave in one statement. A null error drops the
// message.
bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// A directory tree of the files, children sorted by name.
struct Node {
    std::map<std::string, Node> children;
    // Points into the caller's file list, which must outlive the tree. Null marks a directory.
    const DiscFile* file = nullptr;
};

bool insert(Node& root, const DiscFile& f, std::string* error) {
    Node* node = &root;
    size_t start = 0;
    while (true) {
        const size_t slash = f.path.find('/', start);
        // For the last component slash is npos, and substr cuts the oversized length at the end of
        // the string.
        const std::string part = f.path.substr(start, slash - start);
        // Rejects an empty path, a leading or trailing slash and a doubled one.
        if (part.empty()) return fail(error, "\"" + f.path + "\": empty path component");
        // Catches "a/b" arriving after a file "a"; the children check after the loop catches the
        // opposite order.
        if (node->file) return fail(error, "\"" + f.path + "\": used both as a file and as a directory");
        node = &node->children[part];
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    if (node->file) return fail(error, "\"" + f.path + "\": named twice");
    if (!node->children.empty())
        return fail(error, "\"" + f.path + "\": used both as a file and as a directory");
    node->file = &f;
    return true;
}

struct Entry {
    bool dir;
    std::string name;
    uint32_t parent_or_offset;  // directories: parent index; files: filled in later
    uint32_t end_or_size;
    const DiscFile* file;
};

// Writes each directory directly before its contents, so a subtree is a contiguous run of indices.
// A directory at index 1 holding two files gets them at 2 and 3 and an end index of 4.
void flatten(const Node& dir, uint32_t dir_index, std::vector<Entry>& out) {
    for (const auto& [name, node] : dir.children) {
        const uint32_t index = uint32_t(out.size());
        if (node.file) {
            out.push_back({false, name, 0, uint32_t(node.file->bytes.size()), node.file});
            continue;
        }
        out.push_back({true, name, dir_index, 0, nullptr});
        flatten(node, index, out);
        // Reached by index because the recursion may have reallocated the vector. The end is known
        // only now that the subtree is in place.
        out[index].end_or_size = uint32_t(out.size());
    }
}

bool write_file(const fs::path& path, const std::vector<uint8_t>& bytes, std::string* error) {
    std::error_code ec;
    // A failure here is not tested, since the file then cannot be opened and the stream check
    // below reports it.
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so late write errors show in the stream state tested next.
    out.close();
    if (!out) return fail(error, path.string() + ": cannot write");
    return true;
}

// Wii offsets are stored in 4-byte units, so 0x20000 becomes 0x8000. The shift drops low bits, so
// the offset must be a multiple of 4; callers pass ones aligned to 32 or 0x100.
bool stored_offset(uint64_t offset, unsigned shift, uint32_t* stored, std::string* error) {
    if ((offset >> shift) > UINT32_MAX) return fail(error, "disc offsets beyond the format's range");
    *stored = uint32_t(offset >> shift);
    return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> make_dol(const DolImage& dol, std::string* error) {
    std::vector<const DolSection*> slots(kTextSlots + kDataSlots, nullptr);
    int text = 0, data = 0;
    for (const DolSection& s : dol.sections) {
        if (s.text ? text == kTextSlots : data == kDataSlots) {
            fail(error, s.text ? "more than 7 text sections" : "more than 11 data sections");
            return std::nullopt;
        }
        // Text sections fill slots 0 to 6 and data sections 7 to 17, each in input order. The slot
        // number also selects the section's header fields.
        slots[s.text ? text++ : kTextSlots + data++] = &s;
    }
    std::vector<uint8_t> out(kDolHeaderSize, 0);
    for (size_t i = 0; i < slots.size(); i++) {
        // An empty section uses up a slot, but its offset, address and size stay zero.
        if (!slots[i] || slots[i]->bytes.empty()) continue;
        // The first section with data starts at 0x100. If it has 0x45 bytes, the next starts at
        // 0x160.
        out.resize(align_up(out.size(), 32), 0);
        put_be32(out, i * 4, uint32_t(out.size()));
        put_be32(out, 0x48 + i * 4, slots[i]->address);
        put_be32(out, 0x90 + i * 4, uint32_t(slots[i]->bytes.size()));
        out.insert(out.end(), slots[i]->bytes.begin(), slots[i]->bytes.end());
    }
    put_be32(out, 0xD8, dol.bss_address);
    put_be32(out, 0xDC, dol.bss_size);
    put_be32(out, 0xE0, dol.entry);
    return out;
}

std::optional<Fst> make_fst(const std::vector<DiscFile>& files, uint64_t fst_offset, bool wii,
                            std::string* error) {
    Node root;
    for (const DiscFile& f : files) {
        if (f.bytes.size() > UINT32_MAX) {
            fail(error, "\"" + f.path + "\": larger than 4 GiB");
            return std::nullopt;
        }
        if (!insert(root, f, error)) return std::nullopt;
    }
    // The root is entry 0, and its end index is the total number of entries.
    std::vector<Entry> entries{{true, "", 0, 0, nullptr}};
    flatten(root, 0, entries);
    entries[0].end_or_size = uint32_t(entries.size());

    Fst fst;
    std::vector<uint8_t> strings;
    std::vector<uint32_t> name_offsets;
    // The root has no name in the string table, so entry i finds its offset at name_offsets[i -
    // 1].
    for (size_t i = 1; i < entries.size(); i++) {
        name_offsets.push_back(uint32_t(strings.size()));
        strings.insert(strings.end(), entries[i].name.begin(), entries[i].name.end());
        strings.push_back(0);
    }
    if (strings.size() > 0x1000000) {
        fail(error, "names longer than the table's 24-bit name offsets reach");
        return std::nullopt;
    }
    const unsigned shift = wii ? 2 : 0;
    // Entries take 12 bytes each. The full table size is needed before the first file can be
    // placed behind it.
    const size_t table_size = entries.size() * 12 + strings.size();
    uint64_t next = align_up(fst_offset + table_size, 32);
    for (Entry& e : entries) {
        if (e.dir) continue;
        if (!stored_offset(next, shift, &e.parent_or_offset, error)) return std::nullopt;
        // Callers get the plain byte offset, while the table holds the shifted one.
        fst.file_offsets[e.file->path] = next;
        // An empty file does not advance next, so it shares its offset with the file after it.
        next = align_up(next + e.file->bytes.size(), 32);
    }

    fst.table.assign(entries.size() * 12, 0);
    for (size_t i = 0; i < entries.size(); i++) {
        const Entry& e = entries[i];
        // The top byte marks a directory and the lower 24 bits hold the name offset, hence the
        // limit on strings above.
        put_be32(fst.table, i * 12, (e.dir ? 0x01000000u : 0) | (i ? name_offsets[i - 1] : 0));
        put_be32(fst.table, i * 12 + 4, e.parent_or_offset);
        put_be32(fst.table, i * 12 + 8, e.end_or_size);
    }
    fst.table.insert(fst.table.end(), strings.begin(), strings.end());
    return fst;
}

std::vector<uint8_t> make_bi2(uint32_t country) {
    std::vector<uint8_t> bi2(kBi2Size, 0);
    put_be32(bi2, 0x18, country);
    return bi2;
}

bool build_disc_directory(const std::string& dir, const DiscSpec& spec, std::string* error,
                          DiscLayout* layout) {
    if (spec.game_code.size() != 4) return fail(error, "the game code needs four characters");
    if (spec.maker_code.size() > 2) return fail(error, "the maker code has at most two characters");
    if (spec.title.size() > 0x3E0) return fail(error, "the title is longer than 0x3E0 bytes");
    const unsigned shift = spec.wii ? 2 : 0;

    const std::optional<std::vector<uint8_t>> dol = make_dol(spec.dol, error);
    if (!dol) return false;
    DiscLayout at;
    // The apploader starts at 0x2440, right after a bi2 of the usual 0x2000 bytes. An apploader of
    // 0x1000 bytes ends at 0x3440, which puts the executable at 0x3500.
    at.dol_offset = align_up(std::max(kApploaderOffset + spec.apploader.size(),
                                      kBi2Offset + spec.bi2.size()),
                             0x100);
    at.fst_offset = align_up(at.dol_offset + dol->size(), 0x100);
    const std::optional<Fst> fst = make_fst(spec.files, at.fst_offset, spec.wii, error);
    if (!fst) return false;
    at.file_offsets = fst->file_offsets;

    std::vector<uint8_t> header(kHeaderSize, 0);
    std::copy(spec.game_code.begin(), spec.game_code.end(), header.begin());
    std::copy(spec.maker_code.begin(), spec.maker_code.end(), header.begin() + 4);
    // Only the magic word of the chosen console is written; the other console's position stays
    // zero.
    std::copy(std::begin(spec.wii ? kWiiMagic : kGameCubeMagic),
              std::end(spec.wii ? kWiiMagic : kGameCubeMagic), header.begin() + (spec.wii ? 0x18 : 0x1C));
    std::copy(spec.title.begin(), spec.title.end(), header.begin() + 0x20);
    uint32_t stored = 0;
    if (!stored_offset(at.dol_offset, shift, &stored, error)) return false;
    put_be32(header, 0x420, stored);
    if (!stored_offset(at.fst_offset, shift, &stored, error)) return false;
    put_be32(header, 0x424, stored);
    // Sizes in 4-byte units round up so that the whole table is covered.
    const uint32_t fst_size = uint32_t(align_up(fst->table.size(), 1u << shift) >> shift);
    // The table size and the maximum table size are the same for a single disc.
    put_be32(header, 0x428, fst_size);
    put_be32(header, 0x42C, fst_size);

    const fs::path root(dir);
    std::error_code ec;
    fs::create_directories(root / "files", ec);
    if (ec) return fail(error, dir + ": " + ec.message());
    struct Out {
        const char* name;
        // A reference, so header, *dol and *fst must stay alive until the write loop ends.
        const std::vector<uint8_t>& bytes;
    };
    const Out outputs[] = {
        {"sys/boot.bin", header},      {"sys/bi2.bin", spec.bi2},
        {"sys/apploader.img", spec.apploader}, {"sys/main.dol", *dol},
        {"sys/fst.bin", fst->table},   {"disc/region.bin", spec.region_bin},
        {"tmd.bin", spec.tmd_bin},     {"ticket.bin", spec.ticket_bin},
    };
    for (const Out& o : outputs) {
        // Optional parts left empty in the spec produce no file.
        if (o.bytes.empty()) continue;
        if (!write_file(root / o.name, o.bytes, error)) return false;
    }
    for (const DiscFile& f : spec.files)
        if (!write_file(root / "files" / f.path, f.bytes, error)) return false;
    // Filled only on success; a failed build leaves the caller's layout unchanged, though files
    // already written remain.
    if (layout) *layout = std::move(at);
    return true;
}

ScratchDir::ScratchDir() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/disc-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern then holds the real directory name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error(pattern + ": cannot create");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}
