// Writes extracted disc directories (sys/ and files/) from a description, for
// tests, benchmarks and the sample game.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct DolSection {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
    bool text = true;  // text sections take slots 0 to 6, data sections 7 to 17
};

struct DolImage {
    std::vector<DolSection> sections;
    uint32_t bss_address = 0;
    uint32_t bss_size = 0;
    uint32_t entry = 0;
};

struct DiscFile {
    std::string path;  // "a/b.bin": directories are implied by the path
    std::vector<uint8_t> bytes;
};

// Every optional file is left out when its bytes are empty.
struct DiscSpec {
    std::string game_code = "TSTE";  // four characters, the region letter last
    std::string maker_code = "01";
    std::string title;               // at header offset 0x20, at most 0x3E0 bytes
    bool wii = false;
    DolImage dol;
    std::vector<uint8_t> bi2;        // see make_bi2
    std::vector<uint8_t> apploader;
    std::vector<uint8_t> region_bin; // disc/region.bin
    std::vector<uint8_t> tmd_bin;    // tmd.bin
    std::vector<uint8_t> ticket_bin; // ticket.bin (Wii discs)
    std::vector<DiscFile> files;
};

// Disc offsets of what build_disc_directory laid out.
struct DiscLayout {
    uint64_t dol_offset = 0;
    uint64_t fst_offset = 0;
    std::map<std::string, uint64_t> file_offsets;  // by DiscFile::path
};

struct Fst {
    std::vector<uint8_t> table;                    // the bytes of sys/fst.bin
    std::map<std::string, uint64_t> file_offsets;  // by DiscFile::path
};

// A DOL file: 256-byte header, then the sections 32-byte aligned. Empty with
// *error set when there are more than 7 text or 11 data sections.
std::optional<std::vector<uint8_t>> make_dol(const DolImage& dol, std::string* error);

// The file-system table for a table placed at disc offset `fst_offset`; the
// files follow it, 32-byte aligned, in table order. Within a directory entries
// are sorted by name. Offsets are stored in 4-byte units for Wii discs. Empty
// with *error set when the paths do not form a tree or do not fit the format.
std::optional<Fst> make_fst(const std::vector<DiscFile>& files, uint64_t fst_offset, bool wii,
                            std::string* error);

// The usual 8 KiB second header block with `country` at offset 0x18 (0 Japan,
// 1 America, 2 Europe).
std::vector<uint8_t> make_bi2(uint32_t country);

// Writes the disc under `dir` (created when missing). False with *error set on
// a bad description or a failed write.
bool build_disc_directory(const std::string& dir, const DiscSpec& spec, std::string* error,
                          DiscLayout* layout = nullptr);

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it when
// the object goes away.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};
