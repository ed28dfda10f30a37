/*
 * Checks reading and writing of a key = value settings file, using real files in a temporary
 * directory made for each test. ini_use selects the file for the whole process, and ini_get and
 * ini_set then work on it. Tests write raw bytes, call these functions and compare the bytes left
 * on disk, so line endings count too. The last test runs the write in a child process that hits a
 * file size limit.
 */
#include "video/settings_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "settings_XXXXXX").string();
        // mkdtemp replaces the X characters in place, so the string is copied to root only
        // afterwards.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        path = root + "/tandemry.ini";
        ini_use(path);
    }
    void TearDown() override {
        // Drops the path before the directory goes, so no later call in the process uses a deleted
        // location.
        ini_use("");
        fs::remove_all(root);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next ini call. Binary mode keeps \r\n as written.
    void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string read() {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string root, path;
};

// A rewrite ends every line in \r\n, drops a leading byte order mark and changes each duplicate of
// the key. Keys are case-sensitive, and a key that is not found is appended.
TEST_F(SettingsFileTest, SetRewritesMatchingLinesAndKeepsTheRest) {
    const struct {
        const char* before;
        const char* key;
        const char* value;
        const char* after;
    } cases[] = {
        {"# mine\nvsync = 0\nscale=2\n", "vsync", "1", "# mine\r\nvsync = 1\r\nscale=2\r\n"},
        {"scale=2\n", "rumble", "0", "scale=2\r\nrumble = 0\r\n"},
        {"rumble = 1\r\nx\nrumble=1\n", "rumble", "0", "rumble = 0\r\nx\r\nrumble = 0\r\n"},
        // A key written with leading blanks is the key the next start reads.
        {"   rumble = 1\n", "rumble", "0", "rumble = 0\r\n"},
        {"Rumble = 1\n", "rumble", "0", "Rumble = 1\r\nrumble = 0\r\n"},
        {"#rumble = 1\n", "rumble", "0", "#rumble = 1\r\nrumble = 0\r\n"},
        {"", "face", "label", "face = label\r\n"},
        {"\xEF\xBB\xBFvsync = 0\n", "vsync", "1", "vsync = 1\r\n"},
    };
    for (const auto& c : cases) {
        // An empty text stands for a missing file, which ini_set has to create.
        if (*c.before) write(c.before);
        else fs::remove(path);
        ini_set(c.key, c.value);
        EXPECT_EQ(read(), c.after) << c.before;
        EXPECT_EQ(ini_get(c.key, "?"), c.value) << c.before;
    }
}

TEST_F(SettingsFileTest, GetTrimsAndFallsBack) {
    write("# scale = 3\n  rumble =  0 \r\nRumble = 1\nfps_cap=off\nnothing here\n");
    EXPECT_EQ(ini_get("rumble", "1"), "0");
    EXPECT_EQ(ini_get("Rumble", "x"), "1");
    EXPECT_EQ(ini_get("fps_cap", ""), "off");
    EXPECT_EQ(ini_get("scale", "auto"), "auto");
    ini_use(root + "/missing.ini");
    EXPECT_EQ(ini_get("scale", "auto"), "auto");
}

TEST_F(SettingsFileTest, NothingIsWrittenWithoutAPathOrOverWhatIsNoFile) {
    ini_use("");
    ini_set("vsync", "1");
    EXPECT_TRUE(fs::is_empty(root));
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    ini_use(path);
    // A plain open of a FIFO for reading blocks until a writer appears, so returning the fallback
    // also shows that the call does not hang.
    EXPECT_EQ(ini_get("vsync", "none"), "none");
    ini_set("vsync", "1");
    EXPECT_TRUE(fs::is_fifo(path));
    EXPECT_FALSE(fs::exists(path + ".new"));
}

// A writer stopped mid-write (by the file size limit: killed by SIGXFSZ, or
// refused with EFBIG when that signal is ignored) leaves the old file whole.
TEST_F(SettingsFileTest, AFailedWriteLeavesTheOldFileWhole) {
    std::string old = "# comment\nvsync = 0\n";
    // 200 lines of 13 bytes plus the 20 above make 2620 bytes, well past the 1024-byte limit, so
    // the rewrite cannot finish.
    for (int i = 0; i < 200; ++i) old += "pad_jump = a\n";
    for (bool killed : {true, false}) {
        write(old);
        // The limit and the signal setting apply only to the child, and the parent can still write
        // files afterwards.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!killed) signal(SIGXFSZ, SIG_IGN);
            rlimit limit{1024, 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
            ini_set("vsync", "1");
            // _exit skips the exit handlers and stream buffers copied from the parent, which would
            // otherwise run or be flushed twice.
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_EQ(killed, WIFSIGNALED(status)) << status;
        EXPECT_EQ(read(), old);
        EXPECT_EQ(ini_get("vsync", ""), "0");
        // A killed child has no chance to remove its partial file, so only the refused write must
        // leave none behind.
        if (!killed) {
            EXPECT_FALSE(fs::exists(path + ".new"));
        }
    }
}

}  // namespace
