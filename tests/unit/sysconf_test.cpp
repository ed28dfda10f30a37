// The system settings file: written, parsed back, changed byte for byte by
// the runner's choices, left alone when nothing changes, and a malformed
// file kept aside rather than lost.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "sample/disc/disc_builder.h"
#include "wii/sysconf.h"
#include "wii/wii.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives the same empty vector as an empty file.
std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Replaces existing contents. The temporary stream closes at the end of the statement, so the
    // bytes can be read back right after the call.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string sysconf_path(const ScratchDir& nand) { return nand.path() + "/shared2/sys/SYSCONF"; }

// The file offset just after the name of item `name`: the data byte of a
// byte item, the length prefix of an array.
size_t data_offset(const std::vector<uint8_t>& file, const std::string& name) {
    // The item count is big-endian at offset 4, followed from offset 6 by one 16-bit item offset
    // each.
    const size_t n = file[4] << 8 | file[5];
    for (size_t i = 0; i < n; ++i) {
        const size_t at = file[6 + 2 * i] << 8 | file[7 + 2 * i];
        // The low five bits hold the name length minus one, so IPL.AR with its 6 characters stores
        // 5. The upper three bits are the item's type.
        const size_t length = (file[at] & 0x1F) + 1u;
        if (std::string(file.begin() + at + 1, file.begin() + at + 1 + length) == name) return at + 1 + length;
    }
    // Zero means not found. It cannot be mistaken for a real offset, because the file starts with
    // its magic.
    return 0;
}

// Order matters: the same items in another sequence do not compare equal.
bool same_items(const std::vector<sysconf_file::Item>& a, const std::vector<sysconf_file::Item>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].type != b[i].type || a[i].name != b[i].name || a[i].data != b[i].data) return false;
    return true;
}

TEST(Sysconf, ANewFileHoldsTheDefaultsAndParsesBack) {
    ScratchDir nand;
    // The return value tells whether the resulting aspect setting is wide, which is the default.
    // The directories do not exist yet, so the call has to create them too.
    EXPECT_TRUE(sysconf_prepare(nand.path(), {}));
    EXPECT_EQ(sysconf_eurgb60(), 1);
    const std::vector<uint8_t> file = read_file(sysconf_path(nand));
    ASSERT_EQ(file.size(), 0x4000u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "SCv0");
    EXPECT_EQ(std::string(file.end() - 4, file.end()), "SCed");
    std::vector<sysconf_file::Item> items;
    ASSERT_TRUE(sysconf_file::parse(file, items));
    EXPECT_TRUE(same_items(items, sysconf_file::defaults()));
    EXPECT_EQ(sysconf_file::serialise(items), file);
    // The large array's length prefix: 0x461 bytes stored as 0x460.
    EXPECT_EQ(file[data_offset(file, "BT.DINF")], 0x04);
    EXPECT_EQ(file[data_offset(file, "BT.DINF") + 1], 0x60);
}

TEST(Sysconf, ChoicesChangeOnlyTheirBytes) {
    struct Case {
        int32_t aspect, language;
        bool wide;
        uint8_t ar, lng;
    };
    // A choice of -1 leaves the item at its stored value, here the default of 1 for both. So {-1,
    // 3} changes only the language and still reports wide.
    const Case cases[] = {
        {0, -1, false, 0, 1},
        {1, -1, true, 1, 1},
        {-1, 3, true, 1, 3},
        {0, 0, false, 0, 0},
        {1, 6, true, 1, 6},
    };
    ScratchDir defaults_dir;
    sysconf_prepare(defaults_dir.path(), {});
    const std::vector<uint8_t> defaults = read_file(sysconf_path(defaults_dir));
    const size_t ar = data_offset(defaults, "IPL.AR"), lng = data_offset(defaults, "IPL.LNG");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "aspect " << c.aspect << ", language " << c.language);
        ScratchDir nand;
        EXPECT_EQ(sysconf_prepare(nand.path(), {c.aspect, c.language}), c.wide);
        // Comparing the whole file with a patched copy of the defaults also catches a change to
        // any byte other than these two.
        std::vector<uint8_t> expected = defaults;
        expected[ar] = c.ar;
        expected[lng] = c.lng;
        EXPECT_EQ(read_file(sysconf_path(nand)), expected);
    }
}

