// The memory card: the image a first run formats, the card file checks, the
// chip's command protocol, busy times and interrupt, and the backing file
// (written through on every operation, locked against a second copy, intact
// after a kill in the middle of a save). Busy timing is checked against the
// steady clock without sleeps: the test checks right after starting an
// operation and then spins past the time the card reports.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "hw/memory_card.h"
#include "sample/disc/disc_builder.h"
#include "tests/support/driven_clock.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

constexpr uint32_t kCardSize = 0x200000;
// The bits of the status byte that the tests look at. An idle card without errors reads 0x41,
// which is kReady with bit 0x40.
constexpr uint8_t kReady = 0x01, kProgramError = 0x08, kEraseError = 0x10, kBusy = 0x80;

Bytes file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// One chip-select transaction; returns the bytes shifted back.
Bytes transact(MemCard& card, const Bytes& out) {
    // The chip acts on a program or erase when it is deselected, so the closing select(false) is
    // what starts the operation. The result has one byte for each byte sent, the command included.
    card.select(true);
    Bytes in;
    for (uint8_t b : out) in.push_back(card.byte(b));
    card.select(false);
    return in;
}

// A command followed by the four address bytes the card library sends.
Bytes command(uint8_t cmd, uint32_t address) {
    // The address is split into bits 17 to 23, 9 to 16, 7 to 8 and 0 to 6. For example, a sector
    // erase at 0x10080 is sent as F1 00 80 01 00.
    return {cmd, uint8_t((address >> 17) & 0x7F), uint8_t((address >> 9) & 0xFF), uint8_t((address >> 7) & 3),
            uint8_t(address & 0x7F)};
}

Bytes program(uint32_t address, const Bytes& data) {
    Bytes out = command(0xF2, address);
    out.resize(out.size() + data.size());
    std::copy(data.begin(), data.end(), out.end() - data.size());
    return out;
}

// The data follows five command and address bytes and four dummy bytes, so the first byte read
// comes back at index 9. The zeros appended here only clock the answer out.
Bytes read_card(MemCard& card, uint32_t address, uint32_t length) {
    Bytes out = command(0x52, address);
    out.resize(out.size() + 4 + length);
    const Bytes in = transact(card, out);
    return Bytes(in.begin() + 9, in.end());
}

// The answer to 0x83 arrives with the second byte; the first is shifted back while the command
// itself goes in.
uint8_t status(MemCard& card) { return transact(card, {0x83, 0})[1]; }

// Lets the operation in progress finish.
void wait_ready(MemCard& card) {
    // Spins on the status until the device clock passes the end of the operation. It therefore
    // needs a clock that runs by itself; tests with a DrivenDeviceClock use advance_to.
    while (status(card) & kBusy) {
    }
}

// The factor 7 is odd, so a run repeats only after 256 bytes and neighbouring bytes always differ.
// A read that is off by one, or data in the wrong place, cannot match by chance.
Bytes pattern(size_t n, uint8_t seed) {
    Bytes v(n);
    for (size_t i = 0; i < n; i++) v[i] = uint8_t(i * 7 + seed);
    return v;
}

uint16_t be16(const Bytes& image, uint32_t at) { return uint16_t(image[at] << 8 | image[at + 1]); }

// The checksum pair of the card format, written out from its definition.
Bytes checksum(const Bytes& image, uint32_t begin, uint32_t end) {
    // Two sums over big-endian 16-bit words, one of the words and one of their complements, each
    // kept to 16 bits. Both begin and end must be even offsets.
    uint32_t sum = 0, inverse = 0;
    for (uint32_t i = begin; i < end; i += 2) {
        sum += be16(image, i);
        inverse += uint16_t(~be16(image, i));
    }
    sum &= 0xFFFF;
    inverse &= 0xFFFF;
    // The format stores 0 in place of 0xFFFF, after the cut to 16 bits. In an empty directory 4093
    // words of 0xFFFF sum to 0xF003, while the complements add up to 0xFFFF, from the zero counter
    // alone, and become 0.
    if (sum == 0xFFFF) sum = 0;
    if (inverse == 0xFFFF) inverse = 0;
    return {uint8_t(sum >> 8), uint8_t(sum), uint8_t(inverse >> 8), uint8_t(inverse)};
}

