/*
 * Checks how the command line and the settings file together become one RunOptions. The settings
 * file is first turned into command-line options, which are applied before the real ones, so a
 * later option on the command line wins. Most tests write files into a temporary directory and
 * call parse() of the fixture, which leaves the outcome in opts and error. A return of 0 means
 * success and 2 a refusal with its message in error.
 */
#include "boot/run_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// A fresh directory with an empty disc directory "disc" inside, so that the
// default settings file is <tmp>/disc/../tandemry.ini.
class RunOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and root
        // can be taken only afterwards.
        std::string tmpl = (fs::temp_directory_path() / "run_options_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        disc = root + "/disc";
        fs::create_directory(disc);
    }
    void TearDown() override { fs::remove_all(root); }

    std::string write(const std::string& name, const std::string& text) {
        std::string path = root + "/" + name;
        // Binary mode keeps the line ends and the byte-order mark as given. The stream is a
        // temporary, closed at the end of the statement, so the file is complete before anything
        // reads it.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Parses "kestrel <disc> args...".
    int parse(const Args& args) {
        Args all = {"kestrel", disc};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of all, which must not grow or change from here on.
        for (std::string& a : all) argv.push_back(a.data());
        // Ends the array as main's argv ends; the count passed below leaves it out.
        argv.push_back(nullptr);
        // The message is cleared for each call, but opts is not: it still holds what the previous
        // call in the same test left there.
        error.clear();
        return parse_run_options(static_cast<int>(all.size()), argv.data(), opts, error);
    }

    std::string root, disc;
    RunOptions opts;
    std::string error;
};

TEST_F(RunOptionsTest, SettingsLinesBecomeOptions) {
    // Full screen is the default, so --fullscreen is added at the end unless the file says
    // fullscreen=0. Keys are matched with their case, so FullScreen is unknown, and "no" is not 0.
    // Values that ask for the default, such as scale=0 or fps_cap=Off, give no option. Known words
    // come out in lower case, while input=Pad is passed on as written.
    const struct {
        std::string text;
        Args expected;
    } cases[] = {
        {"", {"--fullscreen"}},
        {"  fullscreen = 0  \n", {}},
        {"FullScreen=0\n", {"--fullscreen"}},
        {"fullscreen=no\n", {"--fullscreen"}},
        {"scale=AUTO\nscale=0\n", {"--fullscreen"}},
        {"scale=2\n", {"--scale", "2", "--fullscreen"}},
        {"fps_cap=Off\nfps_cap=0\n", {"--fullscreen"}},
        {"fps_cap=60\n", {"--fps-cap", "60", "--fullscreen"}},
        {"#vsync=1\nvsync\nvsync=0\n", {"--fullscreen"}},
        {"vsync=1\r\nfullscreen=0\r\n", {"--vsync"}},
        {"face=Label\nbutton_icons=PlayStation\n",
         {"--face", "label", "--button-icons", "playstation", "--fullscreen"}},
        {"aniso=0\naniso=1\naniso=8\n", {"--aniso", "8", "--fullscreen"}},
        // Order of the lines is kept; unknown keys and other values are dropped.
        {"audio=1\ncard=1\ninput=Pad\nrumble=0\naudio=0\naspect=16:9\ncard=0\n",
         {"--input", "Pad", "--no-audio", "--aspect", "16:9", "--no-card", "--fullscreen"}},
        // Only the first "=" splits.
        {"face = a=b\n", {"--face", "a=b", "--fullscreen"}},
        // An editor's byte-order mark before the first key.
        {"\xEF\xBB\xBF" "fullscreen=0\nvsync=1\n", {"--vsync"}},
        // A line far longer than any setting is skipped whole.
        {"scale=" + std::string(10000, '2') + "\nvsync=1\n", {"--vsync", "--fullscreen"}},
    };
    for (const auto& c : cases) {
        // The same file is overwritten for each case.
        EXPECT_EQ(settings_file_options(write("s.ini", c.text)), c.expected) << c.text;
    }
    // A file that does not exist counts as an empty one.
    EXPECT_EQ(settings_file_options(root + "/missing.ini"), Args{"--fullscreen"});
}

