/*
 * Turns a TestRun into a disc directory the executable can boot, then runs it there. The run's
 * numbers and text are not passed on the command line: they are written into the DOL's data
 * section at the addresses of test_game_layout.h, where the test game finds them. The code
 * sections hold only zeros, since the game's code comes from the module named by --module.
 */
#include "tests/integration/test_disc.h"

#include <cstring>
#include <fstream>

#include "sample/toolkit/guest_ax.h"
#include "sample/toolkit/guest_hw.h"
#include "sample/toolkit/guest_os.h"
#include "tests/fixtures/test_game_layout.h"

namespace {

// Stores the value big-endian, the guest's byte order: 0x20C040FF becomes the bytes 20 C0 40 FF.
// The caller must keep offset + 4 within the vector.
void put32(std::vector<uint8_t>& bytes, uint32_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

}  // namespace

std::string write_test_disc(const ScratchDir& root, const TestRun& run) {
    using namespace test_game;
    DiscSpec spec;
    spec.game_code = "QZKE";
    if (run.wii) {
        spec.wii = true;
        spec.game_code = "QZKP";
        spec.tmd_bin.assign(0x208, 0);
        spec.ticket_bin.assign(676, 0);
        const uint8_t title[8] = {0x00, 0x01, 0x00, 0x00, 'Q', 'Z', 'K', 'P'};
        // The title ID's low word repeats the game code in ASCII, so ES reports 00010000515A4B50
        // for QZKP; change both together.
        memcpy(&spec.ticket_bin[0x1DC], title, 8);
    }
    // Starts zeroed, so a text shorter than its space is followed by zero bytes. Guest addresses
    // become offsets by subtracting kDataBase.
    std::vector<uint8_t> data(kDataSize);
    put32(data, kScenario - kDataBase, run.scenario);
    put32(data, kArgument - kDataBase, run.argument);
    put32(data, kLength - kDataBase, run.length);
    memcpy(&data[kText - kDataBase], run.text.data(), run.text.size());
    // Nine bytes: the eight characters and the terminating zero.
    memcpy(&data[kDataFileName - kDataBase], "data.bin", 9);
    if (!run.data_file.empty()) spec.files = {{"data.bin", run.data_file}};
    spec.files.insert(spec.files.end(), run.files.begin(), run.files.end());
    spec.dol.sections = {{kTextBase, std::vector<uint8_t>(kTextSize), true},
                         {guest::os::kTextBase, std::vector<uint8_t>(guest::os::kTextSize), true},
                         {guest::hw::kTextBase, std::vector<uint8_t>(guest::hw::kTextSize), true},
                         {guest::ax::kTextBase, std::vector<uint8_t>(0x40), true},
                         {kDataBase, data, false}};
    spec.dol.entry = kStart;
    const std::string dir = root.path() + "/orig";
    std::string error;
    // A failed build gives an empty path and leaves no symbol file.
    if (!build_disc_directory(dir, spec, &error)) return "";

    // Names as the setup tool writes them: address, size, ..., kind 2, ..., name.
    std::ofstream symbols(root.path() + "/symbols.tsv");
    symbols << "address\tsize\tsection\tkind\tflags\tmangled\tname\n";
    const struct {
        uint32_t address;
        const char* name;
    } names[] = {{kStart, "__start"}, {kMain, "main"},   {kOuter, "outer"},
                 {kInner, "inner"},   {kRecurse, "recurse"}, {kPrintText, "print_text"},
                 {kSpin, "spin"}};
    for (const auto& n : names) {
        char line[128];
        snprintf(line, sizeof line, "%08X\t64\t.text\t2\t0\t%s\t%s\n", n.address, n.name, n.name);
        symbols << line;
    }
    return dir;
}

ProcessResult run_test_game(const TestRun& run) {
    // Must outlive run_process, as the disc and symbol file lie inside it.
    ScratchDir root;
    const std::string dir = write_test_disc(root, run);
    std::vector<std::string> argv = {KESTREL_EXE, dir, "--module", TEST_GAME_MODULE, "--symbols",
                                     root.path() + "/symbols.tsv", "--no-video", "--no-card"};
    argv.insert(argv.end(), run.options.begin(), run.options.end());
    return run_process(argv, run.env);
}