Bytes slice(const Bytes& image, uint32_t at, uint32_t length) {
    return Bytes(image.begin() + at, image.begin() + at + length);
}

// The path is built from dir, so dir must stay declared first. The saves folder does not exist
// yet: creating a card makes it, while tests that place a file themselves create it beforehand.
struct CardDir {
    ScratchDir dir;
    std::string path = dir.path() + "/saves/slot_a.raw";
};

// Builds the whole expected image and compares all two megabytes, so a stray byte anywhere fails.
// The card is closed before the file is read.
TEST(MemoryCard, FirstRunFormatsAnEmptyTwoMegabyteCard) {
    for (bool japanese : {false, true}) {
        SCOPED_TRACE(japanese ? "japanese" : "other");
        CardDir dir;
        const int64_t before = time(nullptr);
        { MemCard card(dir.path, japanese); }
        const int64_t after = time(nullptr);
        const Bytes image = file_bytes(dir.path);
        ASSERT_EQ(image.size(), kCardSize);
        EXPECT_FALSE(fs::exists(dir.path + ".new"));

        uint64_t format_time = 0;
        for (int i = 0; i < 8; i++) format_time = format_time << 8 | image[0x0C + i];
        // The format time counts ticks of 40.5 MHz since the start of 2000, which is 946684800
        // seconds after the Unix epoch. The clock is read before and after the creation because
        // the exact moment is not known.
        EXPECT_GE(format_time, uint64_t(before - 946684800) * 40500000);
        EXPECT_LE(format_time, uint64_t(after - 946684800) * 40500000);

        // Everything but the serial and the format time is fixed.
        Bytes expected(kCardSize, 0xFF);
        // The 12 bytes of serial and 8 bytes of format time differ from run to run, so they are
        // taken over from the image before the header checksum is computed over them.
        std::copy_n(image.begin(), 0x14, expected.begin());
        std::fill_n(expected.begin() + 0x14, 0x0E, 0);
        expected[0x22] = 0x00, expected[0x23] = 0x10;  // 16 Mbit
        expected[0x24] = 0x00, expected[0x25] = japanese;
        // The sum covers the header up to 0x1FC and is stored directly behind that range. It must
        // come after the other header fields are filled in.
        const Bytes header_sum = checksum(expected, 0, 0x1FC);
        std::copy(header_sum.begin(), header_sum.end(), expected.begin() + 0x1FC);
        // The directory is kept twice, and both copies must be the same on a new card, including
        // the counter of zero just before the checksum.
        for (uint32_t directory : {0x2000u, 0x4000u}) {
            expected[directory + 0x1FFA] = expected[directory + 0x1FFB] = 0;
            // 4093 words of 0xFFFF and the zero counter; the inverse sum comes
            // out as 0xFFFF and is stored as 0.
            const Bytes sum = {0xF0, 0x03, 0x00, 0x00};
            ASSERT_EQ(checksum(expected, directory, directory + 0x1FFC), sum);
            std::copy(sum.begin(), sum.end(), expected.begin() + directory + 0x1FFC);
        }
        for (uint32_t map : {0x6000u, 0x8000u}) {
            // The block map starts with its own checksum, so the sum covers what follows from
            // offset 4. The card has 256 blocks of 8 KiB and five are taken by the header, two
            // directories and two maps, which leaves 251 free; 4 is the last block in use. The
            // words add up to 251 + 4 = 0x00FF.
            std::fill_n(expected.begin() + map, 0x2000, 0);
            const Bytes fields = {0x00, 0xFF, 0xEF, 0x03, 0x00, 0x00, 0x00, 251, 0x00, 4};
            std::copy(fields.begin(), fields.end(), expected.begin() + map);
            ASSERT_EQ(checksum(expected, map + 4, map + 0x2000), slice(expected, map, 4));
        }
        EXPECT_EQ(image, expected);
    }
}