TEST_F(RunOptionsTest, DefaultsComeFromTheDiscDirectory) {
    ASSERT_EQ(parse({}), 0) << error;
    EXPECT_EQ(opts.extract_dir, disc);
    // The default paths are joined as text and not normalised, so the "/../" stays in them.
    EXPECT_EQ(opts.nand_dir, disc + "/../nand");
    EXPECT_EQ(opts.fonts_dir, disc + "/../fonts");
    EXPECT_EQ(opts.card_path, disc + "/../saves/MemoryCardA.USA.raw");
    EXPECT_EQ(opts.module_path, disc + "/../tandemry.dll");
    EXPECT_EQ(opts.video.ini_path, disc + "/../tandemry.ini");
    EXPECT_TRUE(opts.video.keys_path.empty());
    EXPECT_TRUE(opts.video.fullscreen);  // no settings file: fullscreen run
    EXPECT_TRUE(opts.video.enabled);
    EXPECT_TRUE(opts.audio);
    EXPECT_EQ(opts.video.frames_ahead, 2);
    EXPECT_EQ(opts.video.dump_every, 60u);
    // In these four fields -1 means that nothing was chosen. It has to differ from 0, which is a
    // real choice, such as 4:3 for the aspect.
    EXPECT_EQ(opts.video.input, -1);
    EXPECT_EQ(opts.video.face, -1);
    EXPECT_EQ(opts.sysconf.aspect, -1);
    EXPECT_EQ(opts.sysconf.language, -1);
}

TEST_F(RunOptionsTest, CommandLineOverridesSettingsFile) {
    // This lies at the default place next to the disc directory, so it is read without --ini.
    write("tandemry.ini", "scale=3\nvsync=1\nbutton_icons=Xbox\ninput=keyboard\n");
    ASSERT_EQ(parse({"--windowed", "--scale", "2", "--input", "pad"}), 0) << error;
    EXPECT_FALSE(opts.video.fullscreen);
    EXPECT_EQ(opts.video.scale, 2);
    EXPECT_EQ(opts.video.input, 1);
    // The options the command line does not mention keep the file's values; the file's Xbox was
    // lowered to xbox on the way.
    EXPECT_EQ(opts.video.vsync, 1u);
    EXPECT_EQ(opts.video.button_icons, "xbox");
}

TEST_F(RunOptionsTest, LastIniIsReadAndKept) {
    std::string a = write("a.ini", "vsync=1\n");
    std::string b = write("b.ini", "fullscreen=0\nscale=4\n");
    ASSERT_EQ(parse({"--ini", a, "--ini", b}), 0) << error;
    EXPECT_EQ(opts.video.ini_path, b);
    EXPECT_EQ(opts.video.scale, 4);
    // a.ini would have set vsync. The files are not merged: only the last one named is read.
    EXPECT_EQ(opts.video.vsync, 0u);
    EXPECT_FALSE(opts.video.fullscreen);
}

TEST_F(RunOptionsTest, IniAsAnotherOptionsValueIsNotTheSettingsFile) {
    write("tandemry.ini", "scale=3\n");
    // Here --ini is the directory given to --dump. A search for --ini that did not step over
    // option values would take --vsync for the settings file and lose the switch.
    ASSERT_EQ(parse({"--dump", "--ini", "--vsync"}), 0) << error;
    EXPECT_EQ(opts.video.ini_path, disc + "/../tandemry.ini");
    EXPECT_EQ(opts.video.dump_dir, "--ini");
    EXPECT_EQ(opts.video.scale, 3);
    EXPECT_EQ(opts.video.vsync, 1u);
}

