// Each IOS device answers a table of requests from the Wii guest; the tests
// check the results and the bytes left in guest memory and on the host.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "boot/disc.h"
#include "sample/toolkit/guest_ios.h"
#include "sample/toolkit/guest_memory.h"
#include "tests/wii/wii_guest.h"

namespace {

using namespace guest;
using namespace guest::ios;
namespace fs = std::filesystem;

// The tests share this scratch layout in guest memory. Requests are built in kBlock, while kBlock2
// is for a request that stays unanswered as kBlock is used for others.
constexpr uint32_t kBlock = inprocess::kJobData;
constexpr uint32_t kBlock2 = kBlock + 0x20;
constexpr uint32_t kIn = kBlock + 0x100;     // 0x100 bytes: paths at 0 and 64
constexpr uint32_t kOut = kBlock + 0x200;    // 0x200 bytes
constexpr uint32_t kVecs = kBlock + 0x400;
constexpr uint32_t kWord = kBlock + 0x480;
constexpr uint32_t kWord2 = kBlock + 0x484;
constexpr uint32_t kBuf = kBlock + 0x1000;   // 0x1000 bytes
// Buffer tests place a pointer a few bytes below this address, so that a range begins in valid
// memory and ends past it.
constexpr uint32_t kOutside = 0x81800000;    // just past main memory

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_host(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Zero bytes are kept, so an expected value must include any terminator inside the range.
std::string guest_bytes(uint32_t address, uint32_t length) {
    std::string s;
    for (uint32_t i = 0; i < length; ++i) s += static_cast<char>(r8(address + i));
    return s;
}

// A directory that cannot be opened gives an empty set instead of an exception. Directory links
// are not followed.
std::set<std::string> listing(const std::string& dir) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& e : fs::recursive_directory_iterator(dir, error)) names.insert(e.path().string());
    return names;
}

// A guest-side session with one device.
struct Session {
    PPCContext& ctx;
    int32_t fd = -1;

    // Opening writes the path to kIn, so input prepared there earlier is lost. A refused open
    // leaves the negative error in fd for the test to read.
    Session(PPCContext& c, const char* path, uint32_t mode = 0) : ctx(c) {
        put_string(kIn, path);
        fd = open(ctx, kBlock, kIn, mode);
    }
    // Closing sends a guest request through kBlock, so a session must end inside the guest run,
    // and results still in kBlock must be read before that.
    ~Session() {
        if (fd >= 0) close(ctx, kBlock, static_cast<uint32_t>(fd));
    }
    // The path goes in at first_at: creating a file or directory expects it at offset 6, the other
    // commands at 0. A rename takes its second path at 64.
    int32_t ioctl_paths(uint32_t command, const char* first, const char* second = nullptr, uint32_t first_at = 0) {
        // Clearing the whole input keeps the tail of a longer earlier path from following a
        // shorter one.
        for (uint32_t i = 0; i < 0x100; ++i) w8(kIn + i, 0);
        put_string(kIn + first_at, first);
        if (second) put_string(kIn + 64, second);
        return guest::ios::ioctl(ctx, kBlock, static_cast<uint32_t>(fd), command, kIn, 0x100, kOut, 0x100);
    }
    // The input length is always 0x20 bytes, so at most eight words fit. Input beyond the given
    // words keeps what was there before.
    int32_t ioctl_words(uint32_t command, std::initializer_list<uint32_t> words, uint32_t out = kOut,
                        uint32_t out_length = 0x20) {
        uint32_t at = kIn;
        for (uint32_t w : words) {
            w32(at, w);
            at += 4;
        }
        return guest::ios::ioctl(ctx, kBlock, static_cast<uint32_t>(fd), command, kIn, 0x20, out, out_length);
    }
};