TEST(MemoryCard, EachNewCardHasItsOwnSerial) {
    CardDir one, two;
    { MemCard a(one.path, false), b(two.path, false); }
    // Only the first 12 bytes are compared. The format time that follows could differ by itself
    // and would hide two equal serials.
    EXPECT_NE(slice(file_bytes(one.path), 0, 12), slice(file_bytes(two.path), 0, 12));
}

TEST(MemoryCard, CreationReplacesALeftoverTemporaryFile) {
    CardDir dir;
    fs::create_directories(fs::path(dir.path).parent_path());
    // The leftover is longer than a card and filled with 0xAB, so a creation that reused it
    // without truncating would show in the size, and one that left parts unwritten would show in
    // the bytes.
    write_file(dir.path + ".new", Bytes(kCardSize + 100, 0xAB));
    { MemCard card(dir.path, false); }
    EXPECT_FALSE(fs::exists(dir.path + ".new"));
    const Bytes image = file_bytes(dir.path);
    ASSERT_EQ(image.size(), kCardSize);
    EXPECT_EQ(slice(image, 0x6006, 4), (Bytes{0, 251, 0, 4}));
    EXPECT_EQ(image[kCardSize - 1], 0xFF);
}

TEST(MemoryCard, AnExistingCardIsUsedAsItIs) {
    // The smallest and the largest size tested as valid. The content is no formatted card, which
    // shows that the size alone decides and that nothing is formatted over.
    for (uint32_t size : {0x80000u, 0x1000000u}) {
        SCOPED_TRACE(size);
        CardDir dir;
        fs::create_directories(fs::path(dir.path).parent_path());
        const Bytes saved = pattern(size, 3);
        write_file(dir.path, saved);
        {
            MemCard card(dir.path, false);
            EXPECT_EQ(card.size(), size);
            // The identifier gives the size in megabits: 0x80000 >> 17 is 4 and 0x1000000 >> 17 is
            // 128.
            EXPECT_EQ(transact(card, {0x00, 0, 0, 0, 0, 0, 0}), (Bytes{0xFF, 0, 0, 0, 0, uint8_t(size >> 17), 0}));
            // A read that passes the end continues at address 0: two bytes from the end of the
            // card, then the first two.
            EXPECT_EQ(read_card(card, size - 2, 4), (Bytes{saved[size - 2], saved[size - 1], saved[0], saved[1]}));
        }
        EXPECT_EQ(file_bytes(dir.path), saved);
    }
}

TEST(MemoryCard, AFileOfAnotherSizeIsRefusedAndLeftAlone) {
    // Empty, half the smallest size, a size that is not a power of two, and twice the largest. The
    // empty file counts as a wrong size and not as a missing card, so it is not formatted either.
    for (uint32_t size : {0u, 0x40000u, 0x300000u, 0x2000000u}) {
        SCOPED_TRACE(size);
        CardDir dir;
        fs::create_directories(fs::path(dir.path).parent_path());
        const Bytes saved = pattern(size, 9);
        write_file(dir.path, saved);
        try {
            MemCard card(dir.path, false);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      dir.path + ": not a raw GameCube memory card (" + std::to_string(size) + " bytes)");
        }
        EXPECT_EQ(file_bytes(dir.path), saved);
        EXPECT_FALSE(fs::exists(dir.path + ".new"));
    }
}

