// Guest threads and interrupts as a guest OS uses them: each scenario ends
// when the guest sees what it waited for, and prints what happened in order.
#include <gtest/gtest.h>

#include "tests/fixtures/test_game_layout.h"
#include "tests/integration/test_disc.h"

using namespace test_game;

namespace {

struct Scenario {
    const char* name;
    uint32_t scenario;
    const char* output;
};

// ctest shows the case's name, not the record's bytes.
void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name; }

class GuestThreads : public testing::TestWithParam<Scenario> {};

TEST_P(GuestThreads, RunInTheOrderTheGuestOsChose) {
    const auto r = run_test_game({.scenario = GetParam().scenario});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, GetParam().output) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, GuestThreads,
    testing::Values(
        Scenario{"TwoThreadsTakeTurns", kThreadsTakeTurns, "A1\nB1\nA2\nB2\nA3\nB3\nboth threads ended\n"},
        Scenario{"DecrementerReachesAnIdleThread", kDecrementerWhileIdle, "3 decrementer interrupts\n"},
        Scenario{"InterruptInsideAnInterrupt", kNestedInterrupts, "nested 2 deep\n"},
        Scenario{"HandlerRunsAnotherThreadAndComesBack", kInterruptSwitchesThread,
                 "worker ran inside main's interrupt\nmain resumed after its interrupt\n"},
        Scenario{"ReusedThreadRecordEndsItsOldCarrier", kReuseThreadRecord,
                 "first thread\nsecond thread on the same record, the first one's frames unwound\nmain again\n"},
        Scenario{"RecordMadeAgainAndLoadedByItsOwnThreadStartsAfresh", kRecreateOwnRecord,
                 "the renewed record started\nmain again\n"}),
    [](const auto& info) { return info.param.name; });

// The watchdog reports the running thread, its backtrace and the
// decrementer while the guest idles.
TEST(Watchdog, ReportsWhatTheGuestIsDoing) {
    ScratchDir root;
    const std::string dir = write_test_disc(root, {.scenario = kIdleForever});
    const auto r = run_process({KESTREL_EXE, dir, "--module", TEST_GAME_MODULE, "--no-video", "--watch", "1"}, {},
                               60, "; external pending ");
    EXPECT_NE(r.err.find("watch: thread 80200100, msr 0000A032, pending "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(", 0 interrupt(s) deep, 1 threads\n  lr  "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("  decrementer idle, due in -"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" ticks; external pending 0\n"), std::string::npos) << r.err;
}

// The watchdog reads the running thread's state while retrace interrupts
// change it. Under the tsan preset this is the test that the reads take the
// lock the interrupt path holds: a race ends the run with ThreadSanitizer's
// report instead of status 0.
TEST(Watchdog, ReportsWhileInterruptsComeWithoutARace) {
    const auto r = run_test_game({.scenario = kClearFrames, .argument = 0x000000FF,
                                  .options = {"--watch", "1", "--quit-after", "2.5"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("ThreadSanitizer"), std::string::npos) << r.err;
    const size_t first = r.err.find("watch: thread ");
    ASSERT_NE(first, std::string::npos) << r.err;
    EXPECT_NE(r.err.find("watch: thread ", first + 1), std::string::npos) << "two reports\n" << r.err;
}

}  // namespace