TEST_F(RunOptionsTest, NumbersAreClamped) {
    using Get = std::function<long(const RunOptions&)>;
    const Get aniso = [](const RunOptions& o) { return o.video.aniso; };
    const Get ahead = [](const RunOptions& o) { return o.video.frames_ahead; };
    const Get cap = [](const RunOptions& o) { return o.video.fps_cap; };
    // The field is unsigned, so it is converted to let all the getters share one type.
    const Get every = [](const RunOptions& o) { return long(o.video.dump_every); };
    const Get scale = [](const RunOptions& o) { return o.video.scale; };
    // aniso is held between 1 and 16, frames-ahead and dump-every are at least 1, and fps-cap is
    // at least 0; scale is not limited here, so -2 stays. For dump-every the limit has to apply to
    // the signed number: -7 as an unsigned value would be huge and pass as at least 1.
    const struct {
        Args args;
        Get get;
        long expected;
    } cases[] = {
        {{"--aniso", "40"}, aniso, 16},  {{"--aniso", "0"}, aniso, 1},
        {{"--aniso", "4"}, aniso, 4},    {{"--frames-ahead", "0"}, ahead, 1},
        {{"--frames-ahead", "1"}, ahead, 1}, {{"--frames-ahead", "3"}, ahead, 3},
        {{"--fps-cap", "-5"}, cap, 0},   {{"--fps-cap", "144"}, cap, 144},
        {{"--dump-every", "0"}, every, 1}, {{"--dump-every", "-7"}, every, 1},
        {{"--dump-every", "5"}, every, 5},
        // atoi: leading digits count, overflow saturates.
        {{"--scale", "3x"}, scale, 3},   {{"--scale", " -2"}, scale, -2},
        {{"--aniso", "99999999999999999999"}, aniso, 16},
        {{"--dump-every", "-99999999999999999999"}, every, 1},
    };
    for (const auto& c : cases) {
        // A value out of range is adjusted, not refused, so the parse still succeeds.
        ASSERT_EQ(parse(c.args), 0) << c.args[0] << " " << c.args[1] << ": " << error;
        EXPECT_EQ(c.get(opts), c.expected) << c.args[0] << " " << c.args[1];
    }
}