TEST(MemoryCard, ASecondOpenOfTheSameCardIsRefused) {
    CardDir dir;
    auto first = std::make_unique<MemCard>(dir.path, false);
    try {
        MemCard second(dir.path, false);
        ADD_FAILURE() << "opened twice";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "the memory card " + dir.path + " is in use by another running copy of the game");
    }
    // The lock belongs to the open card, so destroying the object must release it. The test holds
    // both cards in one process, and the second is refused there as well.
    first.reset();
    EXPECT_NO_THROW(MemCard again(dir.path, false));
}

// Two copies of the program starting together on a card that does not exist
// yet: exactly one gets the card, and the other says why it has none.
TEST(MemoryCard, TwoCopiesCreatingTheCardTogetherLeaveItToOne) {
    // The outcome depends on how the two threads interleave, so one round could pass by luck. The
    // folder is made beforehand so that they compete for the card file itself.
    for (int round = 0; round < 40; round++) {
        CardDir dir;
        fs::create_directories(fs::path(dir.path).parent_path());
        std::atomic<int> ready{0};
        std::string errors[2];
        std::unique_ptr<MemCard> cards[2];
        auto start = [&](int i) {
            ready++;
            // Each thread waits for the other, so both constructors begin as close together as
            // possible.
            while (ready.load() < 2) {
            }
            try {
                // Each thread writes only its own slot of cards and errors, and the main thread
                // reads them after both joins, so no lock is needed.
                cards[i] = std::make_unique<MemCard>(dir.path, false);
            } catch (const std::exception& e) {
                errors[i] = e.what();
            }
        };
        std::thread a(start, 0), b(start, 1);
        a.join();
        b.join();
        // Also fails if neither thread got the card, which would happen if each gave way to the
        // other.
        ASSERT_EQ(!!cards[0] + !!cards[1], 1) << "round " << round << ": " << errors[0] << " / " << errors[1];
        EXPECT_EQ(errors[cards[0] ? 1 : 0],
                  "the memory card " + dir.path + " is in use by another running copy of the game");
        EXPECT_EQ(file_bytes(dir.path).size(), kCardSize);
        EXPECT_FALSE(fs::exists(dir.path + ".new"));
    }
}

TEST(MemoryCard, AFolderInThePlaceOfTheCardGetsAPlainMessage) {
    CardDir dir;
    fs::create_directories(dir.path);
    try {
        MemCard card(dir.path, false);
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), dir.path + " is a folder, not a memory card file");
    }
}

TEST(MemoryCard, FoldersMadeForANewCardAreNamed) {
    ScratchDir dir;
    const std::string path = dir.path() + "/a/b/card.raw";
    testing::internal::CaptureStderr();
    { MemCard card(path, false); }
    // One line for each folder that was missing, the outer one first.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "card: created the folder " + dir.path() + "/a\ncard: created the folder " + dir.path() + "/a/b\n");
    EXPECT_EQ(file_bytes(path).size(), kCardSize);
}

TEST(MemoryCard, ReadAnswersAfterFourDummyBytes) {
    CardDir dir;
    fs::create_directories(fs::path(dir.path).parent_path());
    const Bytes saved = pattern(0x80000, 3);  // no byte next to the one read is 0xFF
    write_file(dir.path, saved);
    MemCard card(dir.path, false);
    // The dummy bytes are nonzero to show that their values do not matter. Nine bytes of 0xFF come
    // back first, for the command, the address and the dummies, and the data starts straight after
    // them.
    const Bytes in = transact(card, {0x52, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0, 0, 0});
    EXPECT_EQ(in, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, saved[0], saved[1], saved[2]}));
}

TEST(MemoryCard, ChipIdentifierAlternates) {
    CardDir dir;
    MemCard card(dir.path, false);
    // The two identifier bytes repeat for as long as the host keeps reading, instead of ending in
    // 0xFF.
    EXPECT_EQ(transact(card, {0x85, 0, 0, 0, 0}), (Bytes{0xFF, 0xC2, 0x22, 0xC2, 0x22}));
}

