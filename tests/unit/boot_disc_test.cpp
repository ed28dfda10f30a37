/*
 * Builds small disc directories in scratch folders, boots them with boot_disc and compares the
 * results with fixed expected values. A test fills in a DiscSpec, build_disc_directory writes it
 * out, and boot_disc loads guest memory and sets g_bus_mhz and g_gamecube, which the checks then
 * read back. Since guest memory and those globals are shared by the whole process, reset has to
 * run before each boot whose results are compared. The last test covers discs that end the
 * process, so it boots them in child processes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <list>
#include <optional>

#include "boot/boot_disc.h"
#include "boot/disc.h"
#include "runtime/console.h"
#include "runtime/guest_memory.h"
#include "sample/disc/disc_builder.h"

namespace {

constexpr uint32_t kText = 0x80004000;
// Lies 0x10 bytes into the section, so a boot that returned the load address instead of the entry
// point would fail.
constexpr uint32_t kEntry = 0x80004010;

// The i >> 8 term keeps 256-byte blocks from repeating: with seed 1, byte 0 is 1 and byte 256 is
// 2. Data copied from the wrong block therefore shows up.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++) v[i] = uint8_t(i * 13 + seed + (i >> 8));
    return v;
}

std::vector<uint8_t> be_word(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// Guest memory holds big-endian words, so the raw bytes are converted before they are compared
// with host integers.
uint32_t word(uint32_t address) {
    uint32_t v;
    mem_read(address, &v, 4);
    return be32(v);
}

std::vector<uint8_t> guest_bytes(uint32_t address, size_t n) {
    std::vector<uint8_t> v(n);
    mem_read(address, v.data(), n);
    return v;
}

// One file with an 8-character name makes a 33-byte table: two entries and "abcdefgh\0".
DiscSpec boot_spec(bool wii, const char* game_code) {
    DiscSpec spec;
    spec.wii = wii;
    spec.game_code = game_code;
    spec.dol.sections = {{kText, pattern(0x40, 1), true}};
    spec.dol.entry = kEntry;
    spec.files = {{"abcdefgh", pattern(0x10, 2)}};
    return spec;
}

class BootDiscTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // A function-local static is initialised once per process, so mem_init is not called again
        // if the suite is set up again.
        static const bool mapped = mem_init();
        ASSERT_TRUE(mapped);
    }

    void SetUp() override { reset(); }

    // Every boot starts from the state of a fresh process.
    static void reset() {
        // Clears the low globals up to kText and the top 64 KiB, where BI2 and the file table
        // land. The loaded section itself is not cleared.
        const std::vector<uint8_t> zeros(0x10000, 0);
        mem_write(0x80000000, zeros.data(), 0x4000);
        mem_write(0x817F0000, zeros.data(), zeros.size());
        g_bus_mhz = 243;
        g_gamecube = 0;
    }

    uint32_t boot(const DiscSpec& spec, bool eurgb60) {
        ScratchDir& dir = dirs.emplace_back();
        std::string error;
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
        EXPECT_TRUE(build_disc_directory(dir.path(), spec, &error)) << error;
        return boot_disc(dir.path(), eurgb60);
    }

    // Keeps the directories on disk until the test ends. A list never moves its elements, so
    // references from emplace_back stay valid as more are added.
    std::list<ScratchDir> dirs;
};

TEST_F(BootDiscTest, GameCubeDiscLaysOutLowMemory) {
    DiscSpec spec = boot_spec(false, "TSTE");
    // Country code 2 disagrees with both region word 0 and letter E. The 1 expected at 0x800000CC
    // shows that the country code wins.
    spec.bi2 = make_bi2(2);
    spec.region_bin = be_word(0);
    EXPECT_EQ(boot(spec, true), kEntry);

    EXPECT_TRUE(g_gamecube);
    EXPECT_EQ(g_bus_mhz, 162u);
    EXPECT_EQ(guest_bytes(kText, 0x40), spec.dol.sections[0].bytes);
    EXPECT_EQ(guest_bytes(0x80000000, 32), std::vector<uint8_t>(disc_boot().begin(), disc_boot().begin() + 32));

    ASSERT_EQ(disc_fst().size(), 33u);
    // The table ends below BI2: 0x817FE000 - 33 = 0x817FDFDF, which rounds down to a 32-byte
    // boundary at 0x817FDFC0.
    const uint32_t fst = 0x817FDFC0;
    EXPECT_EQ(guest_bytes(fst, 33), disc_fst());
    EXPECT_EQ(guest_bytes(0x817FE000, 0x2000), spec.bi2);

    // The clock words follow from the bus speed: 162 MHz, and three times that, 486 MHz. The two
    // words from 0x80003100 on stay zero because they belong to the Wii globals.
    const std::pair<uint32_t, uint32_t> words[] = {
        {0x80000020, 0x0D15EA5E}, {0x80000024, 1},          {0x80000028, 0x01800000},
        {0x8000002C, 3},          {0x80000034, fst},        {0x80000038, fst},
        {0x8000003C, 33},         {0x800000CC, 1},          {0x800000D0, 0x01000000},
        {0x800000F0, 0x01800000}, {0x800000F4, 0x817FE000}, {0x800000F8, 162000000},
        {0x800000FC, 486000000},  {0x80003100, 0},          {0x80003180, 0},
    };
    for (auto [address, value] : words) EXPECT_EQ(word(address), value) << std::hex << address;
}

TEST_F(BootDiscTest, WiiDiscAddsItsGlobals) {
    DiscSpec spec = boot_spec(true, "TSTP");
    spec.tmd_bin.assign(0x18C, 0);
    // The version is the big-endian halfword at 0x18A, here 0x0024. It reappears as the upper half
    // of 0x0024161D.
    spec.tmd_bin[0x18A] = 0x00;
    spec.tmd_bin[0x18B] = 0x24;
    EXPECT_EQ(boot(spec, true), kEntry);

    EXPECT_FALSE(g_gamecube);
    const uint32_t fst = 0x817FDFC0;
    // The 33-byte table is reported as 36, rounded up to whole words. Letter P with EURGB60 gives
    // standard 5, and 0x54535450 is "TSTP" in ASCII.
    const std::pair<uint32_t, uint32_t> words[] = {
        {0x8000002C, 0x23},       {0x80000034, fst},        {0x80000038, fst},
        {0x8000003C, 36},         {0x800000CC, 5},          {0x800000D0, 0},
        {0x800000F8, 243000000},  {0x800000FC, 729000000},  {0x80003100, 0x01800000},
        {0x80003104, 0x01800000}, {0x80003108, 0x81800000}, {0x8000310C, 0},
        {0x80003110, fst},        {0x80003114, 0xDEADBEEF}, {0x80003118, 0x04000000},
        {0x8000311C, 0x04000000}, {0x80003120, 0x93600000}, {0x80003124, 0x90000800},
        {0x80003128, 0x935E0000}, {0x8000312C, 0xDEADBEEF}, {0x80003130, 0x935E0000},
        {0x80003134, 0x93600000}, {0x80003138, 0x00000011}, {0x8000313C, 0xDEADBEEF},
        {0x80003140, 0x0024161D}, {0x80003144, 0x03192009}, {0x80003148, 0x93600000},
        {0x8000314C, 0x93620000}, {0x80003150, 0xDEADBEEF}, {0x80003154, 0xDEADBEEF},
        {0x80003158, 0x0000FF16}, {0x8000315C, 0x80000113}, {0x80003160, 0},
        {0x80003180, 0x54535450}, {0x80003184, 0x80000000}, {0x80003188, 0x0024161D},
    };
    for (auto [address, value] : words) EXPECT_EQ(word(address), value) << std::hex << address;
    EXPECT_EQ(guest_bytes(0x8000319C, 1)[0], 0x80);
}

TEST_F(BootDiscTest, WiiIosVersionDefaultsWithoutATmd) {
    DiscSpec spec = boot_spec(true, "TSTE");
    spec.tmd_bin.assign(0x18B, 0xFF);  // one byte short of the version
    boot(spec, false);
    // The default version is 0x0038; an 0xFF from the truncated file would show in the upper half.
    EXPECT_EQ(word(0x80003140), 0x0038161Du);
    EXPECT_EQ(word(0x80003188), 0x0038161Du);
}

TEST_F(BootDiscTest, VideoStandardFollowsCountryCodeRegionFileOrLetter) {
    struct Case {
        const char* what;
        bool wii;
        const char* game_code;
        std::optional<uint32_t> country;  // BI2 at 0x18
        std::optional<uint32_t> region;   // disc/region.bin
        bool eurgb60;
        uint32_t standard;
    };
    // On GameCube the order is country code, region.bin, letter; on Wii it is region.bin, then
    // letter. EURGB60 only turns a Wii result of 1 into 5, so region 0 stays 0 even with letter P.
    const Case cases[] = {
        {"GameCube: country code beats region.bin", false, "TSTE", 2, 0, false, 1},
        {"GameCube: NTSC country code beats the letter", false, "TSTP", 1, std::nullopt, false, 0},
        {"GameCube: region.bin without BI2", false, "TSTJ", std::nullopt, 2, false, 1},
        {"GameCube: letter P", false, "TSTP", std::nullopt, std::nullopt, false, 1},
        {"GameCube: letter E", false, "TSTE", std::nullopt, std::nullopt, false, 0},
        {"GameCube: never EURGB60", false, "TSTP", 2, std::nullopt, true, 1},
        {"Wii: BI2 is not consulted", true, "TSTP", 2, 0, true, 0},
        {"Wii: region.bin PAL with EURGB60", true, "TSTE", std::nullopt, 2, true, 5},
        {"Wii: letter P without EURGB60", true, "TSTP", std::nullopt, std::nullopt, false, 1},
        {"Wii: letter K", true, "TSTK", std::nullopt, std::nullopt, true, 0},
        {"Wii: letter W", true, "TSTW", std::nullopt, std::nullopt, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole table, so without this a standard left by the previous
        // case could pass for the new one.
        reset();
        DiscSpec spec = boot_spec(c.wii, c.game_code);
        if (c.country) spec.bi2 = make_bi2(*c.country);
        if (c.region) spec.region_bin = be_word(*c.region);
        boot(spec, c.eurgb60);
        EXPECT_EQ(word(0x800000CC), c.standard);
    }
}

TEST_F(BootDiscTest, Bi2BeyondEightKiBIsLeftOut) {
    DiscSpec spec = boot_spec(false, "TSTE");
    // Only 0x2000 bytes fit between 0x817FE000 and the end of main memory at 0x81800000. The file
    // table must also stay where it was.
    spec.bi2 = pattern(0x3000, 7);
    boot(spec, false);
    EXPECT_EQ(guest_bytes(0x817FE000, 0x2000), std::vector<uint8_t>(spec.bi2.begin(), spec.bi2.begin() + 0x2000));
    EXPECT_EQ(guest_bytes(0x817FDFC0, 33), disc_fst());
}

// The kind a disc is booted as is said when its header is not a GameCube
// one, and a header with neither magic is called out.
TEST_F(BootDiscTest, DiscWithoutTheGameCubeMagicSaysHowItBoots) {
    const struct {
        bool wii;
        bool damaged;  // both magic words cleared
        int lines;
    } cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 2}};
    for (const auto& c : cases) {
        reset();
        ScratchDir& dir = dirs.emplace_back();
        std::string error;
        ASSERT_TRUE(build_disc_directory(dir.path(), boot_spec(c.wii, "TSTE"), &error)) << error;
        if (c.damaged) {
            // Opening with both in and out keeps the existing contents; out alone would truncate
            // the header.
            std::fstream boot_bin(dir.path() + "/sys/boot.bin", std::ios::binary | std::ios::in | std::ios::out);
            boot_bin.seekp(0x18);
            // The explicit length is needed because the data is all NULs. Eight bytes cover both
            // magics, at 0x18 and 0x1C, and the stream closes at the end of this block, before the
            // boot reads the file.
            boot_bin.write("\0\0\0\0\0\0\0\0", 8);
        }
        testing::internal::CaptureStderr();
        boot_disc(dir.path(), false);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string boot_bin = "disc: " + dir.path() + "/sys/boot.bin: ";
        const std::string first = boot_bin + "no GameCube magic at 0x1C: booting as Wii\n";
        const std::string second = boot_bin + "no Wii magic at 0x18 either: the disc may be damaged\n";
        // Compares the whole of stderr, so an extra message fails too.
        EXPECT_EQ(err, c.lines == 0 ? "" : c.lines == 1 ? first : first + second) << c.wii << c.damaged;
    }
}

TEST_F(BootDiscTest, UnbootableDiscsStopTheRun) {
    ScratchDir dir;
    std::string error;
    ASSERT_TRUE(build_disc_directory(dir.path(), boot_spec(false, "TSTE"), &error)) << error;
    const std::string sys = dir.path() + "/sys/";

    // EXPECT_EXIT runs the boot in a child process, so the exit does not end the test and the
    // directory can be used again.
    EXPECT_EXIT(boot_disc(dir.path() + "/nowhere", false), testing::ExitedWithCode(1),
                "pellam: [^\n]*/nowhere: no sys/boot.bin and sys/fst.bin");

    std::filesystem::rename(sys + "main.dol", sys + "main.dol.away");
    EXPECT_EXIT(boot_disc(dir.path(), false), testing::ExitedWithCode(1),
                "pellam: [^\n]*/sys/main.dol: cannot load");
    // Restored so that the next boot can fail only because of the table.
    std::filesystem::rename(sys + "main.dol.away", sys + "main.dol");

    // A sound table too large to sit below BI2 in 24 MiB of main memory.
    std::vector<uint8_t> fst(0x01800000, 0);
    // Bytes 8 to 11 of the root entry hold the big-endian entry count, so the table is well formed
    // and only its size is at fault.
    fst[11] = 1;  // the root alone
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the boot.
    std::ofstream(sys + "fst.bin", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(fst.data()), std::streamsize(fst.size()));
    EXPECT_EXIT(boot_disc(dir.path(), false), testing::ExitedWithCode(1),
                "pellam: [^\n]*/sys/fst.bin: 25165824 bytes do not fit in main memory");
}

}  // namespace
