// Guest symbol files, names of guest addresses and guest stack walks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "runtime/guest_memory.h"
#include "runtime/module.h"
#include "runtime/symbols.h"
#include "sample/disc/disc_builder.h"

namespace {

// Writes small symbol files to a scratch directory, loads them, and checks the text that rt_name
// and rt_backtrace produce for guest addresses. Loaded symbols and g_ppc_module outlive a single
// test, so the fixture resets both before and after each one. Guest memory is set up per suite
// instead, and words written by one stack case stay there for the next. The stack walk tests
// derive from this fixture to reuse its loading and cleanup.
class Symbols : public testing::Test {
protected:
    // Runs once for this suite and once more for the derived Backtrace suite, so mem_init has to
    // succeed again when both run in one process.
    static void SetUpTestSuite() { ASSERT_TRUE(mem_init()); }
    void SetUp() override {
        rt_clear_symbols();
        g_ppc_module = nullptr;
    }
    void TearDown() override {
        rt_clear_symbols();
        g_ppc_module = nullptr;
    }

    // Writes a symbol file of these lines (the first is its header) and loads it.
    void load(const std::vector<std::string>& lines) {
        // The counter gives each file its own name, so a test can load several without overwriting
        // an earlier one.
        const std::string path = dir_.path() + "/symbols" + std::to_string(files_++) + ".tsv";
        std::ofstream out(path, std::ios::binary);
        for (const std::string& line : lines) out << line << '\n';
        // Closing flushes the stream. Without it the loader, which opens the file by path, could
        // see a partial file.
        out.close();
        rt_load_symbols(path.c_str());
    }

