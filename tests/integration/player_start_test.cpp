// The player's side of the executable: the control options, the setup
// tool's line protocol, the readiness check, the start from the data folder
// with its run log, and the crash report.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/fixtures/test_game_layout.h"
#include "tests/integration/test_disc.h"

namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa". An empty text gives 0.
size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Binary mode keeps "\r\n" exactly as the test spells it, and an existing file is replaced. The
// temporary stream closes at the end of the statement, so the file is complete before the next
// process starts.
void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so a comparison with "" holds for an
// empty file and for an absent one alike.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fake setup tool run by python3 from the PATH: it notes its arguments in
// calls.txt, answers --check by whether DATA/orig exists, and otherwise
// prints output.txt and exits with the status in status.txt.
const char kFakeSetupTool[] = R"(import os, sys
here = os.path.dirname(os.path.abspath(__file__))
args = sys.argv[1:]
with open(os.path.join(here, "calls.txt"), "a") as calls:
    calls.write(" ".join(sys.argv) + " (in " + os.getcwd() + ")\n")
data = args[args.index("--data") + 1]
if "--check" in args:
    sys.exit(0 if os.path.isdir(os.path.join(data, "orig")) else 1)
with open(os.path.join(here, "output.txt"), "rb") as out:
    sys.stdout.buffer.write(out.read())
sys.exit(int(open(os.path.join(here, "status.txt")).read()))
)";