// Every operation changes the card's content as the chip does, and the file
// holds the same bytes as soon as the chip is deselected.
TEST(MemoryCard, ProgramAndEraseAreWrittenThroughToTheFile) {
    CardDir dir;
    MemCard card(dir.path, false);
    Bytes model = file_bytes(dir.path);
    const Bytes data = pattern(130, 1);
    // A step sends its bytes to the card and then applies to the model what the chip is expected
    // to do, so model and card stay comparable.
    struct Step {
        const char* name;
        Bytes out;
        std::function<void()> effect;
    };
    // The order matters, as each step works on what the ones before it left. A program of 32 bytes
    // at 0x2070 has 16 bytes until its 128-byte page ends, so the rest goes to 0x2000. A program
    // without data, or an erase with an incomplete address, changes nothing.
    const Step steps[] = {
        {"page program keeps the first 128 of 130 bytes", program(0x10000, data),
         [&] { std::copy_n(data.begin(), 128, model.begin() + 0x10000); }},
        {"page program wraps inside its page", program(0x2070, pattern(32, 50)),
         [&] {
             const Bytes p = pattern(32, 50);
             std::copy_n(p.begin(), 16, model.begin() + 0x2070);
             std::copy_n(p.begin() + 16, 16, model.begin() + 0x2000);
         }},
        {"program without data", command(0xF2, 0x10000), [] {}},
        {"sector erase of an address inside the sector", command(0xF1, 0x10080),
         [&] { std::fill_n(model.begin() + 0x10000, 0x2000, 0xFF); }},
        {"page program into the erased sector", program(0x11F80, pattern(128, 7)),
         [&] { std::copy_n(pattern(128, 7).begin(), 128, model.begin() + 0x11F80); }},
        {"sector erase with two bytes", {0xF1, 0x00}, [] {}},
        {"card erase", {0xF4, 0, 0}, [&] { std::fill(model.begin(), model.end(), 0xFF); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        transact(card, step.out);
        step.effect();
        // Checked before wait_ready, while the chip may still report busy: the content changes at
        // once, in the file and in what the card reads back, and only the status lags behind.
        EXPECT_TRUE(file_bytes(dir.path) == model);
        EXPECT_TRUE(read_card(card, 0, kCardSize) == model);
        wait_ready(card);
        // Neither the ignored commands nor the card erase may leave an error bit behind.
        EXPECT_EQ(status(card), 0x41);
    }
}

TEST(MemoryCard, StatusShowsBusyWhileASectorErases) {
    CardDir dir;
    MemCard card(dir.path, false);
    DrivenDeviceClock clock;
    EXPECT_EQ(status(card), 0x41);
    // The driven clock stands still until advance_to, so the end of the erase can be compared
    // exactly with this start.
    const int64_t start = device_now();
    transact(card, command(0xF1, 0x4000));
    const int64_t end = card.next_event();
    EXPECT_EQ(end, start + 500'000);
    // One unit before the end the card is still busy, and at the end it is ready, which pins down
    // the boundary.
    advance_to(end - 1);
    EXPECT_EQ(status(card), 0x40 | kBusy);
    advance_to(end);
    EXPECT_EQ(status(card), 0x40 | kReady);
    // An idle card still gives a next event, but one so far off that a caller waiting for it is
    // not woken needlessly.
    EXPECT_GE(card.next_event(), device_now() + 50'000'000) << "idle";
}

TEST(MemoryCard, InterruptRisesWhenEnabledAndStaysUntilStatusIsCleared) {
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "not enabled");
        CardDir dir;
        MemCard card(dir.path, false);
        DrivenDeviceClock clock;
        // Command 0x81 switches the interrupt on or off. It comes before the program so that the
        // end of that operation already finds the setting in place.
        transact(card, {0x81, uint8_t(enabled)});
        transact(card, program(0, {1, 2, 3}));
        const int64_t end = card.next_event();
        advance_to(end - 1);
        EXPECT_FALSE(card.interrupt()) << "while programming";
        advance_to(end);
        EXPECT_EQ(card.interrupt(), enabled);
        // Asking for the interrupt must not acknowledge it; only clearing the status with 0x89
        // takes it down.
        EXPECT_EQ(card.interrupt(), enabled) << "held";
        transact(card, {0x89});
        EXPECT_FALSE(card.interrupt());
    }
}

TEST(MemoryCard, FlashIdFollowsSerialAndFormatTime) {
    CardDir dir;
    MemCard card(dir.path, false);
    const Bytes image = file_bytes(dir.path);
    // The generator starts from the 64-bit format time, read big-endian from 0x0C.
    uint64_t x = 0;
    for (int i = 0; i < 8; i++) x = x << 8 | image[0x0C + i];
    std::array<uint8_t, 12> expected;
    for (int i = 0; i < 12; i++) {
        // The generator runs twice for each byte. The low 8 bits of the first result are
        // subtracted from the serial byte, and only the second result is cut to 15 bits before it
        // goes on. The first round therefore works on the full 64-bit time, and masking earlier
        // would change the result.
        x = (x * 1103515245 + 12345) >> 16;
        expected[i] = uint8_t(image[i] - x);
        x = ((x * 1103515245 + 12345) >> 16) & 0x7FFF;
    }
    EXPECT_EQ(card.sram_flash_id(), expected);
}

// Writes at or past the file-size limit fail (EFBIG) whatever the file's
// size, which makes a card file that stops taking writes.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Without this the kernel would end the process with SIGXFSZ; with the signal ignored, the
        // write fails with an error that the card can report.
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without privileges.
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // The limit goes back first, so the signal's old action returns only when writes are no longer
    // restricted. Both settings hold for the whole process, so the object should live no longer
    // than the writes it is meant for.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit saved_;
    sighandler_t old_handler_;
};