TEST_F(RunOptionsTest, BadOptionsFailWithTheirMessage) {
    // The smallest window is 64x48, and the first two cases miss it by one in width and in height.
    // --vsync takes no value, so the 1 after it is read as an option of its own. An option whose
    // value is missing at the end of the line is reported as unknown. Words such as pad must match
    // in case.
    const struct {
        Args args;
        const char* message;
    } cases[] = {
        {{"--window", "63x100"}, "kestrel: --window is WIDTHxHEIGHT\n"},
        {{"--window", "64x47"}, "kestrel: --window is WIDTHxHEIGHT\n"},
        {{"--window", "640"}, "kestrel: --window is WIDTHxHEIGHT\n"},
        {{"--window", "640X480"}, "kestrel: --window is WIDTHxHEIGHT\n"},
        {{"--language", "xx"}, "kestrel: --language is one of en fr es de it nl ja\n"},
        {{"--aspect", "16:10"}, "kestrel: --aspect is 16:9 or 4:3\n"},
        {{"--input", "mouse"}, "kestrel: --input is auto, pad or keyboard\n"},
        {{"--input", "Pad"}, "kestrel: --input is auto, pad or keyboard\n"},
        {{"--bogus"}, "kestrel: unknown option --bogus\n"},
        {{"--vsync", "1"}, "kestrel: unknown option 1\n"},
        {{"--scale"}, "kestrel: unknown option --scale\n"},
        {{"--ini"}, "kestrel: unknown option --ini\n"},
        // The first failure ends the parse.
        {{"--aspect", "wide", "--bogus"}, "kestrel: --aspect is 16:9 or 4:3\n"},
        // Numbers: a value without one is refused, naming the option and value.
        {{"--scale", "abc"}, "kestrel: --scale: abc is not a number\n"},
        {{"--watch", "abc"}, "kestrel: --watch: abc is not a number\n"},
        {{"--watch", "-1"}, "kestrel: --watch: -1 is negative\n"},
        {{"--aniso", ""}, "kestrel: --aniso:  is not a number\n"},
        {{"--fps-cap", "x60"}, "kestrel: --fps-cap: x60 is not a number\n"},
        {{"--frames-ahead", "-"}, "kestrel: --frames-ahead: - is not a number\n"},
        {{"--dump-every", "often"}, "kestrel: --dump-every: often is not a number\n"},
        {{"--quit-after", "soon"}, "kestrel: --quit-after: soon is not a number\n"},
        {{"--quit-after", "nan"}, "kestrel: --quit-after: nan is not a number\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(c.args), 2) << c.args[0];
        EXPECT_EQ(error, c.message) << c.args[0];
    }
}

TEST_F(RunOptionsTest, BadSettingsValueFailsTheRunNamingItsLine) {
    const std::string ini = write("tandemry.ini", "# mine\nvsync=1\naspect=wide\n");
    EXPECT_EQ(parse({}), 2);
    EXPECT_EQ(error, "kestrel: " + ini + ", line 3:\nkestrel: --aspect is 16:9 or 4:3\n");
    write("tandemry.ini", "scale=big\n");
    EXPECT_EQ(parse({}), 2);
    EXPECT_EQ(error, "kestrel: " + ini + ", line 1:\nkestrel: --scale: big is not a number\n");
    // The command line's own errors name no settings line.
    write("tandemry.ini", "vsync=1\n");
    // The file is valid this time, so the message has no such first line.
    EXPECT_EQ(parse({"--aspect", "wide"}), 2);
    EXPECT_EQ(error, "kestrel: --aspect is 16:9 or 4:3\n");
}

TEST_F(RunOptionsTest, SettingsPathThatIsNoRegularFileIsRefused) {
    // A device such as /dev/urandom never ends, so reading it as settings would not finish; a
    // directory cannot be read as text at all.
    for (const char* path : {"/dev/urandom", "/tmp"}) {
        EXPECT_EQ(parse({"--ini", path}), 2) << path;
        EXPECT_EQ(error, std::string("kestrel: ") + path + ": not a regular file\n");
    }
}

TEST_F(RunOptionsTest, TimeLimitTooLargeToWaitForMeansNone) {
    // 0 stands for no limit, and inf and 1e30 both become it. Minus infinity is kept as it is, and
    // 3s counts as 3 because leading digits are enough. Only nan is refused, in the test of bad
    // options.
    const std::pair<const char*, double> cases[] = {
        {"inf", 0}, {"1e30", 0}, {"-inf", -INFINITY}, {"2.5", 2.5}, {"3s", 3}, {"0", 0}};
    for (auto [text, expected] : cases) {
        ASSERT_EQ(parse({"--quit-after", text}), 0) << text << ": " << error;
        EXPECT_EQ(opts.video.quit_after, expected) << text;
    }
}

TEST_F(RunOptionsTest, ChoicesMapToTheirCodes) {
    // The smallest size that is accepted.
    ASSERT_EQ(parse({"--window", "64x48"}), 0) << error;
    EXPECT_EQ(opts.video.window_w, 64);
    EXPECT_EQ(opts.video.window_h, 48);
    // An unknown language after a known one does not fail the parse; the code of the earlier one
    // stays.
    ASSERT_EQ(parse({"--language", "en", "--language", "xx"}), 0) << error;
    EXPECT_EQ(opts.sysconf.language, 1);
    ASSERT_EQ(parse({"--language", "nl", "--aspect", "4:3", "--face", "Label"}), 0) << error;
    // The codes do not follow the order in which the error message lists the languages: ja is 0,
    // en 1 and nl 6.
    EXPECT_EQ(opts.sysconf.language, 6);
    EXPECT_EQ(opts.sysconf.aspect, 0);
    EXPECT_EQ(opts.video.face, 0);  // only the exact "label" is by label
    ASSERT_EQ(parse({"--language", "ja", "--aspect", "16:9", "--face", "label"}), 0) << error;
    EXPECT_EQ(opts.sysconf.language, 0);
    EXPECT_EQ(opts.sysconf.aspect, 1);
    EXPECT_EQ(opts.video.face, 1);
    // auto has its own code 0, unlike the -1 that stands for no --input at all.
    const std::pair<const char*, int> inputs[] = {{"auto", 0}, {"pad", 1}, {"keyboard", 2}};
    for (auto [name, mode] : inputs) {
        ASSERT_EQ(parse({"--input", name}), 0) << error;
        EXPECT_EQ(opts.video.input, mode) << name;
    }
}

TEST_F(RunOptionsTest, PathsAndSwitchesLandInTheirFields) {
    // Options given twice differ in what they keep: --module takes the last value, while --symbols
    // and --shader-list collect all of theirs in order.
    ASSERT_EQ(parse({"--module", "a.dll", "--module", "b.dll", "--nand", "N", "--fonts", "F",
                     "--keys", "k.txt", "--symbols", "s1.tsv", "--symbols", "s2.tsv",
                     "--shader-list", "l1", "--shader-list", "l2", "--dump", "D",
                     "--button-icons", "Switch", "--watch", "5", "--quit-after", "1.5",
                     "--mmio-log", "--no-video", "--no-audio", "--vsync"}),
              0)
        << error;
    EXPECT_EQ(opts.module_path, "b.dll");
    EXPECT_EQ(opts.nand_dir, "N");
    EXPECT_EQ(opts.fonts_dir, "F");
    EXPECT_EQ(opts.video.keys_path, "k.txt");
    EXPECT_EQ(opts.symbol_files, (Args{"s1.tsv", "s2.tsv"}));
    EXPECT_EQ(opts.video.shader_lists, (Args{"l1", "l2"}));
    EXPECT_EQ(opts.video.dump_dir, "D");
    // Unlike a value from the settings file, which is put into lower case.
    EXPECT_EQ(opts.video.button_icons, "Switch");  // unchanged from the command line
    EXPECT_EQ(opts.watch_seconds, 5);
    EXPECT_DOUBLE_EQ(opts.video.quit_after, 1.5);
    EXPECT_TRUE(opts.mmio_log);
    EXPECT_FALSE(opts.video.enabled);
    EXPECT_FALSE(opts.audio);
    EXPECT_EQ(opts.video.vsync, 1u);
}

TEST_F(RunOptionsTest, CardOptionsLastOneWins) {
    // Stays in place for all three parses. It acts like --no-card, and an empty path means no
    // card, so the second parse shows --card overriding the file.
    write("tandemry.ini", "card=0\n");
    ASSERT_EQ(parse({}), 0) << error;
    EXPECT_TRUE(opts.card_path.empty());
    ASSERT_EQ(parse({"--card", "x.raw"}), 0) << error;
    EXPECT_EQ(opts.card_path, "x.raw");
    // Between the two on one command line, the later one decides.
    ASSERT_EQ(parse({"--card", "x.raw", "--no-card"}), 0) << error;
    EXPECT_TRUE(opts.card_path.empty());
}

TEST(RunOptionsUsage, NoDiscDirectoryGivesUsage) {
    char name[] = "kestrel";
    // Only the program's name is given, so there is no disc directory to derive the defaults from.
    char* argv[] = {name, nullptr};
    RunOptions opts;
    std::string error;
    EXPECT_EQ(parse_run_options(1, argv, opts, error), 2);
    EXPECT_EQ(error, kRunUsage);
    std::string usage = kRunUsage;
    // rfind with position 0 can match only at the very start, so this asks whether the text begins
    // with the string.
    EXPECT_EQ(usage.rfind("usage: kestrel EXTRACT_DIR [--nand DIR]", 0), 0u);
    EXPECT_EQ(usage.back(), '\n');
    // Continuation lines are indented by 28 spaces, and each of these two options must begin a
    // line of its own.
    EXPECT_NE(usage.find("\n" + std::string(28, ' ') + "[--no-video]"), std::string::npos);
    EXPECT_NE(usage.find("\n" + std::string(28, ' ') + "[--input auto|pad|keyboard]"), std::string::npos);
}

}  // namespace
