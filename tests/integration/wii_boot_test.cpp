// A Wii disc boots: the system settings are prepared in the NAND directory,
// their 60 Hz flag chooses the video standard, and the title reaches every
// IOS device and the Remote.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/fixtures/test_game_layout.h"
#include "tests/integration/test_disc.h"

using namespace test_game;

namespace {

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The one data byte of a SYSCONF byte item, found by its name.
uint8_t& item_byte(std::vector<uint8_t>& file, const std::string& name) {
    const auto at = std::search(file.begin(), file.end(), name.begin(), name.end());
    return *(at + static_cast<long>(name.size()));
}

std::string expected_output(unsigned standard) {
    return "video standard " + std::to_string(standard) +
           "\n"
           "di: inquiry 1, drive 20060526\n"
           "es: title 0, 00010000515A4B50\n"
           "fs: create 0, write 2\n"
           "SYSCONF: 4 bytes, SCv0\n"
           "stm: open, usb: version 40001\n"
           "remote: probe 0, type 0\n";
}

TEST(WiiBoot, SysconfPreparedAndEveryDeviceAnswers) {
    ScratchDir nand;
    const std::string sysconf = nand.path() + "/shared2/sys/SYSCONF";
    const TestRun run{.scenario = kWiiServices, .options = {"--nand", nand.path()}, .wii = true};

    // A new NAND: the settings are written, and a PAL disc runs at 60 Hz.
    auto r = run_test_game(run);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected_output(5)) << r.err;
    EXPECT_NE(r.err.find("sysconf: 16:9, language 1"), std::string::npos) << r.err;
    std::vector<uint8_t> file = read_file(sysconf);
    ASSERT_EQ(file.size(), 0x4000u);

    // The player turned 60 Hz off: 50 Hz PAL.
    item_byte(file, "IPL.E60") = 0;
    std::ofstream(sysconf, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    r = run_test_game(run);
    EXPECT_EQ(r.out, expected_output(1)) << r.err;

    // The runner's aspect and language reach the file.
    TestRun chosen = run;
    chosen.options.insert(chosen.options.end(), {"--aspect", "4:3", "--language", "fr"});
    r = run_test_game(chosen);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("sysconf: 4:3, language 3"), std::string::npos) << r.err;
    file = read_file(sysconf);
    EXPECT_EQ(item_byte(file, "IPL.AR"), 0);
    EXPECT_EQ(item_byte(file, "IPL.LNG"), 3);
    EXPECT_EQ(item_byte(file, "IPL.E60"), 0);
}

TEST(WiiBoot, AWiiDiscWithoutItsTicketStops) {
    ScratchDir root;
    const std::string dir = write_test_disc(root, {.scenario = kWiiServices, .wii = true});
    std::filesystem::remove(dir + "/ticket.bin");
    const auto r = run_process({KESTREL_EXE, dir, "--module", TEST_GAME_MODULE, "--no-video", "--no-card", "--nand",
                                root.path() + "/nand"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("needs ticket.bin and tmd.bin (python -m pellam.disc GAME --extract)"), std::string::npos)
        << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
}

}  // namespace