TEST(MemoryCard, AFailedWriteIsReportedAndTheImageKeepsTheNewContent) {
    CardDir dir;
    MemCard card(dir.path, false);
    const Bytes data = pattern(128, 5);
    std::string log;
    {
        // The sector at 0x180000 is half below the limit: its first 4 KiB
        // reach the file, the rest does not.
        FileSizeLimit limit(0x181000);
        CaptureStderr();
        // The page starts exactly at the limit, so none of its bytes reach the file.
        transact(card, program(0x181000, data));
        const uint8_t after_program = status(card);
        // Clears the program error, so that the status after the erase shows the erase error
        // alone.
        transact(card, {0x89});
        transact(card, command(0xF1, 0x180000));
        const uint8_t after_erase = status(card);
        log = GetCapturedStderr();
        EXPECT_EQ(after_program & (kProgramError | kEraseError), kProgramError);
        EXPECT_EQ(after_erase & (kProgramError | kEraseError), kEraseError);
    }
    EXPECT_EQ(log, "card: cannot write 128 bytes at 0x181000 to " + dir.path + "\n" +
                       "card: cannot write 8192 bytes at 0x180000 to " + dir.path + "\n");
    // The image in memory took both operations although the file did not: the erase also removed
    // the page programmed at 0x181000. A game therefore reads back what it wrote for as long as
    // the card is open.
    EXPECT_EQ(read_card(card, 0x180000, 0x2000), Bytes(0x2000, 0xFF));
    wait_ready(card);
    // An error bit outlasts the end of the operation and goes away only with 0x89.
    transact(card, {0x89});
    EXPECT_EQ(status(card), 0x41) << "errors cleared";
}

