// The executable from start to its end: a guest that greets and leaves, and
// every way a run stops on a fault.
#include <gtest/gtest.h>

#include "tests/fixtures/test_game_layout.h"
#include "tests/integration/test_disc.h"

using namespace test_game;

namespace {

// An array rather than a pointer, so that sizeof counts the characters: 14 with the closing null,
// hence the 13 passed as sizeof kHello - 1.
const char kHello[] = "hello, guest\n";

TEST(Boot, GuestGreetsThroughTheGameLayerAndLeaves) {
    const auto r = run_test_game({.scenario = kGreetAndLeave, .argument = sizeof kHello - 1, .text = kHello});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kHello);
    EXPECT_NE(r.err.find("kestrel: game layer Tandemry Kip 2\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("kestrel: Tandemry Kip 2, entry 80003100\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("pellam: the game asked to leave (return to menu, restart or shut down)\n"),
              std::string::npos)
        << r.err;
}

// Here the argument is the address of the length, not the length itself. Adding 0x40000000 turns a
// cached address at 0x80000000 into the uncached one at 0xC0000000, which reaches the same memory.
TEST(Boot, OsConsoleWriterReadsItsLengthThroughTheUncachedMirror) {
    const auto r = run_test_game({.scenario = kWriteConsole,
                                  .argument = kLength + 0x40000000u,
                                  .length = sizeof kHello - 1,
                                  .text = kHello});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kHello);
}

TEST(Boot, IndirectCallReachesAFunctionByAddress) {
    const auto r = run_test_game({.scenario = kIndirectCall, .argument = sizeof kHello - 1, .text = kHello});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kHello);
}

// The link register comes first, then the return addresses found on the stack, so outer+0x8
// appears twice. The offsets count from the start of the function: 80003150 as main+0x10 puts main
// at 80003140.
TEST(Boot, TrapPrintsTheGuestBacktraceWithSymbolNames) {
    const auto r = run_test_game({.scenario = kTrap});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("pellam: trap at inner+0xC\n"
                         "  lr  80003188  outer+0x8\n"
                         "  80003188  outer+0x8\n"
                         "  80003150  main+0x10\n"
                         "  80003110  __start+0x10\n"),
              std::string::npos)
        << r.err;
}

// One way for a run to end on a fault: how to start the guest and what it must print.
struct Stop {
    const char* name;
    TestRun run;
    const char* message;  // the first line on standard error from "pellam: "
};

// ctest shows the case's name, not the record's bytes.
void PrintTo(const Stop& s, std::ostream* out) { *out << s.name; }

class FatalStop : public testing::TestWithParam<Stop> {};

TEST_P(FatalStop, EndsWithStatusOneAndItsMessage) {
    const Stop& stop = GetParam();
    TestRun run = stop.run;
    const auto r = run_test_game(run);
    // A fault has to be caught and turned into a message and status 1. Checking the signal
    // separately tells a process that was killed from one that left with the wrong status.
    EXPECT_EQ(r.signal, 0) << "died by a signal: " << r.err;
    EXPECT_EQ(r.status, 1) << r.err;
    // A substring search, so a message may stop where the rest is of no interest, as the unmapped
    // write does after "lr  ".
    EXPECT_NE(r.err.find(stop.message), std::string::npos) << r.err;
}

// Handed to the guest as its text and expected back behind "OSFatal: ".
const char kFatalText[] = "disc read error";

// The names become the last part of the test names, so they must be unique and hold only letters,
// digits or underscores. The addresses are chosen at edges: 0x81800000 is the first byte after the
// 24 MiB of main memory that start at 0x80000000. The cases with TEST_GAME_OMIT name a function to
// leave out, and expect the run to stop with a message about what is missing.
INSTANTIATE_TEST_SUITE_P(
    Guest, FatalStop,
    testing::Values(
        Stop{"IndirectCallBetweenFunctions", {.scenario = kIndirectToGap},
             "pellam: indirect call to 80003280, not a function\n  lr  80003154  main+0x14\n"},
        Stop{"WriteToUnmappedGuestAddress", {.scenario = kUnmappedWrite, .argument = 0x00001000},
             "pellam: guest write at 00001000, outside guest memory\n  lr  "},
        Stop{"ReadPastMainMemory", {.scenario = kReadOutside, .argument = 0x81800000},
             "pellam: guest read at 81800000, outside guest memory\n"},
        Stop{"MainReturns", {.scenario = kMainReturns}, "pellam: the main thread returned from 80003100\n"},
        Stop{"MainReturnsAfterAdoptingAContext", {.scenario = kMainReturnsAfterAdopting},
             "pellam: the main thread returned from 80003100\n"},
        Stop{"Untranslatable", {.scenario = kUnimplemented}, "pellam: mfspr 1011 at main+0x18\n"},
        Stop{"OSFatal", {.scenario = kFatal, .text = kFatalText}, "pellam: OSFatal: disc read error\n"},
        Stop{"PPCHalt", {.scenario = kHalt}, "pellam: PPCHalt: the game stopped the CPU\n"},
        Stop{"HostStackOverflow", {.scenario = kStackOverflow}, "pellam: host stack overflow\n"},
        Stop{"HostFault", {.scenario = kHostFault}, "pellam: host access violation at (nil)\n"},
        Stop{"SecondContextOnOneThread", {.scenario = kSaveTwoContexts},
             "pellam: host thread of context 80200000 found running context 80201000\n"},
        Stop{"MissingOsHooks", {.scenario = kGreetAndLeave, .env = {"TEST_GAME_OMIT=OSCreateThread"}},
             "pellam: the OS hooks are missing from the build\n"},
        Stop{"LoadOfAContextNoThreadCarries", {.scenario = kLoadUnknownContext},
             "pellam: OSLoadContext(80300000): no thread carries this context\n"},
        Stop{"ThreadExitRoutineReturns", {.scenario = kThreadExitReturns},
             "pellam: thread 80110000: OSExitThread returned\n"},
        Stop{"MissingConsoleWriter", {.scenario = kGreetAndLeave, .env = {"TEST_GAME_OMIT=qz_write_console"}},
             "pellam: qz_write_console is missing from the build\n"}),
    [](const auto& info) { return info.param.name; });

// The indirect-call stop runs the exit handlers while the clock thread
// ticks the card and audio is on. Under the tsan preset this is the test that
// no static destructor races a live thread (the card, the events); the run
// would end with ThreadSanitizer's report instead of status 1.
TEST(FatalStopWithThreadsLive, ExitHandlersRaceNoThread) {
    // Declared first, so the directory is there for the whole run and is removed after the checks.
    ScratchDir root;
    const std::string card = root.path() + "/MemoryCardA.USA.raw";
    const auto r = run_test_game({.scenario = kIndirectToGap, .options = {"--card", card}});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("pellam: indirect call to 80003280, not a function\n"), std::string::npos) << r.err;
    // Looks for the report by name as well, so that a race shows up as such in the failure and not
    // just as an unexpected status.
    EXPECT_EQ(r.err.find("ThreadSanitizer"), std::string::npos) << r.err;
}

}  // namespace
