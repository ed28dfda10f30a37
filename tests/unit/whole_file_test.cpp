// Reading whole files: one behaviour for every caller.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/whole_file.h"

namespace {

namespace fs = std::filesystem;

TEST(WholeFile, ReadsEveryByteOrNothing) {
    // The process id keeps test processes that run at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("whole_file_test_" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The explicit length keeps the zero byte, at which a plain C string would end.
    std::ofstream(dir / "three", std::ios::binary) << std::string("a\0b", 3);
    std::ofstream(dir / "empty", std::ios::binary).close();

    const auto three = read_whole_file((dir / "three").string());
    ASSERT_TRUE(three.has_value());
    EXPECT_EQ(*three, (std::vector<uint8_t>{'a', 0, 'b'}));
    const auto empty = read_whole_file((dir / "empty").string());
    ASSERT_TRUE(empty.has_value()) << "an empty file is read, as nothing";
    EXPECT_TRUE(empty->empty());
    EXPECT_FALSE(read_whole_file((dir / "missing").string()).has_value());
    // Opening a directory for reading can succeed on Linux, so a successful open alone does not
    // prove there is a file to read.
    EXPECT_FALSE(read_whole_file(dir.string()).has_value()) << "a directory";
    fs::remove_all(dir);
}

}  // namespace