// An install directory holding a copy of the executable and the fake tool.
class Install {
public:
    // The executable is copied rather than run in place, because the tests rely on it finding
    // qz/setup.py, keys.txt, the launcher and the default data folder beside itself. The
    // "keys-version: 4" line marks the key file that replaces a player's outdated one.
    Install() {
        fs::copy_file(KESTREL_EXE, exe());
        fs::create_directories(dir() + "/qz");
        write_file(dir() + "/qz/setup.py", kFakeSetupTool);
        write_file(dir() + "/keys.txt", "# default bindings\nkeys-version: 4\n");
    }
    std::string dir() const { return root_.path(); }
    std::string exe() const { return dir() + "/tandemry-kip-2"; }
    // The fake tool appends to this file, so a test that compares calls case by case removes it
    // before each run.
    std::string tool_calls() const { return read_file(dir() + "/qz/calls.txt"); }
    // Needed before a run that prepares the game, since the fake tool then opens both files. A
    // --check call exits before it reads either of them.
    void tool_says(const std::string& output, int status) const {
        write_file(dir() + "/qz/output.txt", output);
        write_file(dir() + "/qz/status.txt", std::to_string(status));
    }
    void add_launcher() const {
        const std::string path = dir() + "/Tandemry Kip 2 Launcher";
        write_file(path, "#!/bin/sh\ntouch \"$(dirname \"$0\")/launcher-ran\"\n");
        // A file written through a stream has no execute permission, and the program could not
        // start the script without it.
        chmod(path.c_str(), 0755);
    }
    // A built game in `data`: the test disc, the test module and its symbols.
    void build_game(const std::string& data, uint32_t scenario) const {
        // Copying with overwrite_existing allows a second call on the same folder to swap in
        // another scenario, as the fault test does. The scenario's argument is the length of the
        // text, here 22 bytes with its newline, so the two must change together.
        fs::create_directories(data);
        ScratchDir disc;
        const std::string hello = "built game says hello\n";
        write_test_disc(disc, {.scenario = scenario, .argument = static_cast<uint32_t>(hello.size()), .text = hello});
        fs::copy(disc.path(), data, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        fs::copy_file(TEST_GAME_MODULE, data + "/tandemry.dll", fs::copy_options::overwrite_existing);
    }

private:
    ScratchDir root_;
};

// No display: a message box must not wait for a click.
const std::vector<std::string> kNoDisplay = {"DISPLAY=", "WAYLAND_DISPLAY="};

// Each case gives the tool's output and exit status, then what the program makes of them. PROGRESS
// 50 becomes 0.500 and PROGRESS 7 becomes 0.070, so the fraction may fall; a STEP line changes the
// text and keeps the last fraction. Success ends with status 0, a WRONG line with 2 and other
// failures with 1. The log keeps lines that are not part of the protocol, drops carriage returns
// and ends an unterminated line.
TEST(SetupTool, LineProtocolAndExitStatus) {
    struct Case {
        const char* name;
        std::string output;
        int status;
        std::string printed;
        int exit_status;
        std::string log;
    } cases[] = {
        {"already built", "PROGRESS 100\n", 0,
         "progress 0.000 Starting\nprogress 1.000 Already built\nprogress 1 Already built\n", 0, "PROGRESS 100\n"},
        {"steps, carriage returns and an unterminated last line",
         "STEP Copying the disc\r\nPROGRESS 50\r\r\nnoise\nSTEP Translating\nPROGRESS 7", 0,
         "progress 0.000 Starting\nprogress 0.000 Copying the disc\nprogress 0.500 Copying the disc\n"
         "progress 0.500 Translating\nprogress 0.070 Translating\nprogress 1 Ready to play\n",
         0, "STEP Copying the disc\nPROGRESS 50\nnoise\nSTEP Translating\nPROGRESS 7\n"},
        {"silent success", "", 0, "progress 0.000 Starting\nprogress 1 Done\n", 0, ""},
        {"wrong disc", "reading\nWRONG That disc is another game\n", 1,
         "progress 0.000 Starting\nwrong-input game That disc is another game\n", 2,
         "reading\nWRONG That disc is another game\n"},
        {"error", "ERROR Not enough space\n", 4, "progress 0.000 Starting\nNot enough space\n", 1,
         "ERROR Not enough space\n"},
        {"silent failure", "", 1,
         "progress 0.000 Starting\nSetup failed. See setup.log in the data folder.\n", 1, ""},
    };
    Install install;
    const std::string data = install.dir() + "/player data";
    fs::create_directories(data);
    // Old text in the log shows that a run replaces it. The cases share one folder, so each later
    // case checks the same against its predecessor's log.
    write_file(data + "/setup.log", "an old log\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        install.tool_says(c.output, c.status);
        const auto r = run_process({install.exe(), "--prepare", "--data", data});
        EXPECT_EQ(r.out, c.printed);
        EXPECT_EQ(r.status, c.exit_status);
        EXPECT_EQ(read_file(data + "/setup.log"), c.log);
        // On a plain failure the message is printed on both streams. Cutting the expected output
        // after its first newline removes the "progress 0.000 Starting" line, which standard error
        // does not get.
        if (c.exit_status == 1) {
            EXPECT_EQ(r.err, c.printed.substr(c.printed.find('\n') + 1));
        }
    }
}

// The tool gets its arguments in a fixed order, data folder, disc image, then --force, whatever
// the order on the command line. A game of "none" adds no --iso.
TEST(SetupTool, ArgumentsForTheTool) {
    struct Case {
        std::vector<std::string> options;
        std::string tool_args;  // after the interpreter's own options
    } cases[] = {
        {{"--prepare", "--data=/d"}, "--data /d"},
        {{"--game", "none", "--prepare", "--data", "/d"}, "--data /d"},
        {{"--force", "--prepare", "--data", "/d"}, "--data /d --force"},
        {{"--prepare", "--game=/discs/my disc.iso", "--force", "--data", "/d"},
         "--data /d --iso /discs/my disc.iso --force"},
    };
    Install install;
    install.tool_says("", 0);
    for (const Case& c : cases) {
        // Removing a file that is not there is no error, so the first case needs no special
        // treatment.
        fs::remove(install.dir() + "/qz/calls.txt");
        std::vector<std::string> argv = {install.exe()};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        run_process(argv);
        // The script's own path comes first because it is sys.argv[0]; options meant for the
        // interpreter do not show up there. The part in parentheses checks that the tool runs with
        // the install directory as its current directory.
        EXPECT_EQ(install.tool_calls(), install.dir() + "/qz/setup.py " + c.tool_args + " (in " + install.dir() + ")\n");
    }
}

// Where the data folder is, seen through the folder the tool is asked about.
TEST(PlayerStart, DataFolderChoice) {
    // The --data option wins over TANDEMRYLAUNCHER_DATA, and the folder beside the executable is
    // used when neither gives a usable path. An empty value counts as not given, and a relative
    // path is resolved against the current directory.
    Install install;
    const std::string portable = install.dir() + "/data";
    // A value this long is passed over as if the variable were not set, so its case expects the
    // portable folder.
    const std::string long_env(520, 'x');
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> env;
        std::string data;
    } cases[] = {
        {{"--data=/a/b"}, {"TANDEMRYLAUNCHER_DATA=/env"}, "/a/b"},
        {{"--data", "/a/b"}, {}, "/a/b"},
        {{"--data="}, {"TANDEMRYLAUNCHER_DATA=/env"}, "/env"},
        {{}, {"TANDEMRYLAUNCHER_DATA=" + long_env}, portable},
        {{}, {"TANDEMRYLAUNCHER_DATA="}, portable},
        {{"--data", "relative/data"}, {}, (fs::current_path() / "relative/data").string()},
    };
    for (const Case& c : cases) {
        fs::remove(install.dir() + "/qz/calls.txt");
        std::vector<std::string> argv = {install.exe(), "--check"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        const auto r = run_process(argv, c.env);
        // None of these folders holds an orig directory, so the fake tool answers 1, which the
        // program reports as its own status 3.
        EXPECT_EQ(r.status, 3);
        // The text on both sides of the folder pins the whole path: a longer or shortened one
        // would not match.
        EXPECT_TRUE(contains(install.tool_calls(), " --data " + c.data + " --check (in ")) << install.tool_calls();
    }
    // Nothing in the test creates this folder, so a mere --check must have done so.
    EXPECT_TRUE(fs::is_directory(portable));
}

// The steps build on one install and must stay in this order: no launcher, then a launcher, then a
// built game.
TEST(PlayerStart, ReadinessLauncherAndMessage) {
    Install install;
    const std::string data = install.dir() + "/data";

    // Not built, no launcher program: the message, status 0.
    EXPECT_EQ(run_process({install.exe(), "--check"}).status, 3);
    EXPECT_EQ(run_process({install.exe(), "--launcher"}).status, 1);
    auto r = run_process({install.exe()}, kNoDisplay);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "The game is not built yet. Open \"Tandemry Kip 2 Launcher\" and choose your disc.\n");