// A process killed in the middle of a save leaves every page but the one
// being written either fully written or untouched, and the card's size as it
// was. The child writes generation after generation of a pattern over a run
// of pages, counting the pages it has finished, so the file must read as the
// current generation up to the count, then any mix in the page being
// written, then the previous generation.
TEST(MemoryCard, AKillDuringASaveDamagesAtMostThePageBeingWritten) {
    // 700 pages are two full passes over the 256 pages and part of a third, so the kill comes when
    // the previous content is already a generation of the pattern and no longer the formatted
    // card.
    constexpr uint32_t kStart = 0x10000, kPages = 256, kPage = 128, kKillAfter = 700;
    const auto content = [](uint32_t offset, int64_t generation) -> uint8_t {
        // The pattern gives values from 1 to 254, so it is never mistaken for erased flash. The
        // next generation is one higher, modulo 254, so every byte differs from the one before it.
        if (generation < 0) return 0xFF;  // the freshly formatted card
        return uint8_t(1 + (offset * 31 + (offset >> 7) + generation) % 254);
    };
    CardDir dir;
    { MemCard format(dir.path, false); }
    const Bytes formatted = file_bytes(dir.path);

    // The counter needs a shared mapping, because after fork ordinary memory is separate in parent
    // and child.
    auto* finished = static_cast<std::atomic<uint32_t>*>(
        mmap(nullptr, sizeof(std::atomic<uint32_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(finished, MAP_FAILED);
    new (finished) std::atomic<uint32_t>(0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            MemCard card(dir.path, false);
            for (uint32_t n = 0;; n++) {
                const uint32_t offset = kStart + n % kPages * kPage;
                Bytes data(kPage);
                for (uint32_t i = 0; i < kPage; i++) data[i] = content(offset + i, n / kPages);
                transact(card, program(offset, data));
                // Stored only after the transaction has returned, so the count never runs ahead of
                // the file. A kill between the two leaves a complete page that is not counted,
                // which the check of the page being written allows.
                finished->store(n + 1);
            }
        } catch (...) {
            // The child must not return into the test framework, where it would go on running
            // tests as a second copy. The parent sees the 2 in the wait status.
            _exit(2);
        }
    }
    int wait_status = 0;
    // Also ends when the child exits by itself; otherwise a writer that cannot open the card would
    // leave the parent spinning forever.
    while (finished->load() < kKillAfter && waitpid(child, &wait_status, WNOHANG) == 0) {
    }
    ASSERT_GE(finished->load(), kKillAfter) << "the writer ended early, status " << wait_status;
    kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, &wait_status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(wait_status));
    // Read after the child has been reaped, when the count can no longer change. A value taken
    // before the kill could be too low.
    const uint32_t done = finished->load();
    munmap(finished, sizeof(std::atomic<uint32_t>));

    const Bytes image = file_bytes(dir.path);
    ASSERT_EQ(image.size(), kCardSize);
    // Everything before and after the run of pages must still be the formatted card.
    EXPECT_TRUE(std::equal(formatted.begin(), formatted.begin() + kStart, image.begin()));
    EXPECT_TRUE(std::equal(formatted.begin() + kStart + kPages * kPage, formatted.end(),
                           image.begin() + kStart + kPages * kPage));
    // With 700 pages done, 700 % 256 = 188 and 700 / 256 = 2: pages 0 to 187 hold generation 2,
    // page 188 may be a mix, and pages 189 to 255 still hold generation 1.
    const uint32_t writing = done % kPages;
    const int64_t generation = done / kPages;
    for (uint32_t page = 0; page < kPages; page++) {
        for (uint32_t i = 0; i < kPage; i++) {
            const uint32_t offset = kStart + page * kPage + i;
            const uint8_t current = content(offset, generation), previous = content(offset, generation - 1);
            const uint8_t got = image[offset];
            if (page < writing) {
                ASSERT_EQ(got, current) << "finished page " << page;
            } else if (page > writing) {
                ASSERT_EQ(got, previous) << "page " << page << " not yet rewritten";
            } else {
                ASSERT_TRUE(got == current || got == previous) << "page being written, byte " << i;
            }
        }
    }
    EXPECT_NO_THROW(MemCard reopened(dir.path, false)) << "the lock died with the writer";
}

}  // namespace
