// The write watch over guest memory: stores to watched pages are seen and
// go through, reads and untouched pages are not counted, kernel writes into
// released pages work, and faults elsewhere are still faults.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/write_watch.h"
#include "runtime/guest_memory.h"

namespace {

constexpr uint32_t kAt = 0x80300000;  // page aligned, inside MEM1
constexpr size_t kLength = 3 * 4096;

uint8_t* host(uint32_t address) { return g_mem + address; }

class WriteWatch : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(mem_init()); }
    // Releases one page more on either side than the tests arm, five pages in all, so no
    // protection carries over into the next test.
    void TearDown() override { write_watch_release(host(kAt - 4096), kLength + 2 * 4096); }
};

TEST_F(WriteWatch, StoresAreSeenAndGoThrough) {
    const struct {
        const char* what;
        uint32_t store_at;  // 0: no store
        bool seen;
    } cases[] = {
        {"nothing stored", 0, false},
        {"first byte", kAt, true},
        {"last byte", kAt + kLength - 1, true},
        {"the page before", kAt - 1, false},
        {"the page after", kAt + kLength, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Arming again for each row gives it a fresh mark, so a store made by an earlier row does
        // not count.
        const WriteWatchMark mark = write_watch_arm(host(kAt), kLength);
        ASSERT_NE(mark, 0u);
        // The reads touch the first and last watched pages; volatile keeps the compiler from
        // dropping the unused result.
        volatile uint8_t sum = host(kAt)[5] + host(kAt + kLength - 1)[0];  // reads never count
        (void)sum;
        if (c.store_at) host(c.store_at)[0] = 0x5A;
        EXPECT_EQ(write_watch_unwritten(host(kAt), kLength, mark), !c.seen);
        if (c.store_at) {
            EXPECT_EQ(host(c.store_at)[0], 0x5A);
        }
    }
}

TEST_F(WriteWatch, StoreOnAnotherThreadIsSeen) {
    const WriteWatchMark mark = write_watch_arm(host(kAt), kLength);
    // The store covers exactly the second page, and the join makes sure it has finished before the
    // checks.
    std::thread([] { memset(host(kAt + 4096), 7, 4096); }).join();
    EXPECT_FALSE(write_watch_unwritten(host(kAt), kLength, mark));
    // A mark taken for the whole range can be asked about part of it.
    EXPECT_TRUE(write_watch_unwritten(host(kAt), 4096, mark)) << "only the page written";
    EXPECT_EQ(host(kAt + 4096)[4095], 7);
}

TEST_F(WriteWatch, KernelWritesIntoReleasedPagesWork) {
    int fd = open("/proc/self/exe", O_RDONLY);
    ASSERT_GE(fd, 0);
    const WriteWatchMark mark = write_watch_arm(host(kAt), kLength);
    // A system call that writes into a protected page fails with EFAULT, so the page is released
    // first. The last check shows that released pages count as written.
    write_watch_release(host(kAt + 100), 8);
    EXPECT_EQ(pread(fd, host(kAt + 100), 4, 0), 4) << strerror(errno);
    close(fd);
    // The literal is split because the E would otherwise be read as another digit of the hex
    // escape.
    EXPECT_EQ(memcmp(host(kAt + 100), "\x7F" "ELF", 4), 0);
    EXPECT_FALSE(write_watch_unwritten(host(kAt), kLength, mark));
}

TEST_F(WriteWatch, ArmingAgainStartsAfresh) {
    write_watch_arm(host(kAt), kLength);
    host(kAt)[0] = 1;
    const WriteWatchMark mark = write_watch_arm(host(kAt), kLength);
    EXPECT_TRUE(write_watch_unwritten(host(kAt), kLength, mark));
    EXPECT_FALSE(write_watch_unwritten(host(kAt), kLength, 0)) << "mark 0 is never unwritten";
    // A stack buffer is not guest memory, so arming it yields mark 0, which never reports
    // unwritten.
    uint8_t elsewhere[64];
    EXPECT_EQ(write_watch_arm(elsewhere, sizeof elsewhere), 0u) << "outside the region";
}

using WriteWatchDeathTest = WriteWatch;

TEST_F(WriteWatchDeathTest, FaultsOutsideWatchedPagesStayFaults) {
    // Arming first means that the fault below happens while a watch is active.
    write_watch_arm(host(kAt), kLength);
    // Between MEM1 and MEM2: reserved, never readable or writable.
    EXPECT_DEATH(host(0x88000000)[0] = 1, "");
}

}  // namespace
