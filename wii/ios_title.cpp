// ios_init: the title's ticket and TMD, and the NAND directory made ready.
#include "wii/ios_title.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "runtime/log.h"
#include "wii/wii.h"

namespace {

constexpr size_t kTicketSize = 676;
constexpr size_t kTmdSize = 484;
constexpr size_t kTicketTitleId = 0x1DC;

// A file that cannot be opened gives an empty vector, which the size check in ios_init then
// catches.
std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::vector<uint8_t> g_ticket;
std::vector<uint8_t> g_tmd;
uint64_t g_title;
std::string g_nand;

std::string ios_title_data_dir(uint64_t title) {
    // The result is 29 characters and a NUL, as each half of the title is exactly 8 digits.
    char dir[40];
    snprintf(dir, sizeof dir, "/title/%08x/%08x/data", static_cast<uint32_t>(title >> 32),
             static_cast<uint32_t>(title));
    return dir;
}

void ios_init(const std::string& extract_dir, const std::string& nand_dir) {
    g_ticket = read_file(extract_dir + "/ticket.bin");
    g_tmd = read_file(extract_dir + "/tmd.bin");
    if (g_ticket.size() < kTicketSize || g_tmd.size() < kTmdSize)
        rt_die("%s needs ticket.bin and tmd.bin (python -m pellam.disc GAME --extract)", extract_dir.c_str());
    g_title = 0;
    // Big-endian, first byte highest: 00 01 at the start become the top 16 bits, 0x0001. The size
    // check above keeps this read within the ticket.
    for (size_t i = 0; i < 8; ++i) g_title = g_title << 8 | g_ticket[kTicketTitleId + i];
    g_nand = nand_dir;

    namespace fs = std::filesystem;
    std::error_code ignored;
    // Temporary files do not outlive a run: the directory is emptied here and made again below.
    fs::remove_all(g_nand + "/tmp", ignored);
    for (const std::string& dir : {std::string("/shared2/sys"), std::string("/tmp"), std::string("/sys"),
                                   ios_title_data_dir(g_title)})
        fs::create_directories(g_nand + dir, ignored);
}