TEST(IosFs, CreateWriteReadAttributesListRenameDelete) {
    const std::string nand = wii_test::wii_guest().nand_dir;
    std::vector<std::pair<std::string, int32_t>> got;
    std::string read_back, attributes_path, b_bytes;
    uint32_t size = 0, position = 0, owner = 0, group = 0, permissions = 0, count = 0;
    wii_test::run([&](PPCContext& ctx, uint64_t) {
        Session s(ctx, "/dev/fs");
        // Each result is stored with its label, in order, and the whole list is compared after the
        // guest run, so a mismatch names its step.
        auto note = [&](const char* what, int32_t r) { got.emplace_back(what, r); };
        note("create directory", s.ioctl_paths(3, "/tmp/d", nullptr, 6));
        note("create it again", s.ioctl_paths(3, "/tmp/d", nullptr, 6));
        note("create a file in a missing directory", s.ioctl_paths(9, "/tmp/missing/f", nullptr, 6));
        note("create a file", s.ioctl_paths(9, "/tmp/d/a.bin", nullptr, 6));
        note("create the file again", s.ioctl_paths(9, "/tmp/d/a.bin", nullptr, 6));
        {
            Session f(ctx, "/tmp/d/a.bin", 3);
            // Recorded as 0 because the number of the descriptor itself is not something the test
            // fixes.
            note("open for writing", f.fd >= 0 ? 0 : f.fd);
            put_string(kBuf, "hello NAND");
            note("write", guest::ios::write(ctx, kBlock, f.fd, kBuf, 10));
            // Offset 6 of "hello NAND" is the N, so the read below asks for 16 bytes and gets the
            // 4 that are left.
            note("seek to 6", seek(ctx, kBlock, f.fd, 6, 0));
            // Wiping the buffer proves that the bytes checked afterwards came from the file and
            // not from the write's own source.
            for (uint32_t i = 0; i < 16; ++i) w8(kBuf + i, 0);
            note("read the rest", guest::ios::read(ctx, kBlock, f.fd, kBuf, 16));
            read_back = guest_bytes(kBuf, 4);
            // After the read the position stands at the end, so size and position are both 10.
            note("file statistics", guest::ios::ioctl(ctx, kBlock, f.fd, 11, 0, 0, kOut, 8));
            size = r32(kOut);
            position = r32(kOut + 4);
        }
        {
            Session f(ctx, "/tmp/d/a.bin", 1);
            // The call answers 0 and changes nothing. The buffer holds "NAND" by now, so a write
            // that went through would leave "NANDo NAND" and fail the check on b.bin's bytes.
            note("write to a file opened for reading", guest::ios::write(ctx, kBlock, f.fd, kBuf, 4));
        }
        note("attributes", s.ioctl_paths(6, "/tmp/d/a.bin"));
        owner = r32(kOut);
        group = r16(kOut + 4);
        attributes_path = guest_bytes(kOut + 6, 12);
        // The reply has the owner at 0, the group at 4 and a 64-byte path at 6, so the permissions
        // start at 70. They are three bytes, and the shift drops the fourth byte read with them.
        permissions = r32(kOut + 70) >> 8;
        note("attributes of a missing file", s.ioctl_paths(6, "/tmp/d/none"));
        note("create b", s.ioctl_paths(9, "/tmp/d/b.bin", nullptr, 6));
        note("rename over b", s.ioctl_paths(8, "/tmp/d/a.bin", "/tmp/d/b.bin"));
        // The doubled slash makes the text differ while the file stays the same; the rename must
        // succeed without losing the file.
        note("rename b onto itself", s.ioctl_paths(8, "/tmp/d/b.bin", "/tmp/d//b.bin"));
        // The rename over b.bin moved a.bin away, so its old name is no longer found.
        note("rename a missing file", s.ioctl_paths(8, "/tmp/d/a.bin", "/tmp/d/c.bin"));
        put_string(kIn, "/tmp/d");
        // With one input and one output vector, command 4 only counts the entries; the listing
        // test passes two of each to get names.
        note("count the directory", ioctlv(ctx, kBlock, s.fd, 4, kVecs, {{kIn, 64}}, {{kWord, 4}}));
        count = r32(kWord);
        // Read from the host before the next step, which deletes the directory together with the
        // file in it.
        b_bytes = read_host(nand + "/tmp/d/b.bin");
        note("delete the directory", s.ioctl_paths(7, "/tmp/d"));
        note("delete it again", s.ioctl_paths(7, "/tmp/d"));
        note("statistics", guest::ios::ioctl(ctx, kBlock, s.fd, 2, 0, 0, kOut, 0x1C));
        note("an unknown ioctl", s.ioctl_paths(0x77, "/"));
    });
    // -105 answers creating something that exists, -106 a path that is not found and -4 a command
    // that the device does not know.
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"create directory", 0},
        {"create it again", -105},
        {"create a file in a missing directory", -106},
        {"create a file", 0},
        {"create the file again", -105},
        {"open for writing", 0},
        {"write", 10},
        {"seek to 6", 6},
        {"read the rest", 4},
        {"file statistics", 0},
        {"write to a file opened for reading", 0},
        {"attributes", 0},
        {"attributes of a missing file", -106},
        {"create b", 0},
        {"rename over b", 0},
        {"rename b onto itself", 0},
        {"rename a missing file", -106},
        {"count the directory", 0},
        {"delete the directory", 0},
        {"delete it again", -106},
        {"statistics", 0},
        {"an unknown ioctl", -4},
    };
    EXPECT_EQ(got, expected);
    EXPECT_EQ(read_back, "NAND");
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(position, 10u);
    EXPECT_EQ(owner, 0x1000u);
    EXPECT_EQ(group, 1u);
    EXPECT_EQ(attributes_path, std::string("/tmp/d/a.bin"));
    EXPECT_EQ(permissions, 0x030301u);
    EXPECT_EQ(count, 1u);  // b.bin, now holding a's bytes
    EXPECT_EQ(b_bytes, "hello NAND");
    EXPECT_FALSE(fs::exists(nand + "/tmp/d"));
}

