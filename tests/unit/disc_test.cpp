/*
 * Builds small disc directories on the host, opens them with disc_open and checks that disc_read
 * returns the bytes a disc image would hold at each offset. Each test adjusts the spec from
 * base_disc, and build writes it into a scratch directory and records the resulting offsets in
 * layout. Expected bytes come either from the spec or from the written files. The opened disc is
 * state shared by the disc_* calls, so a test must call disc_open on its own directory before
 * reading. Later tests change or remove files between build and read to pin down the messages on
 * stderr, the open-file limit and the refusal of malformed tables.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "boot/disc.h"
#include "sample/disc/disc_builder.h"

namespace {

// The i >> 8 term keeps the bytes from repeating every 256: byte 0 is seed, while byte 256 is seed
// + 1. Data read from a multiple of 256 too far along therefore does not compare equal.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++) v[i] = uint8_t(i * 7 + seed + (i >> 8));
    return v;
}

// A file that cannot be opened yields an empty vector, so a missing file shows up as a failed
// comparison in the caller.
std::vector<uint8_t> slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Truncation matters when a longer file is replaced by a shorter one: no old tail may survive,
// since several tests depend on the exact size.
void spit(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// There is no bounds check: at + 3 must lie inside v.
uint32_t be32_at(const std::vector<uint8_t>& v, size_t at) {
    return uint32_t(v[at]) << 24 | uint32_t(v[at + 1]) << 16 | uint32_t(v[at + 2]) << 8 | v[at + 3];
}

void set_be32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; i++) v[at + i] = uint8_t(x >> (24 - 8 * i));
}

// at + n must not exceed v.size(), because the iterators are not checked.
std::vector<uint8_t> slice(const std::vector<uint8_t>& v, size_t at, size_t n) {
    return std::vector<uint8_t>(v.begin() + at, v.begin() + at + n);
}

// Reads through a destination pre-filled with garbage, so zeroing is checked too.
std::vector<uint8_t> read_disc(uint64_t offset, size_t length) {
    std::vector<uint8_t> out(length, 0xAA);
    // The full length is expected even where no file covers the range, so callers can compare
    // whole buffers.
    EXPECT_EQ(disc_read(offset, out.data(), length), length);
    return out;
}

// The smallest spec the tests start from: one 0x40-byte section whose address is also the entry
// point. Bi2, apploader and files stay unset, so a test adds just the part it is about.
DiscSpec base_disc() {
    DiscSpec spec;
    spec.dol.sections = {{0x80004000, pattern(0x40, 1), true}};
    spec.dol.entry = 0x80004000;
    return spec;
}

class DiscTest : public testing::Test {
protected:
    void build(const DiscSpec& spec) {
        std::string error;
        // ASSERT_TRUE needs a function returning void and leaves only this helper when it fails,
        // not the calling test.
        ASSERT_TRUE(build_disc_directory(dir.path(), spec, &error, &layout)) << error;
    }
    std::string sys(const char* name) const { return dir.path() + "/sys/" + name; }

    ScratchDir dir;
    // Filled by build. Its file_offsets are disc byte offsets keyed by the path used in the spec,
    // such as "a/c/d.bin".
    DiscLayout layout;
};

TEST_F(DiscTest, ReadAcrossHeaderAndBi2IsServedFromBothFiles) {
    DiscSpec spec = base_disc();
    spec.bi2 = pattern(0x2000, 3);
    build(spec);
    ASSERT_TRUE(disc_open(dir.path()));
    EXPECT_TRUE(disc_is_gamecube());
    const std::vector<uint8_t> boot = slurp(sys("boot.bin"));
    EXPECT_EQ(disc_boot(), boot);
    EXPECT_EQ(disc_fst(), slurp(sys("fst.bin")));

    // boot.bin covers the first 0x440 bytes, so a read of 0x80 at 0x400 takes 0x40 bytes from its
    // end and 0x40 from the start of bi2.bin.
    const std::vector<uint8_t> got = read_disc(0x400, 0x80);
    EXPECT_EQ(slice(got, 0, 0x40), slice(boot, 0x400, 0x40));
    EXPECT_EQ(slice(got, 0x40, 0x40), slice(spec.bi2, 0, 0x40));
}

TEST_F(DiscTest, BytesNoFileCoversReadAsZero) {
    DiscSpec spec = base_disc();
    spec.apploader = pattern(0x30, 5);
    build(spec);
    ASSERT_TRUE(disc_open(dir.path()));
    // The apploader follows the 0x440-byte header and the 0x2000 bytes of bi2, which puts it at
    // 0x2440 and its end at 0x2470.
    const uint64_t apploader_end = 0x2440 + 0x30;
    ASSERT_GT(layout.dol_offset, apploader_end);

    // One read spans three kinds of range: the last 0x10 bytes of the apploader (its offset 0x20),
    // the uncovered gap, and the first 0x10 bytes of main.dol.
    const uint64_t start = apploader_end - 0x10;
    const std::vector<uint8_t> got = read_disc(start, layout.dol_offset + 0x10 - start);
    const std::vector<uint8_t> dol = slurp(sys("main.dol"));
    EXPECT_EQ(slice(got, 0, 0x10), slice(spec.apploader, 0x20, 0x10));
    EXPECT_EQ(slice(got, 0x10, layout.dol_offset - apploader_end),
              std::vector<uint8_t>(layout.dol_offset - apploader_end, 0));
    EXPECT_EQ(slice(got, got.size() - 0x10, 0x10), slice(dol, 0, 0x10));

    // 1 GiB in, far beyond the few small files of this disc, a read still succeeds and gives
    // zeros.
    EXPECT_EQ(read_disc(0x40000000, 0x100), std::vector<uint8_t>(0x100, 0));
}

TEST_F(DiscTest, WiiOffsetsAreStoredInFourByteUnits) {
    DiscSpec spec = base_disc();
    spec.wii = true;
    spec.files = {{"data.bin", pattern(0x90, 9)}};
    build(spec);
    ASSERT_TRUE(disc_open(dir.path()));
    EXPECT_FALSE(disc_is_gamecube());

    // Entries are 12 bytes, so 12 + 4 is the second word of entry 1, the first after the root. For
    // a file that word is its disc offset, here divided by four.
    const uint32_t stored = be32_at(disc_fst(), 12 + 4);
    EXPECT_EQ(uint64_t(stored) * 4, layout.file_offsets["data.bin"]);
    EXPECT_EQ(read_disc(uint64_t(stored) * 4, 0x90), spec.files[0].bytes);
    // The header word at 0x420 locates main.dol and uses the same four-byte units on a Wii disc.
    EXPECT_EQ(read_disc(uint64_t(be32_at(disc_boot(), 0x420)) * 4, 0x100),
              slice(slurp(sys("main.dol")), 0, 0x100));
}

TEST_F(DiscTest, ZeroLengthFileGetsNoRegionAndLeavesItsNeighboursIntact) {
    DiscSpec spec = base_disc();
    spec.files = {{"a.bin", pattern(0x28, 1)}, {"empty.bin", {}}, {"z.bin", pattern(0x28, 2)}};
    build(spec);
    ASSERT_TRUE(disc_open(dir.path()));
    // Neither empty.bin nor the bi2 and apploader that base_disc leaves unset adds a region.
    EXPECT_EQ(disc_regions(), 3u + 2u);  // boot.bin, main.dol, fst.bin, a.bin, z.bin

    const uint64_t a = layout.file_offsets["a.bin"], z = layout.file_offsets["z.bin"];
    // An empty file takes no space, so it shares its offset with z.bin. A lookup at that offset
    // must find z.bin and not the empty entry.
    EXPECT_EQ(layout.file_offsets["empty.bin"], z);
    const std::vector<uint8_t> got = read_disc(a, z + 0x28 - a);
    EXPECT_EQ(slice(got, 0, 0x28), spec.files[0].bytes);
    // The padding between the end of a.bin and the start of z.bin belongs to no file and reads as
    // zeros.
    EXPECT_EQ(slice(got, 0x28, z - a - 0x28), std::vector<uint8_t>(z - a - 0x28, 0));
    EXPECT_EQ(slice(got, z - a, 0x28), spec.files[2].bytes);
}

TEST_F(DiscTest, NestedDirectoriesReadFromTheirHostPaths) {
    DiscSpec spec = base_disc();
    // Listed out of order on purpose, so the comparison below fails unless the builder sorts the
    // names itself.
    spec.files = {{"e.bin", pattern(0x21, 1)},
                  {"a/f.bin", pattern(0x22, 2)},
                  {"a/c/d.bin", pattern(0x23, 3)},
                  {"a/b.bin", pattern(0x24, 4)}};
    build(spec);

    // The table as the console's tools write it: sorted by name within each
    // directory; f.bin follows c's end, e.bin follows a's end.
    struct Row {
        uint8_t type;
        const char* name;
        uint32_t parent;  // directories only
        uint32_t end;     // directories only
    };
    // An end is the index one past the directory's last descendant. The root ends at 7, the entry
    // count; a (entry 1) holds entries 2 to 5 and ends at 6; c (entry 3) holds only d.bin and ends
    // at 5, with parent 1.
    const Row expected[] = {{1, "", 0, 7}, {1, "a", 0, 6}, {0, "b.bin", 0, 0}, {1, "c", 1, 5},
                            {0, "d.bin", 0, 0}, {0, "f.bin", 0, 0}, {0, "e.bin", 0, 0}};
    const std::vector<uint8_t> fst = slurp(sys("fst.bin"));
    const size_t strings = std::size(expected) * 12;
    for (size_t i = 0; i < std::size(expected); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fst[i * 12], expected[i].type);
        if (i > 0) {
            // The first word packs the type into its top byte and the name's offset within the
            // string area into the low 24 bits. The root is skipped because it has no name to
            // compare.
            EXPECT_STREQ(reinterpret_cast<const char*>(&fst[strings + (be32_at(fst, i * 12) & 0xFFFFFF)]),
                         expected[i].name);
        }
        // In a file entry the same two words hold offset and length, so parent and end are
        // compared for directories only.
        if (expected[i].type) {
            EXPECT_EQ(be32_at(fst, i * 12 + 4), expected[i].parent);
            EXPECT_EQ(be32_at(fst, i * 12 + 8), expected[i].end);
        }
    }

    ASSERT_TRUE(disc_open(dir.path()));
    for (const DiscFile& f : spec.files) {
        SCOPED_TRACE(f.path);
        EXPECT_EQ(read_disc(layout.file_offsets[f.path], f.bytes.size()), f.bytes);
    }
}

TEST_F(DiscTest, FileThatCannotBeOpenedReadsAsZeroUntilItCanBeAndIsNamedOnce) {
    DiscSpec spec = base_disc();
    spec.files = {{"late.bin", pattern(0x40, 6)}};
    build(spec);
    ASSERT_TRUE(disc_open(dir.path()));
    const std::string file = dir.path() + "/files/late.bin";
    // Moved after the disc is open but before the first read, so the failure happens in disc_read
    // and not in the checks disc_open makes.
    std::filesystem::rename(file, file + ".away");

    const uint64_t at = layout.file_offsets["late.bin"];
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_disc(at, 0x40), std::vector<uint8_t>(0x40, 0));
    // The second failing read must add nothing to stderr; the captured text is compared as a
    // whole.
    EXPECT_EQ(read_disc(at, 0x40), std::vector<uint8_t>(0x40, 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "disc: cannot open " + file + ": No such file or directory\n");
    std::filesystem::rename(file + ".away", file);
    // A failed open is not remembered as final: once the file is back, the next read tries again
    // and gets its bytes.
    EXPECT_EQ(read_disc(at, 0x40), spec.files[0].bytes);
}

// Modders replace files: one whose size differs from the table, or that is
// gone, is named once when the disc opens.
TEST_F(DiscTest, TableFileMissingOrOfAnotherSizeIsNamedOnce) {
    DiscSpec spec = base_disc();
    spec.files = {{"gone.bin", pattern(0x40, 1)}, {"grown.bin", pattern(0x40, 2)}, {"same.bin", pattern(0x40, 3)}};
    build(spec);
    const std::string files = dir.path() + "/files/";
    std::filesystem::remove(files + "gone.bin");
    // The longer file uses the same seed, so its first 0x40 bytes equal the original ones and the
    // read of the table's length still matches.
    spit(files + "grown.bin", pattern(0x50, 2));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(disc_open(dir.path()));
    // Reading the missing file must not print a second message, so the result is dropped and only
    // the log checked.
    read_disc(layout.file_offsets["gone.bin"], 0x40);
    EXPECT_EQ(read_disc(layout.file_offsets["grown.bin"], 0x40), spec.files[1].bytes);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "disc: " + files + "gone.bin: missing, reads as zeros\n"
              "disc: " + files + "grown.bin: 80 bytes, the file table says 64\n");
}

// More files than the process may hold open: the least recently used are
// closed, and every file still reads its own bytes.
TEST_F(DiscTest, DiscWithMoreFilesThanTheOpenFileLimitReadsEveryFile) {
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    DiscSpec spec = base_disc();
    for (int i = 0; i < 300; i++) spec.files.push_back({"f" + std::to_string(i) + ".bin", pattern(0x20, uint8_t(i))});
    build(spec);
    struct rlimit low = saved;
    // Only the soft limit is lowered. The hard limit stays, which lets the process raise the soft
    // one again afterwards.
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    // Stored and not asserted here, so that a failed open still reaches the setrlimit that
    // restores the old limit.
    const bool opened = disc_open(dir.path());
    // The second round comes back to files that had to be closed during the first, so reopening is
    // exercised as well.
    for (int round = 0; round < 2 && opened; round++)
        for (const DiscFile& f : spec.files) ASSERT_EQ(read_disc(layout.file_offsets[f.path], 0x20), f.bytes) << f.path;
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_TRUE(opened);
    int open_now = 0;
    // On Linux this directory has one entry per open descriptor, which shows how many files the
    // reads left open.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) open_now += entry.exists() ? 1 : 0;
    EXPECT_LT(open_now, 64);
}

// A table with a directory: root(end 4), d(end 3), d/x.bin, y.bin; names
// "d\0x.bin\0y.bin\0" after the 48 bytes of entries.
TEST_F(DiscTest, MissingShortOrMalformedTablesAreRefused) {
    DiscSpec spec = base_disc();
    spec.files = {{"d/x.bin", pattern(4, 1)}, {"y.bin", pattern(4, 2)}};
    build(spec);
    const std::vector<uint8_t> boot = slurp(sys("boot.bin"));
    const std::vector<uint8_t> fst = slurp(sys("fst.bin"));
    // Four entries of 12 bytes plus 2 + 6 + 6 bytes of names. The fixed offsets in the cases below
    // hold only for this layout.
    ASSERT_EQ(fst.size(), 62u);

    struct Case {
        const char* what;
        std::vector<uint8_t> boot;
        std::vector<uint8_t> fst;
        const char* message;  // nullptr: refused without a word
    };
    // Works on a copy of the good table. Word 8 is the root's end, 12 + 8 the end of directory d,
    // and 3 * 12 the type and name offset of y.bin.
    auto with_word = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> t = fst;
        set_be32(t, at, v);
        return t;
    };
    auto with_name_of_y = [&](const char* name) {  // y.bin's name is at 48 + 8
        std::vector<uint8_t> t = fst;
        // The replacement with its NUL must fit in the six bytes of "y.bin", or it would run off
        // the table.
        memcpy(&t[56], name, strlen(name) + 1);
        return t;
    };
    // Each case breaks one thing. 0x43F is one byte less than the header and 11 one less than an
    // entry; six entries would need 72 bytes of 62; name offset 0x100 points to 48 + 256 = 304;
    // cutting the table to 61 bytes drops the last NUL. Directory 1 must end after itself and no
    // later than the root's end, 4.
    const Case cases[] = {
        {"no header", {}, fst, nullptr},
        {"name climbing out of files/", boot, with_name_of_y(".."), "entry 3 has the name \"..\", which is no file name"},
        {"name with a slash", boot, with_name_of_y("a/b"), "entry 3 has the name \"a/b\", which is no file name"},
        {"empty name", boot, with_name_of_y(""), "entry 3 has the name \"\", which is no file name"},
        {"short header", slice(boot, 0, 0x43F), fst, nullptr},
        {"short table", boot, slice(fst, 0, 11), nullptr},
        {"count past the table", boot, with_word(8, 6), "6 entries do not fit in its 62 bytes"},
        {"count of zero", boot, with_word(8, 0), "the root directory counts no entries"},
        {"name offset past the end", boot, with_word(3 * 12, 0x100),
         "entry 3 names text past the end of the table"},
        {"name without its NUL", boot, slice(fst, 0, 61), "entry 3 names text past the end of the table"},
        {"directory ending at itself", boot, with_word(12 + 8, 1),
         "directory entry 1 ends at entry 1, outside 2 to 4"},
        {"directory ending past the table", boot, with_word(12 + 8, 5),
         "directory entry 1 ends at entry 5, outside 2 to 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The good files are restored and opened first, so there are regions to lose: a refused
        // open must leave zero of them, not those of the previous disc.
        spit(sys("boot.bin"), boot);
        spit(sys("fst.bin"), fst);
        ASSERT_TRUE(disc_open(dir.path()));
        ASSERT_GT(disc_regions(), 0u);

        // An empty vector means the file is absent, not that it has no bytes.
        if (c.boot.empty()) std::filesystem::remove(sys("boot.bin"));
        else spit(sys("boot.bin"), c.boot);
        spit(sys("fst.bin"), c.fst);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(disc_open(dir.path()));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(disc_regions(), 0u);
        if (c.message)
            EXPECT_NE(log.find("disc: " + sys("fst.bin") + ": " + c.message), std::string::npos) << log;
        else
            EXPECT_EQ(log, "");
    }
}

// The log switch is read once per process, so each setting runs in a fresh one.
TEST_F(DiscTest, DiscLogNamesOpensOrEveryPiece) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // In this style the child runs the test binary anew instead of continuing from a fork, so it
    // does not inherit a log switch the parent has already read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DiscSpec spec = base_disc();
    spec.bi2 = pattern(0x2000, 3);
    build(spec);
    auto read_across_header = [&](const char* setting) {
        // Must come before disc_open, as the value is taken once and later changes go unseen.
        setenv("PELLAM_DISCLOG", setting, 1);
        if (!disc_open(dir.path())) std::exit(2);
        std::vector<uint8_t> buffer(0x20);
        // 0x20 bytes at 0x430 split into 0x10 from boot.bin and 0x10 from bi2.bin. Reading twice
        // separates the setting that logs every piece from the one that logs only first opens.
        disc_read(0x430, buffer.data(), buffer.size());
        disc_read(0x430, buffer.data(), buffer.size());
        std::exit(0);
    };
    // The numbers in the log are hexadecimal: offset within the file, then length. The third line
    // shows that a repeated read is logged again.
    EXPECT_EXIT(read_across_header("all"), testing::ExitedWithCode(0),
                "disc: [^\n]*/sys/boot.bin \\+430 10\ndisc: [^\n]*/sys/bi2.bin \\+0 10\n"
                "disc: [^\n]*/sys/boot.bin \\+430 10\n");
    // Opens only: each file is named once, on its first read.
    EXPECT_EXIT(read_across_header("1"), testing::ExitedWithCode(0),
                "^disc: [^\n]*/sys/boot.bin\ndisc: [^\n]*/sys/bi2.bin\n$");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
