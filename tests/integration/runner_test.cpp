// The runner's start: its command line, its settings file, the game module,
// the disc, and the sample game as a player's build would run it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "sample/game/sample_disc.h"
#include "tests/fixtures/test_game_layout.h"
#include "tests/integration/test_disc.h"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void write_file(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

TEST(Runner, OptionErrorsStopBeforeAnythingStarts) {
    ScratchDir root;
    const std::string dir = write_test_disc(root, {.scenario = test_game::kGreetAndLeave});
    struct Case {
        std::vector<std::string> options;
        std::string ini;  // written to the default settings file beside the disc
        std::string message;
    } cases[] = {
        {{"--bogus"}, "", "kestrel: unknown option --bogus\n"},
        {{"--scale"}, "", "kestrel: unknown option --scale\n"},
        {{}, "\n input = joystick\n",
         "kestrel: " + root.path() + "/tandemry.ini, line 2:\nkestrel: --input is auto, pad or keyboard\n"},
        {{"--window", "63x100"}, "", "kestrel: --window is WIDTHxHEIGHT\n"},
    };
    for (const Case& c : cases) {
        write_file(root.path() + "/tandemry.ini", c.ini);
        std::vector<std::string> argv = {KESTREL_EXE, dir, "--module", TEST_GAME_MODULE};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        const auto r = run_process(argv);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
    }
}

TEST(Runner, GameModuleThatCannotBeUsedEndsWithStatusOne) {
    ScratchDir root;
    const std::string dir = write_test_disc(root, {.scenario = test_game::kGreetAndLeave});
    const std::string missing = root.path() + "/missing.dll";
    struct Case {
        std::string module;
        std::vector<std::string> env;
        std::string message;
    } cases[] = {
        {missing, {}, "pellam: cannot load the game module " + missing + " ("},
        {NOT_A_MODULE, {}, std::string("pellam: ") + NOT_A_MODULE + " is not a game module\n"},
        {TEST_GAME_MODULE, {"TEST_GAME_NULL=1"},
         std::string("pellam: ") + TEST_GAME_MODULE + ": ppc_module returned no tables\n"},
    };
    for (const Case& c : cases) {
        const auto r = run_process({KESTREL_EXE, dir, "--module", c.module, "--no-video"}, c.env);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    }
}

// The first thing said about a disc directory that is not there is that.
TEST(Runner, MissingDiscDirectoryIsNamedBeforeAnythingElse) {
    ScratchDir root;
    const std::string missing = root.path() + "/nowhere";
    const auto r = run_process({KESTREL_EXE, missing + "//", "--no-video"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestrel: " + missing + "/: no such directory\n");
}

// A module named without a directory is the one in the current directory.
TEST(Runner, ModuleNamedWithoutADirectoryLoadsFromTheCurrentOne) {
    ScratchDir root;
    const std::string dir = write_test_disc(root, {.scenario = test_game::kGreetAndLeave});
    std::filesystem::copy_file(TEST_GAME_MODULE, root.path() + "/game.dll");
    const std::string command =
        "cd '" + root.path() + "' && exec '" + KESTREL_EXE + "' '" + dir + "' --module game.dll --no-video --no-audio";
    const auto r = run_process({"/bin/sh", "-c", command});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(contains(r.err, "cannot load")) << r.err;
}

TEST(Runner, DiscThatCannotBootIsAFatalStop) {
    ScratchDir root;
    const std::string empty = root.path() + "/empty";
    std::filesystem::create_directories(empty);
    const std::string no_dol = write_test_disc(root, {.scenario = test_game::kGreetAndLeave});
    std::filesystem::remove(no_dol + "/sys/main.dol");
    for (const auto& [dir, message] : {std::pair{empty, "pellam: " + empty + ": no sys/boot.bin and sys/fst.bin\n"},
                                       std::pair{no_dol, "pellam: " + no_dol + "/sys/main.dol: cannot load\n"}}) {
        const auto r = run_process({KESTREL_EXE, dir, "--module", TEST_GAME_MODULE, "--no-video"});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(contains(r.err, message)) << r.err;
    }
}

// A player's layout: the disc in orig/ with the module, settings and cache
// beside it. The game runs until the player quits; here --quit-after ends it
// on the title screen.
TEST(Runner, SampleGameRunsFromItsDefaultPaths) {
    ScratchDir root;
    std::string error;
    ASSERT_TRUE(build_disc_directory(root.path() + "/orig", sample_disc_spec(), &error)) << error;
    std::filesystem::copy_file(SAMPLE_GAME_MODULE, root.path() + "/tandemry.dll");
    write_file(root.path() + "/tandemry.ini", "fullscreen = 0\n");

    const auto r = run_process({KESTREL_EXE, root.path() + "/orig", "--quit-after", "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Tandemry Kip 2 sample: hello from the guest\n"
              "Walk the garden and gather the glowing orbs\n"
              "Tandemry Kip 2 sample: a second guest thread runs\n"
              "Tandemry Kip 2 sample: no best score on the memory card yet\n"
              "Tandemry Kip 2 sample: the loader thread read area0.bin (6 orbs)\n"
              "Tandemry Kip 2 sample: title screen\n");
    EXPECT_TRUE(std::filesystem::is_directory(root.path() + "/cache"));
}

// The module links against exactly these host symbols and nothing else of
// the host. What else the table holds belongs to the system libraries:
// copy-relocated objects carry their library's version, and the program's
// standard symbols stay visible because the sound and window libraries look
// them up (the linker exports main and the segment ends for them).
TEST(Runner, ExecutableExportsExactlyTheModuleInterface) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer build: the sanitizer's runtime adds exports of its own to the executable";
#endif
    const auto r = run_process({"/usr/bin/nm", "-D", "--defined-only", KESTREL_EXE});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::set<std::string> standard = {"main", "_end", "_edata", "__bss_start"};
    std::set<std::string> exported;
    std::istringstream lines(r.out);
    for (std::string address, kind, name; lines >> address >> kind >> name;)
        if (name.find('@') == std::string::npos && !standard.count(name)) exported.insert(name);
    const std::set<std::string> expected = {
        "_Z17ppc_call_indirectR10PPCContextj", "_Z8ppc_hookPKcPFvR10PPCContextE",
        "_Z10ppc_symbolPKc",                   "_Z17ppc_unimplementedR10PPCContextjPKc",
        "_Z8ppc_trapR10PPCContextj",           "_Z11ppc_syscallR10PPCContextj",
        "_Z11ppc_io_readji",                   "_Z12ppc_io_writejji",
        "_Z10ppc_lc_dmajj",                    "_Z8ppc_lswxR10PPCContextijj",
        "_Z9ppc_stswxR10PPCContextijj",        "_Z13ppc_mmio_readji",
        "_Z14ppc_mmio_writejji",               "_Z14ppc_wpar_writej",
        "_Z12ppc_timebasev",                   "_Z8ppc_mttbij",
        "_Z9ppc_mtdecj",                       "_Z9ppc_mfdecv",
        "_Z8ppc_pollR10PPCContext",            "_Z8ppc_idleR10PPCContext",
        "g_mem",                               "g_ppc_pending",
        "g_ppc_spr"};
    EXPECT_EQ(exported, expected);
}

}  // namespace