TEST(IosFs, DirectoryListingStopsAtTheMaximum) {
    const std::string nand = wii_test::wii_guest().nand_dir;
    fs::create_directories(nand + "/tmp/five");
    for (const char* name : {"a", "b", "c", "d", "e"}) std::ofstream(nand + "/tmp/five/" + name);
    int32_t result = 0, file_result = 0;
    uint32_t copied = 0;
    std::string names;
    wii_test::run([&](PPCContext& ctx, uint64_t) {
        Session s(ctx, "/dev/fs");
        put_string(kIn, "/tmp/five");
        // The second input vector carries the most names wanted: 2 of the 5 present.
        w32(kWord, 2);
        // The filler is not zero, so the terminators checked later must have been written by the
        // device.
        for (uint32_t i = 0; i < 16; ++i) w8(kBuf + i, 0xEE);
        result = ioctlv(ctx, kBlock, s.fd, 4, kVecs, {{kIn, 64}, {kWord, 4}}, {{kBuf, 0x100}, {kWord2, 4}});
        copied = r32(kWord2);
        // Two one-letter names with their terminators take four bytes. Which two come back is left
        // open, because the host lists a directory in no fixed order.
        names = guest_bytes(kBuf, 4);
        put_string(kIn, "/tmp/five/a");
        // Listing a file instead of a directory is an error of its own, -101, not the -106 of a
        // missing path.
        file_result = ioctlv(ctx, kBlock, s.fd, 4, kVecs, {{kIn, 64}}, {{kWord, 4}});
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(copied, 2u);
    EXPECT_EQ(names.size(), 4u);
    EXPECT_EQ(names[1], '\0');
    EXPECT_EQ(names[3], '\0');
    EXPECT_EQ(file_result, -101);
    fs::remove_all(nand + "/tmp/five");
}

// Guest paths that would reach out of the NAND directory are refused as not
// found, and nothing outside it changes.
TEST(IosFs, PathsOutOfTheNandAreRefused) {
    const wii_test::WiiGuest& g = wii_test::wii_guest();
    fs::create_directories(g.outside_dir);
    std::ofstream(g.outside_dir + "/secret") << "keep me";
    fs::create_directories(g.nand_dir + "/tmp");
    // The link lies inside the NAND but leads out of it, so a check for ".." in the path text
    // alone would let it through.
    fs::create_directory_symlink(g.outside_dir, g.nand_dir + "/tmp/link");
    std::ofstream(g.nand_dir + "/tmp/mine") << "mine";
    // Taken once the setup is done, so that a later difference can only come from the guest's
    // requests.
    const std::set<std::string> before = listing(g.outside_dir);

    struct Case {
        const char* what;
        uint32_t command;
        const char* first;
        const char* second;
        uint32_t first_at;
    };
    // In "/tmp/./../../outside/secret" the first ".." returns to the root and the second leaves
    // it. The last row names a file that exists, yet is refused for its missing slash.
    const Case cases[] = {
        {"delete ../outside", 7, "/../outside", nullptr, 0},
        {"delete through a dot", 7, "/tmp/./../../outside/secret", nullptr, 0},
        {"create a file beside the NAND", 9, "/../outside/new", nullptr, 6},
        {"create a directory beside the NAND", 3, "/../made", nullptr, 6},
        {"attributes of the parent", 6, "/..", nullptr, 0},
        {"rename onto a file outside", 8, "/tmp/mine", "/../outside/secret", 0},
        {"rename a file outside in", 8, "/../outside/secret", "/tmp/stolen", 0},
        {"delete through a link", 7, "/tmp/link/secret", nullptr, 0},
        {"create through a link", 9, "/tmp/link/new", nullptr, 6},
        {"rename onto a link's target", 8, "/tmp/mine", "/tmp/link/secret", 0},
        {"a path without its slash", 7, "tmp/mine", nullptr, 0},
    };
    std::vector<int32_t> results;
    int32_t open_outside = 0, open_link = 0, list_outside = 0;
    wii_test::run([&](PPCContext& ctx, uint64_t) {
        {
            Session s(ctx, "/dev/fs");
            for (const Case& c : cases) results.push_back(s.ioctl_paths(c.command, c.first, c.second, c.first_at));
            put_string(kIn, "/tmp/link");
            list_outside = ioctlv(ctx, kBlock, s.fd, 4, kVecs, {{kIn, 64}}, {{kWord, 4}});
        }
        {
            // The open itself must fail, so the session holds the error in place of a descriptor
            // and closes nothing.
            Session f(ctx, "/../outside/secret", 3);
            open_outside = f.fd;
        }
        {
            Session f(ctx, "/tmp/link/secret", 3);
            open_link = f.fd;
        }
    });
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(results[i], -106) << cases[i].what;
    EXPECT_EQ(list_outside, -106);
    EXPECT_EQ(open_outside, -106);
    EXPECT_EQ(open_link, -106);
    EXPECT_EQ(listing(g.outside_dir), before);
    EXPECT_EQ(read_host(g.outside_dir + "/secret"), "keep me");
    EXPECT_EQ(read_host(g.nand_dir + "/tmp/mine"), "mine");
    // "/../made" would end up next to the NAND directory, outside the listing compared above, so
    // it is looked for separately.
    EXPECT_FALSE(fs::exists(fs::path(g.nand_dir).parent_path() / "made"));
    // This removes the link and not its target, leaving the directory outside as it was.
    fs::remove(g.nand_dir + "/tmp/link");
    fs::remove(g.nand_dir + "/tmp/mine");
}

// Lengths, counts and pointers the guest gets wrong are answered with the
// device's error and never reach past guest memory.
TEST(IosDevices, BuffersOutsideGuestMemoryAreRefused) {
    struct Result {
        int32_t fs_ioctl, fs_vector_array, fs_vector, fs_count, di_ioctl, es_vector, file_read, open_path;
    } r{};
    wii_test::run([&](PPCContext& ctx, uint64_t) {
        {
            Session s(ctx, "/dev/fs");
            // The output begins 0x10 bytes before the end of memory and is 0x20 long, so only its
            // second half is out of range.
            r.fs_ioctl = guest::ios::ioctl(ctx, kBlock, s.fd, 2, 0, 0, kOutside - 0x10, 0x20);
            // Sent as raw words because here the array of vectors itself lies outside memory, not
            // a buffer that it names.
            r.fs_vector_array = call(ctx, kBlock, kIoctlv, s.fd, {4, 1, 1, physical(kOutside)});
            put_string(kIn, "/tmp");
            r.fs_vector = ioctlv(ctx, kBlock, s.fd, 4, kVecs, {{kIn, 64}}, {{kOutside - 2, 4}});
            // The two counts add up to 0x20000000 vectors. At 8 bytes each that is exactly 2^32,
            // so a size worked out in 32 bits would wrap to 0 and seem to fit.
            r.fs_count = call(ctx, kBlock, kIoctlv, s.fd, {4, 0x10000000, 0x10000000, physical(kVecs)});
        }
        {
            Session s(ctx, "/dev/di");
            r.di_ioctl = s.ioctl_words(0x12, {0x12000000}, kOutside - 4, 0x20);
        }
        {
            Session s(ctx, "/dev/es");
            r.es_vector = ioctlv(ctx, kBlock, s.fd, 0x0D, kVecs, {}, {{kOutside - 4, 8}});
        }
        {
            std::ofstream(wii_test::wii_guest().nand_dir + "/tmp/file") << "bytes";
            Session f(ctx, "/tmp/file", 1);
            // The file holds five bytes but only two fit before the end of memory; the read is
            // refused as a whole.
            r.file_read = guest::ios::read(ctx, kBlock, f.fd, kOutside - 2, 5);
        }
        w8(kOutside - 1, 'x');  // the path's last byte in memory, without its end
        // Reading on for the terminator would run off the end of memory, so the open fails with
        // -4.
        r.open_path = call(ctx, kBlock, kOpen, 0, {physical(kOutside - 1), 0});
    });
    EXPECT_EQ(r.fs_ioctl, -101);
    EXPECT_EQ(r.fs_vector_array, -101);
    EXPECT_EQ(r.fs_vector, -101);
    EXPECT_EQ(r.fs_count, -101);
    EXPECT_EQ(r.di_ioctl, 2);
    EXPECT_EQ(r.es_vector, -1017);
    EXPECT_EQ(r.file_read, -101);
    EXPECT_EQ(r.open_path, -4);
}

TEST(IosDi, Commands) {
    const wii_test::WiiGuest& g = wii_test::wii_guest();
    std::vector<uint8_t> disc(0x40);
    // The host reads the same 0x40 bytes directly, as the reference for the guest's read below.
    disc_read(0x480, disc.data(), disc.size());
    struct Result {
        int32_t inquiry, disc_id, read, outside, error1, error2, header, report_key, error3, unknown, partition;
        uint32_t inquiry_words[3], error_values[3], partition_result;
        std::string id, read_bytes, header_bytes, tmd;
    } r{};
    wii_test::run([&](PPCContext& ctx, uint64_t) {
        Session s(ctx, "/dev/di");
        // Filler in the output shows whether the device clears the words after its answer; the
        // third word must come back as 0.
        for (uint32_t i = 0; i < 0x20; ++i) w8(kOut + i, 0xEE);
        r.inquiry = s.ioctl_words(0x12, {0x12000000});
        for (int i = 0; i < 3; ++i) r.inquiry_words[i] = r32(kOut + 4 * i);
        r.disc_id = s.ioctl_words(0x70, {0x70000000});
        r.id = guest_bytes(kOut, 32);
        // The words are the command in the top byte, the length in bytes and the offset in 4-byte
        // units, so byte 0x480 is passed as 0x120.
        r.read = s.ioctl_words(0x71, {0x71000000, 0x40, 0x480 / 4}, kBuf, 0x40);
        r.read_bytes = guest_bytes(kBuf, 0x40);
        // Offset 0x14000 in 4-byte units is byte 0x50000, which this command refuses. The order
        // matters from here on, since the next request asks for the error this one leaves.
        r.outside = s.ioctl_words(0x8D, {0x8D000000, 0x20, 0x14000});
        r.error1 = s.ioctl_words(0xE0, {0xE0000000});
        r.error_values[0] = r32(kOut);
        // Asking for the error also clears it, so the second answer is 0.
        r.error2 = s.ioctl_words(0xE0, {0xE0000000});
        r.error_values[1] = r32(kOut);
        // The same command that was refused above works at offset 0 and returns the start of the
        // disc header.
        r.header = s.ioctl_words(0x8D, {0x8D000000, 0x20, 0}, kBuf, 0x20);
        r.header_bytes = guest_bytes(kBuf, 0x20);
        r.report_key = s.ioctl_words(0xA4, {0xA4000000});
        // The refused key request leaves a different code, 0x53100, from the 0x52100 of the
        // refused read.
        r.error3 = s.ioctl_words(0xE0, {0xE0000000});
        r.error_values[2] = r32(kOut);
        r.unknown = s.ioctl_words(0x99, {0x99000000});
        // A nonzero value beforehand proves that the 0 found afterwards was written by the
        // request.
        w32(kWord2, 0xEEEEEEEE);
        r.partition = ioctlv(ctx, kBlock, s.fd, 0x8B, kVecs, {{kIn, 0x20}}, {{kBuf, 0x1000}, {kWord2, 4}});
        r.tmd = guest_bytes(kBuf, wii_test::kTmdSize);
        r.partition_result = r32(kWord2);
    });
    // This device answers 1 for success and 2 for failure, unlike the file system's 0 and negative
    // codes.
    EXPECT_EQ(r.inquiry, 1);
    EXPECT_EQ(r.inquiry_words[0], 2u);
    EXPECT_EQ(r.inquiry_words[1], 0x20060526u);
    EXPECT_EQ(r.inquiry_words[2], 0u);  // the rest of the output cleared
    EXPECT_EQ(r.disc_id, 1);
    EXPECT_EQ(r.id, std::string(disc_boot().begin(), disc_boot().begin() + 32));
    EXPECT_EQ(r.read, 1);
    EXPECT_EQ(r.read_bytes, std::string(disc.begin(), disc.end()));
    EXPECT_EQ(r.outside, 2);
    EXPECT_EQ(r.error1, 1);
    EXPECT_EQ(r.error_values[0], 0x52100u);
    EXPECT_EQ(r.error2, 1);
    EXPECT_EQ(r.error_values[1], 0u);
    EXPECT_EQ(r.header, 1);
    EXPECT_EQ(r.header_bytes, std::string(disc_boot().begin(), disc_boot().begin() + 32));
    EXPECT_EQ(r.report_key, 2);
    EXPECT_EQ(r.error_values[2], 0x53100u);
    EXPECT_EQ(r.unknown, 2);
    EXPECT_EQ(r.partition, 1);
    EXPECT_EQ(r.tmd, std::string(g.tmd.begin(), g.tmd.end()));
    EXPECT_EQ(r.partition_result, 0u);
}

TEST(IosEs, TitleServices) {
    const wii_test::WiiGuest& g = wii_test::wii_guest();
    struct Result {
        int32_t title, data_dir, tmd_size, view, unknown;
        uint64_t title_id;
        uint32_t size, view_head;
        std::string dir, view_bytes;
    } r{};
    wii_test::run([&](PPCContext& ctx, uint64_t) {
        Session s(ctx, "/dev/es");
        r.title = ioctlv(ctx, kBlock, s.fd, 0x20, kVecs, {}, {{kOut, 8}});
        r.title_id = r64(kOut);
        // The path is built from the id passed in, each 32-bit half written as eight hex digits,
        // and not from the running title.
        w64(kIn, 0x00010000'12345678ull);
        r.data_dir = ioctlv(ctx, kBlock, s.fd, 0x1D, kVecs, {{kIn, 8}}, {{kOut, 0x40}});
        // The path has 29 characters, so 30 bytes take in its terminator.
        r.dir = guest_bytes(kOut, 30);
        r.tmd_size = ioctlv(ctx, kBlock, s.fd, 0x34, kVecs, {}, {{kOut, 4}});
        r.size = r32(kOut);
        // The view is 216 bytes: a word that must be 0, then 212 bytes copied from the ticket at
        // 0x1D0.
        r.view = ioctlv(ctx, kBlock, s.fd, 0x13, kVecs, {}, {{kBuf, 216}});
        r.view_head = r32(kBuf);
        r.view_bytes = guest_bytes(kBuf + 4, 212);
        r.unknown = ioctlv(ctx, kBlock, s.fd, 0x55, kVecs, {}, {{kOut, 4}});
    });
    EXPECT_EQ(r.title, 0);
    EXPECT_EQ(r.title_id, wii_test::kTitle);
    EXPECT_EQ(r.data_dir, 0);
    EXPECT_EQ(r.dir, std::string("/title/00010000/12345678/data\0", 30));
    EXPECT_EQ(r.tmd_size, 0);
    EXPECT_EQ(r.size, wii_test::kTmdSize);
    EXPECT_EQ(r.view, 0);
    EXPECT_EQ(r.view_head, 0u);
    EXPECT_EQ(r.view_bytes, std::string(g.ticket.begin() + 0x1D0, g.ticket.begin() + 0x1D0 + 212));
    // An unknown command gets -1017, the same answer as a vector that runs out of guest memory.
    EXPECT_EQ(r.unknown, -1017);
}

// Held requests: the state manager's event hook until an immediate 0x3002,
// the second USB device-change query until the bus shuts down.
TEST(IosDevices, HeldRequestsAreAnsweredLater) {
    struct Result {
        uint32_t hook_command_while_held, hook_command_after, usb_command_while_held, usb_first_out;
        int32_t immediate_without_hook, hook_result, usb_first, usb_version, usb_shutdown, usb_held_result;
        uint32_t zeroed_out;
        bool hook_replied_first, usb_replied_first;
    } r{};
    wii_test::run([&](PPCContext& ctx, uint64_t) {
        Session immediate(ctx, "/dev/stm/immediate");
        w32(kOut, 0xEEEEEEEE);
        // With no event hook waiting, the request still succeeds and clears its output word.
        r.immediate_without_hook = guest::ios::ioctl(ctx, kBlock, immediate.fd, 0x3002, 0, 0, kOut, 4);
        r.zeroed_out = r32(kOut);
        {
            Session hook(ctx, "/dev/stm/eventhook");
            // Written and sent by hand because the ioctl helper waits for its reply, and this one
            // comes only after the request sent below.
            write_request(kBlock2, kIoctl, hook.fd, {0x1000, 0, 0, 0, 0});
            send(kBlock2);
            // The command word still reads kIoctl while the request is held; a reply changes it to
            // 8.
            r.hook_command_while_held = r32(kBlock2);
            write_request(kBlock, kIoctl, immediate.fd, {0x3002, 0, 0, 0, 0});
            send(kBlock);
            // Each wait takes one reply and names its block. The left side runs first, so this is
            // true only if the held hook is answered before the request that released it.
            r.hook_replied_first = wait_reply(ctx) == physical(kBlock2) && wait_reply(ctx) == physical(kBlock);
            r.hook_command_after = r32(kBlock2);
            r.hook_result = static_cast<int32_t>(r32(kBlock2 + 4));
        }
        Session usb(ctx, "/dev/usb/hid");
        // The first device-change query is answered at once; the same query sent again below is
        // the one that is held.
        r.usb_first = guest::ios::ioctl(ctx, kBlock, usb.fd, 0, 0, 0, kOut, 0x600);
        r.usb_first_out = r32(kOut);
        r.usb_version = guest::ios::ioctl(ctx, kBlock, usb.fd, 6, 0, 0, 0, 0);
        // kBlock2 must be left alone until the reply, so the shutdown request goes out through
        // kBlock.
        write_request(kBlock2, kIoctl, usb.fd, {0, 0, 0, physical(kOut), 0x600});
        send(kBlock2);
        r.usb_command_while_held = r32(kBlock2);
        // Command 8 shuts the bus down. The held query is answered first, with -1, and then the
        // shutdown itself with 0.
        write_request(kBlock, kIoctl, usb.fd, {8, 0, 0, 0, 0});
        send(kBlock);
        r.usb_replied_first = wait_reply(ctx) == physical(kBlock2) && wait_reply(ctx) == physical(kBlock);
        // Both results are read from the word after the command, once both replies have been
        // taken.
        r.usb_shutdown = static_cast<int32_t>(r32(kBlock + 4));
        r.usb_held_result = static_cast<int32_t>(r32(kBlock2 + 4));
    });
    EXPECT_EQ(r.immediate_without_hook, 0);
    EXPECT_EQ(r.zeroed_out, 0u);
    EXPECT_EQ(r.hook_command_while_held, static_cast<uint32_t>(kIoctl));
    EXPECT_TRUE(r.hook_replied_first);
    EXPECT_EQ(r.hook_command_after, 8u);
    EXPECT_EQ(r.hook_result, 0);
    EXPECT_EQ(r.usb_first, 0);
    EXPECT_EQ(r.usb_first_out, 0xFFFFFFFFu);
    EXPECT_EQ(r.usb_version, 0x40001);
    EXPECT_EQ(r.usb_command_while_held, static_cast<uint32_t>(kIoctl));
    EXPECT_TRUE(r.usb_replied_first);
    EXPECT_EQ(r.usb_shutdown, 0);
    EXPECT_EQ(r.usb_held_result, -1);
}

}  // namespace