    // A line as the setup tool writes it: address, size, section, kind, flags, mangled, name.
    static std::string line(const char* address, const char* size, const char* name, const char* kind = "2") {
        // The same text fills the mangled and the display field, so tests that must tell the two
        // apart spell out their lines by hand.
        return std::string(address) + "\t" + size + "\t.text\t" + kind + "\t0\t" + name + "\t" + name;
    }

private:
    ScratchDir dir_;
    int files_ = 0;
};

TEST_F(Symbols, FileLinesFollowTheFormatRules) {
    load({
        line("80001000", "16", "header_line"),            // the first line is always the header
        "80002000\t16\t.text\t2\t0\tsix_fields",             // too few fields
        line("80003000", "16", "kind_one", "1"),
        line("80003100", "16", "kind_twenty_two", "22"),
        "80004000\t16\t.text\t2\t0\tfrom_field_five\t",      // empty display name
        "80004100\t16\t.text\t2\t0\tmangled\tshown\textra",  // extra fields are fine
        line("80005000", "0", "zero_size"),
        line("00000000", "16", "zero_address"),
        line("8000600G", "16", "bad_address"),
        line("80006100", "1x", "bad_size"),
        line("80006200", "-16", "negative_size"),
        line("80006300", "", "empty_size"),
        line("180006400", "16", "address_too_wide"),
        line("80007000", "16", "first"),
        line("80007000", "32", "second"),                    // replaces the first, size included
        line("80008000", "16", "windows_line") + "\r",
        line("80009000", "16", std::string(20000, 'x').c_str()),  // longer than any real line
        line("8000A000", "16", "after_the_long_line"),
    });
    // An expected name of eight hex digits means the line was refused. 0x80007018 lies 0x18 = 24
    // bytes in, which only the second entry's size of 32 covers, not the first one's 16.
    // 0x80006400 is what 180006400 would become if it were cut to 32 bits.
    const struct {
        uint32_t address;
        const char* name;
    } cases[] = {
        {0x80001000, "80001000"}, {0x80002000, "80002000"},           {0x80003000, "80003000"},
        {0x80003100, "80003100"}, {0x80004000, "from_field_five"},    {0x80004100, "shown"},
        {0x80005000, "80005000"}, {0x00000004, "00000004"},           {0x80006000, "80006000"},
        {0x80006100, "80006100"}, {0x80006200, "80006200"},           {0x80006300, "80006300"},
        {0x80006400, "80006400"}, {0x80007000, "second"},             {0x80007018, "second+0x18"},
        {0x80008000, "windows_line"}, {0x80009000, "80009000"},       {0x8000A000, "after_the_long_line"},
    };
    for (const auto& c : cases) EXPECT_EQ(rt_name(c.address), c.name) << std::hex << c.address;
}

TEST_F(Symbols, LoadingAddsToWhatIsThereAndAnUnreadableOrEndlessFileAddsNothing) {
    load({"header", line("80001000", "16", "one")});
    rt_load_symbols("/nonexistent/symbols.tsv");
    rt_load_symbols("/dev/zero");  // refused at once: a device may never end
    load({"header", line("80002000", "16", "two")});
    EXPECT_EQ(rt_name(0x80001000), "one");
    EXPECT_EQ(rt_name(0x80002000), "two");
}

TEST_F(Symbols, NamesOfAddresses) {
    // Names of up to 90 characters print whole. Longer ones keep 87 characters and gain three
    // dots, 90 again, so the 13 z of name100 are exactly what disappears.
    const std::string name90(90, 'n');
    const std::string name91(91, 'm');
    const std::string name100 = std::string(87, 'l') + std::string(13, 'z');
    load({"header", line("80010000", "32", "start_here"), line("80020000", "8", name100.c_str()),
          line("80030000", "8", name90.c_str()), line("80040000", "8", name91.c_str()),
          line("80400100", "16", "rso_function")});

    // A relocatable module translated at 80400000 and linked at 80500000; its
    // name carries a directory part of either kind.
    const PPCRsoModule rso[] = {{"files/rel\\stage.rso", 0x80400000, 0x1000}, {"dir/plain.rso", 0x80600000, 0x100}};
    // One link address per module, in the order of rso. The zero for the second module means it
    // has none, so plain.rso is found only at its translated address.
    uint32_t links[] = {0x80500000, 0};
    PPCModule tables = {nullptr, 0, nullptr, nullptr, rso, 2, links};
    // The pointer refers to a local of this test, and TearDown sets it back to null after the body
    // returns.
    g_ppc_module = &tables;

    // A linked address is moved to the translated range before the lookup: 0x80500104 - 0x80500000
    // + 0x80400000 = 0x80400104, which is 4 bytes into rso_function, and the result is marked as
    // loaded. Ends are exclusive, so 0x80401000, at start plus size, has no name.
    const struct {
        uint32_t address;
        std::string name;
    } cases[] = {
        {0x80010000, "start_here"},
        {0x80010001, "start_here+0x1"},
        {0x8001001F, "start_here+0x1F"},
        {0x80010020, "80010020"},  // just past the end
        {0x8000FFFF, "8000FFFF"},
        {0x80020000, std::string(87, 'l') + "..."},
        {0x80020004, std::string(87, 'l') + "...+0x4"},
        {0x80030000, name90},
        {0x80040000, std::string(87, 'm') + "..."},
        {0x80400000, "stage.rso+0x0"},
        {0x80400010, "stage.rso+0x10"},
        {0x80400104, "rso_function+0x4"},  // a symbol comes before the module
        {0x80401000, "80401000"},
        {0x80600020, "plain.rso+0x20"},
        {0x80500010, "stage.rso+0x10 (loaded)"},
        {0x80500104, "rso_function+0x4 (loaded)"},
        {0x80501000, "80501000"},
        {0x00000000, "00000000"},
        {0xFFFFFFFF, "FFFFFFFF"},
    };
    for (const auto& c : cases) EXPECT_EQ(rt_name(c.address), c.name) << std::hex << c.address;
}

// One guest stack and the text expected for it. The stack pointer goes into r1, and depth caps the
// frames printed after the lr line, which appears even at depth 0.
struct Walk {
    const char* what;
    uint32_t sp;
    int depth;
    std::vector<std::pair<uint32_t, uint32_t>> words;  // guest memory: address, big-endian word
    std::string frames;                                // what follows the "lr" line
};

// ctest shows the case's name, not the record's bytes.
void PrintTo(const Walk& w, std::ostream* out) { *out << w.what; }

// Three frames at 81000000, 81000040 and 81000080; the last one ends the chain.
const std::vector<std::pair<uint32_t, uint32_t>> kChain = {
    {0x81000000, 0x81000040}, {0x81000044, 0x80010004},
    {0x81000040, 0x81000080}, {0x81000084, 0x80010008},
    {0x81000080, 0x00000000},
};

class Backtrace : public Symbols, public testing::WithParamInterface<Walk> {};

TEST_P(Backtrace, WalksTheBackChain) {
    const Walk& walk = GetParam();
    // The symbol covers 80010000 to 8001001F, so lr and the saved links used by the cases all
    // resolve to it.
    load({"header", line("80010000", "32", "start_here")});
    for (const auto& [address, value] : walk.words) guest_w32(address, value);
    PPCContext ctx{};
    ctx.lr = 0x80010010;
    ctx.r[1] = walk.sp;

    char* text = nullptr;
    size_t size = 0;
    // open_memstream sets text and size reliably only after a flush or close, so the stream is
    // closed before they are read. The buffer belongs to the caller, hence the free.
    FILE* stream = open_memstream(&text, &size);
    rt_backtrace(ctx, stream, walk.depth);
    fclose(stream);
    const std::string out(text, size);
    free(text);
    EXPECT_EQ(out, "  lr  80010010  start_here+0x10\n" + walk.frames);
}

// A frame's saved link sits 4 bytes above the address its back chain points to. From 81000000 the
// chain leads to 81000040, whose link at 81000044 is 80010004, then to 81000080 with 80010008 at
// 81000084. The zero there ends the walk.
const std::string kTwoFrames = "  80010004  start_here+0x4\n  80010008  start_here+0x8\n";

// Back chains have to rise strictly, so one that points to itself or downwards stops the walk
// after the frames already printed. SavedLinkPastMem1 has a chain word that is still inside MEM1
// at 817FFFFC, but its link would be at 81800000, just past the end. The case names become test
// name suffixes, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Stacks, Backtrace,
    testing::Values(
        Walk{"IncreasingChain", 0x81000000, 24, kChain, kTwoFrames},
        Walk{"DepthLimitsFrames", 0x81000000, 1, kChain, "  80010004  start_here+0x4\n"},
        Walk{"DepthZero", 0x81000000, 0, kChain, ""},
        Walk{"ZeroStackPointer", 0, 24, kChain, ""},
        Walk{"StackPointerBelowMemory", 0x7FFFFFF0, 24, {}, ""},
        Walk{"StackPointerPastMem2", 0x94000000, 24, {}, ""},
        Walk{"ChainPointsToItself", 0x81100000, 24,
             {{0x81100000, 0x81100040}, {0x81100044, 0x80010004}, {0x81100040, 0x81100040}},
             "  80010004  start_here+0x4\n"},
        Walk{"ChainPointsDown", 0x81100000, 24,
             {{0x81100000, 0x81100040}, {0x81100044, 0x80010004}, {0x81100040, 0x81000000}},
             "  80010004  start_here+0x4\n"},
        Walk{"ChainAboveMem2", 0x81200000, 24, {{0x81200000, 0x94000000}}, ""},
        // Back chains that leave committed memory end the walk instead of faulting.
        Walk{"StackPointerInTheGapBetweenWindows", 0x85000000, 24, {}, ""},
        Walk{"ChainIntoTheGap", 0x81300000, 24, {{0x81300000, 0x85000000}}, ""},
        Walk{"SavedLinkPastMem1", 0x81300000, 24, {{0x81300000, 0x817FFFFC}}, ""},
        Walk{"ChainIntoMem2", 0x81400000, 24,
             {{0x81400000, 0x93000000}, {0x93000004, 0x80010008}, {0x93000000, 0x93FFFFFC}},
             "  80010008  start_here+0x8\n"}),
    [](const testing::TestParamInfo<Walk>& info) { return std::string(info.param.what); });

}  // namespace
