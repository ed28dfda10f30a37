// The copies of the memory card kept beside it at each start.
#include "hw/card_backup.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "sample/disc/disc_builder.h"

namespace {

namespace fs = std::filesystem;

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "(none)";
    return {std::istreambuf_iterator<char>(in), {}};
}

// Each start backs up the card as it is then; the copies after it are listed
// newest first.
TEST(CardBackup, CopiesRotateOnlyWhenTheCardChanged) {
    ScratchDir dir;
    const std::string card = dir.path() + "/MemoryCardA.USA.raw";
    const struct {
        const char* card;  // nullptr: no card file
        const char* copies[3];
        bool logged;
    } starts[] = {
        {nullptr, {"(none)", "(none)", "(none)"}, false},
        {"first", {"first", "(none)", "(none)"}, true},
        {"first", {"first", "(none)", "(none)"}, false},  // unchanged: nothing moves
        {"second", {"second", "first", "(none)"}, true},
        {"third", {"third", "second", "first"}, true},
        {"fourth", {"fourth", "third", "second"}, true},  // the oldest is dropped
        {"fourth", {"fourth", "third", "second"}, false},
    };
    for (const auto& start : starts) {
        if (start.card) write_text(card, start.card);
        testing::internal::CaptureStderr();
        card_backup(card);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log, start.logged ? "card: backed up " + card + " as " + card +
                                          ".1 (older copies up to .3)\n"
                                    : "")
            << (start.card ? start.card : "no card");
        for (int n = 1; n <= 3; ++n)
            EXPECT_EQ(read_text(card + "." + std::to_string(n)), start.copies[n - 1]) << n;
        EXPECT_EQ(read_text(card), start.card ? start.card : "(none)") << "the card is only read";
        EXPECT_FALSE(fs::exists(card + ".4"));
        EXPECT_FALSE(fs::exists(card + ".1.new"));
    }
}

// A card held by another running copy may be in the middle of a save.
TEST(CardBackup, CardInUseElsewhereOrNoFileIsLeftAlone) {
    ScratchDir dir;
    const std::string card = dir.path() + "/card.raw";
    write_text(card, "saves");
    const int holder = open(card.c_str(), O_RDWR);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    card_backup(card);
    close(holder);
    EXPECT_FALSE(fs::exists(card + ".1"));

    const std::string folder = dir.path() + "/folder.raw";
    fs::create_directory(folder);
    testing::internal::CaptureStderr();
    card_backup(folder);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a folder is no card: the attach says so";
    EXPECT_FALSE(fs::exists(folder + ".1"));
}

}  // namespace