    // Not built, with a launcher program: it is started instead.
    install.add_launcher();
    r = run_process({install.exe()}, kNoDisplay);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string ran = install.dir() + "/launcher-ran";
    // The launcher may still be running when the program that started it has exited, so its mark
    // is awaited for up to 500 times 10 ms, 5 seconds.
    for (int i = 0; i < 500 && !fs::exists(ran); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(ran));
    EXPECT_EQ(run_process({install.exe(), "--launcher"}).status, 0);

    install.build_game(data, test_game::kGreetAndLeave);
    // The built game brings the orig directory the fake tool looks for, which turns the earlier
    // status 3 into 0.
    EXPECT_EQ(run_process({install.exe(), "--check"}).status, 0);
}

// A start from a desktop menu: no output stream of its own, so everything goes to run.log.
TEST(PlayerStart, RunsTheGameFromTheDataFolderWithItsLog) {
    Install install;
    const std::string data = install.dir() + "/data";
    install.build_game(data, test_game::kGreetAndLeave);
    // Windows line ends, a blank line and a folder setting in one file: the log's settings line
    // must show neither carriage returns nor the blank line, and leaves out the saves path.
    write_file(data + "/tandemry.ini", "fullscreen = 0\r\n\r\nsaves = C:\\games\\saves\r\nvsync=1\r\n");
    // This file has no version line, so the start moves it to keys.old.txt, over the older backup
    // there, and puts the install's default in its place.
    write_file(data + "/keys.txt", "# bindings of an older release\n");
    write_file(data + "/keys.old.txt", "older still\n");

    const auto r = run_process_to_file({install.exe(), "--no-video", "--no-card"}, {}, "/dev/null");
    EXPECT_EQ(r.status, 0);
    const std::string log = read_file(data + "/run.log");
    // A match at position 0 means the log begins with the version line, ahead of anything the
    // runner prints.
    EXPECT_EQ(log.rfind("Tandemry Kip 2 1.0 | Linux ", 0), 0u) << log;
    EXPECT_TRUE(contains(log, " logical CPUs | ")) << log;
    EXPECT_TRUE(contains(log, "\nsettings: [fullscreen = 0] [vsync=1]\n")) << log;
    EXPECT_TRUE(contains(log, "kestrel: Tandemry Kip 2, entry ")) << log;
    EXPECT_TRUE(contains(log, "built game says hello")) << log;
    EXPECT_EQ(read_file(data + "/keys.old.txt"), "# bindings of an older release\n");
    EXPECT_EQ(read_file(data + "/keys.txt"), "# default bindings\nkeys-version: 4\n");

    // Standard output already goes to a file: it stays there, and no run.log
    // is made. A current key file is left as it is.
    fs::remove(data + "/run.log");
    // The version marker counts even behind a comment sign, so a player's edited file with it is
    // kept.
    write_file(data + "/keys.txt", "# mine\n# keys-version: 4\n");
    const std::string caller_file = install.dir() + "/caller.txt";
    EXPECT_EQ(run_process_to_file({install.exe(), "--no-video", "--no-card"}, {}, caller_file).status, 0);
    EXPECT_FALSE(fs::exists(data + "/run.log"));
    EXPECT_TRUE(contains(read_file(caller_file), "built game says hello"));
    EXPECT_EQ(read_file(data + "/keys.txt"), "# mine\n# keys-version: 4\n");
    // The backup still holds the first run's text, so a start with a current key file makes no new
    // one.
    EXPECT_EQ(read_file(data + "/keys.old.txt"), "# bindings of an older release\n");

    // The extra arguments reach the runner after its own.
    const auto bad = run_process({install.exe(), "--no-video", "--bogus"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(contains(bad.err, "kestrel: unknown option --bogus\n")) << bad.err;
}

TEST(PlayerStart, CrashTestWritesOneReportToTheRunLog) {
    Install install;
    const std::string data = install.dir() + "/data";
    install.build_game(data, test_game::kGreetAndLeave);
    const auto r = run_process_to_file({install.exe()}, {"TANDEMRY_CRASHTEST=1"}, "/dev/null");
    // The report does not swallow the signal: the process still dies of it, and the parent sees
    // SIGSEGV rather than an exit status.
    EXPECT_EQ(r.signal, SIGSEGV);
    const std::string log = read_file(data + "/run.log");
    // The closing line reads "==== END CRASH (", which does not contain this text, so only
    // openings are counted.
    EXPECT_EQ(count_of(log, "==== CRASH ===="), 1u) << log;
    EXPECT_TRUE(contains(log, "\n==== CRASH ====\nTandemry Kip 2 1.0: signal SIGSEGV (Segmentation fault) at "
                              "tandemry-kip-2+0x")) << log;
    EXPECT_TRUE(contains(log, "\nwrite to address 0x10\n")) << log;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizer's runtime wraps the stack walk: its own frame comes first.
    EXPECT_TRUE(contains(log, "\n  #1 tandemry-kip-2+0x")) << log;
#else
    EXPECT_TRUE(contains(log, "\n  #0 tandemry-kip-2+0x")) << log;
#endif
    // A frame numbered 4 shows that the stack walk got past the crashing function to its callers.
    EXPECT_TRUE(contains(log, "\n  #4 ")) << log;
    EXPECT_TRUE(contains(log, "\n==== END CRASH (attach this file to the issue) ====\n")) << log;
    // The crash comes before the runner announces the game, so this also shows that the handler is
    // in place by then.
    EXPECT_FALSE(contains(log, "kestrel: Tandemry Kip 2, entry")) << log;
}

// Once the game runs, a memory fault is the guest-fault report's (a fatal
// stop); what it does not handle reaches the crash report.
TEST(PlayerStart, FaultsWhileTheGameRuns) {
    Install install;
    const std::string data = install.dir() + "/data";

    install.build_game(data, test_game::kHostFault);
    auto r = run_process_to_file({install.exe(), "--no-video", "--no-card"}, {}, "/dev/null");
    // An exit status instead of a signal shows that the fault was handled as a fatal stop.
    EXPECT_EQ(r.status, 1);
    std::string log = read_file(data + "/run.log");
    EXPECT_TRUE(contains(log, "pellam: host access violation at (nil)\n")) << log;
    EXPECT_FALSE(contains(log, "==== CRASH")) << log;

    install.build_game(data, test_game::kAbort);
    r = run_process_to_file({install.exe(), "--no-video", "--no-card"}, {}, "/dev/null");
    EXPECT_EQ(r.signal, SIGABRT);
    log = read_file(data + "/run.log");
    EXPECT_EQ(count_of(log, "==== CRASH ===="), 1u) << log;
    // abort raises its signal from inside the C library, so the reported place is there and not in
    // the module. Such a signal has no fault address, hence the check that none is printed.
    EXPECT_TRUE(contains(log, "Tandemry Kip 2 1.0: signal SIGABRT (Aborted) at libc.so.6+0x")) << log;
    EXPECT_FALSE(contains(log, " address 0x")) << log;
    EXPECT_TRUE(contains(log, " tandemry.dll+0x")) << log;  // the module's frame on the stack
    EXPECT_TRUE(contains(log, "==== END CRASH (attach this file to the issue) ====\n")) << log;
}

TEST(PlayerStart, HelpAndVersion) {
    // Both options answer without an install or a data folder, so the built executable is run
    // directly.
    auto r = run_process({KESTREL_EXE, "--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Tandemry Kip 2 1.0\n");
    r = run_process({KESTREL_EXE, "--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"--prepare", "--check", "--quit-after SECONDS", "--shader-list FILE", "--face",
                               "--mmio-log", "TANDEMRYLAUNCHER_DATA", "TANDEMRY_CRASHTEST", "PELLAM_PROFILE"})
        EXPECT_TRUE(contains(r.out, option)) << option;
}

}  // namespace