TEST(Sysconf, UnchangedBytesLeaveTheFileAlone) {
    ScratchDir nand;
    const std::string path = sysconf_path(nand);
    sysconf_prepare(nand.path(), {0, -1});
    // An old time, so that any rewrite would show.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    struct Run {
        SysconfOptions options;
        bool rewritten;
    };
    // The runs share one file, which starts with aspect 0 and language 1. Choosing language 1
    // therefore changes nothing, and only aspect 1 forces a write. That run comes last because it
    // replaces the old time the others are checked against.
    const Run runs[] = {{{0, -1}, false}, {{-1, -1}, false}, {{-1, 1}, false}, {{1, -1}, true}};
    for (const Run& r : runs) {
        SCOPED_TRACE(testing::Message() << "aspect " << r.options.aspect << ", language " << r.options.language);
        sysconf_prepare(nand.path(), r.options);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec != old[0].tv_sec, r.rewritten);
    }
}

TEST(Sysconf, AValidFileIsNotRewrittenWithoutChoices) {
    ScratchDir nand;
    std::vector<sysconf_file::Item> items = sysconf_file::defaults();
    // Both values differ from the defaults, so falling back to a default file would show in the
    // return value, in sysconf_eurgb60 and in the bytes.
    sysconf_file::set_byte(items, "IPL.E60", 0);
    sysconf_file::set_byte(items, "IPL.AR", 0);
    sysconf_file::set_byte(items, "IPL.XYZ", 9);  // an item the defaults lack is appended
    ASSERT_EQ(items.back().name, "IPL.XYZ");
    const std::vector<uint8_t> file = sysconf_file::serialise(items);
    fs::create_directories(nand.path() + "/shared2/sys");
    write_file(sysconf_path(nand), file);
    EXPECT_FALSE(sysconf_prepare(nand.path(), {}));
    EXPECT_EQ(sysconf_eurgb60(), 0);
    EXPECT_EQ(read_file(sysconf_path(nand)), file);
}

TEST(Sysconf, AMalformedFileIsKeptAsBad) {
    std::vector<uint8_t> valid = sysconf_file::serialise(sysconf_file::defaults());
    auto changed = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> f = valid;
        f[at] = value;
        return f;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> longer = valid;
    longer.push_back(0);
    // The first entry of the offset table, used below to overwrite that item's type and name
    // length byte.
    const size_t first_item = valid[6] << 8 | valid[7];
    // Each case breaks one rule. An offset with high byte 0x40 is at least 0x4000, the size of the
    // whole file. A count with high byte 0xFF is at least 65280, whose table would need 130560
    // bytes. The byte 0x06 has its upper three bits clear, which is type 0.
    const Case cases[] = {
        {"one byte too long", longer},
        {"truncated", std::vector<uint8_t>(valid.begin(), valid.begin() + 0x2000)},
        {"empty", {}},
        {"another magic", changed(0, 'X')},
        {"an item offset past the end", changed(6, 0x40)},
        {"an item of type 0", changed(first_item, 0x06)},
        {"a count whose table leaves the file", changed(4, 0xFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir nand;
        fs::create_directories(nand.path() + "/shared2/sys");
        write_file(sysconf_path(nand) + ".bad", {'o', 'l', 'd'});  // an older one is replaced
        write_file(sysconf_path(nand), c.bytes);
        // With the bad file set aside the defaults are written anew, so the result is wide again
        // whatever the bad file held.
        EXPECT_TRUE(sysconf_prepare(nand.path(), {}));
        EXPECT_EQ(read_file(sysconf_path(nand) + ".bad"), c.bytes);
        EXPECT_EQ(read_file(sysconf_path(nand)), valid);
    }
}

}  // namespace
