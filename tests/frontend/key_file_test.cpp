/*
 * Checks the text file that binds keys and mouse buttons to controller buttons: how it is parsed,
 * created, completed with defaults and edited in place. The grammar tests hand strings straight to
 * parse_keys and read the complaints from standard error through LogCapture. The fixture tests go
 * through load_keys and keys_write_binding on a real file in a temporary directory, then compare
 * both the KeyBindings and the exact bytes on disk.
 */
#include "video/frontend/key_file.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/frontend/log_capture.h"
#include "video/pad_state.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a new directory. path names a file in it that does not exist until write(),
// load_keys or keys_write_binding creates it.
class KeyFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "keys_XXXXXX").string();
        // mkdtemp puts the final name into the buffer it is given, so it needs the writable data()
        // and tmpl is copied to root only afterwards.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        path = root + "/keys.txt";
    }
    void TearDown() override { fs::remove_all(root); }
    // Binary mode keeps line endings as they are given. The temporary stream closes at the end of
    // the statement, so the text is on disk before the next call reads it.
    void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    // A file that cannot be opened reads as an empty string.
    std::string read() {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string root, path;
};

// A match needs all five fields equal. A mouse binding is looked up with scancode 0 and a bit in
// mouse: 1 for left, 2 for middle, 16 for X2. A key binding has mouse 0.
bool has(const KeyBindings& keys, bool classic, uint32_t bits, int scancode, unsigned mouse = 0, bool drag = false) {
    for (const Binding& b : keys.bindings)
        if (b.classic == classic && b.bits == bits && b.scancode == scancode && b.mouse == mouse && b.drag == drag)
            return true;
    return false;
}

// Nothing is written beforehand, so load_keys has to create the file, log that it did so and fill
// keys from the same text.
TEST_F(KeyFileTest, AMissingFileGetsTheDefaultTextByteForByte) {
    KeyBindings keys;
    LogCapture log;
    load_keys(path, keys);
    EXPECT_EQ(read(), kDefaultKeys);
    EXPECT_EQ(log.text(), "video: wrote the default keys to " + path + "\n");
    // The whole text parses without a complaint.
    EXPECT_EQ(keys.input, 0);
    EXPECT_TRUE(keys.face_by_label);
    EXPECT_FLOAT_EQ(keys.dead_zone, 0.15f);
    EXPECT_TRUE(has(keys, false, kRemoteA, SDL_SCANCODE_KP_ENTER));
    EXPECT_TRUE(has(keys, false, kRemoteA, 0, 1));
    EXPECT_TRUE(has(keys, true, kClassicZL, SDL_SCANCODE_TAB));
    EXPECT_TRUE(has(keys, true, kClassicLeftStickRight, SDL_SCANCODE_D));
    // The program entry keeps a key file that carries this mark.
    EXPECT_NE(std::string(kDefaultKeys).find("keys-version: 4"), std::string::npos);
    EXPECT_EQ(std::string(kDefaultKeys).back(), '\n');
}

// Every row is parsed on its own, and a scancode of -1 means that it must leave no binding. Empty
// items in a list are skipped, so "Space,, ,J" ends with J, and "A =" gives neither a binding nor
// a complaint. After the unknown section [Pad] the line still counts as a Remote one.
TEST(KeyGrammar, LinesAndTheirComplaints) {
    const struct {
        const char* text;
        const char* log;  // the complaint, after "video: f:N: "
        bool classic;
        uint32_t bits;
        int scancode;
        unsigned mouse;
    } cases[] = {
        {"[Classic Controller]\na = mouse left, space", "", true, kClassicA, SDL_SCANCODE_SPACE, 0},
        {"[classic]\nA = Space,, ,J", "", true, kClassicA, SDL_SCANCODE_J, 0},
        {"[Classic Controller\nZR = Left Shift", "", true, kClassicZR, SDL_SCANCODE_LSHIFT, 0},
        {"  [ Remote ]  \n  Stick Up = Drag Middle \r", "", false, kRemoteStickUp, 0, 2},
        {"Raise Alt = F5", "", false, kRemoteRaiseAlt, SDL_SCANCODE_F5, 0},
        {"[Classic]\nA =", "", true, 0, -1, 0},
        {"[Classic]\nJump = Space", "not a Classic Controller button", true, 0, -1, 0},
        {"[Classic]\nShake = Space", "not a Classic Controller button", true, 0, -1, 0},
        {"Home = H", "not a Remote button", false, 0, -1, 0},
        {"just words", "not a Remote button", false, 0, -1, 0},
        {"A = Nokey", "no key named \"Nokey\"", false, 0, -1, 0},
        {"[Pad]\nA = J", "no section [Pad] ([Wii Remote], [Classic Controller])", false, kRemoteA, SDL_SCANCODE_J, 0},
        {"[Classic]\nInput = sometimes", "Input is Auto, Pad or Keyboard", true, 0, -1, 0},
        {"[Classic]\nFace Buttons = up", "Face Buttons is Position or Label", true, 0, -1, 0},
    };
    for (const auto& c : cases) {
        KeyBindings keys;
        LogCapture log;
        parse_keys(c.text, "f", true, keys);
        std::string text = log.text();
        if (*c.log) {
            // The line number depends on the row, so the complaint is searched for after a colon
            // and the fixed start of the message is checked separately.
            EXPECT_NE(text.find(std::string(": ") + c.log), std::string::npos) << c.text << " -> " << text;
            // rfind with position 0 can match only at the very start, which makes it a "starts
            // with" test.
            EXPECT_EQ(text.rfind("video: f:", 0), 0u) << text;
        } else {
            EXPECT_EQ(text, "") << c.text;
        }
        // These rows stop here, since back() on an empty vector is undefined.
        if (c.scancode < 0) {
            EXPECT_TRUE(keys.bindings.empty()) << c.text;
            continue;
        }
        ASSERT_FALSE(keys.bindings.empty()) << c.text;
        // Only the last binding is compared. In "a = mouse left, space" that is the Space key,
        // hence mouse 0 in that row.
        const Binding& b = keys.bindings.back();
        EXPECT_EQ(b.classic, c.classic) << c.text;
        EXPECT_EQ(b.bits, c.bits) << c.text;
        EXPECT_EQ(b.scancode, c.scancode) << c.text;
        EXPECT_EQ(b.mouse, c.mouse) << c.text;
    }
}

TEST(KeyGrammar, LineNumbersCountEveryLine) {
    KeyBindings keys;
    LogCapture log;
    parse_keys("# one\n\nA = Return\n[Classic]\nJump = Space\n", "keys.txt", true, keys);
    EXPECT_EQ(log.text().rfind("video: keys.txt:5: not a Classic Controller button", 0), 0u) << log.text();
    EXPECT_EQ(keys.bindings.size(), 1u);
}

// Input is stored as 0 for Auto, 1 for Pad and 2 for Keyboard. The dead zone is held between 0 and
// 0.9, so -1 becomes 0 and 2 becomes 0.9. A number at the start of the value is used and the rest
// ignored, while a value that starts with a word gives 0.
TEST(KeyGrammar, Settings) {
    const struct {
        const char* text;
        int input;
        bool by_label;
        float zone;
    } cases[] = {
        {"[Classic]\nInput = keyboard\nFace Buttons = POSITION\nDead Zone = 0.3", 2, false, 0.3f},
        {"[Classic]\nInput = Pad\nFace Buttons = Label\nDead Zone = -1", 1, true, 0},
        {"[Classic]\ndead zone = 2", 0, false, 0.9f},
        {"[Classic]\nDead Zone = .25 or so", 0, false, 0.25f},
        {"[Classic]\nDead Zone = about 0.2", 0, false, 0},
        {"Input = Keyboard", 0, false, 0.15f},  // not a Remote name
    };
    for (const auto& c : cases) {
        // A new object for each row, so settings that the text leaves out show their initial
        // values, such as 0.15 for the dead zone.
        KeyBindings keys;
        LogCapture log;
        parse_keys(c.text, "f", true, keys);
        EXPECT_EQ(keys.input, c.input) << c.text;
        EXPECT_EQ(keys.face_by_label, c.by_label) << c.text;
        EXPECT_FLOAT_EQ(keys.dead_zone, c.zone) << c.text;
    }
}

TEST_F(KeyFileTest, AFileWithoutClassicSectionGetsTheDefaultOne) {
    write("A = G\nB = Mouse X2\n");
    KeyBindings keys;
    // Values unlike the defaults, so the checks below can tell that the default Classic section
    // brought its settings along with its bindings.
    keys.input = 2;
    keys.dead_zone = 0.5f;
    LogCapture log;
    load_keys(path, keys);
    EXPECT_EQ(log.text(), "");
    EXPECT_TRUE(has(keys, false, kRemoteA, SDL_SCANCODE_G));
    EXPECT_TRUE(has(keys, false, kRemoteB, 0, 16));
    EXPECT_FALSE(has(keys, false, kRemoteA, SDL_SCANCODE_RETURN));  // the default Remote lines are not added
    EXPECT_TRUE(has(keys, true, kClassicA, SDL_SCANCODE_SPACE));
    EXPECT_EQ(keys.input, 0);
    EXPECT_TRUE(keys.face_by_label);
    EXPECT_FLOAT_EQ(keys.dead_zone, 0.15f);
    EXPECT_EQ(read(), "A = G\nB = Mouse X2\n");
}

// A Classic section of the file's own, even with one line, keeps the default section out: one
// binding results and the earlier input value stays.
TEST_F(KeyFileTest, SettingsPersistWhenAFileLeavesThemOut) {
    write("[Classic]\nA = J\n");
    KeyBindings keys;
    keys.input = 2;
    load_keys(path, keys);
    EXPECT_EQ(keys.input, 2);
    EXPECT_EQ(keys.bindings.size(), 1u);
}

TEST_F(KeyFileTest, RebindingRewritesOnlyTheButtonsLines) {
    KeyBindings keys;
    load_keys(path, keys);
    keys_write_binding(path, "ZL", "G");
    keys_write_binding(path, "Minus", "G");
    std::string expected = kDefaultKeys;
    // Changes the first match only. The spacing and the newline in the search text must agree with
    // the default text exactly, or the assertion fails.
    auto replace = [&](const std::string& from, const std::string& to) {
        size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("ZL    = F, Tab\n", "ZL = G\n");
    replace("Minus = F, Tab\n", "Minus = G\n");
    // The Remote section's Minus line stays.
    for (size_t at = 0; (at = expected.find('\n', at)) != std::string::npos; at += 2) expected.insert(at, "\r");
    // The writer saves with CRLF, so each newline of the expected text got a carriage return. The
    // step of 2 passes the inserted pair; a step of 1 would find the same newline again without
    // end.
    EXPECT_EQ(read(), expected);
    // Loads into the same object, which shows that old bindings are dropped: F no longer counts
    // for ZL.
    load_keys(path, keys);
    EXPECT_TRUE(has(keys, true, kClassicZL, SDL_SCANCODE_G));
    EXPECT_FALSE(has(keys, true, kClassicZL, SDL_SCANCODE_F));
    EXPECT_TRUE(has(keys, false, kRemoteMinus, SDL_SCANCODE_Q));
}

// A new line goes right after the last Classic binding, ahead of a trailing comment and the next
// section. Without a Classic header it goes at the end of the file, and a missing file is created
// with that line alone.
TEST_F(KeyFileTest, RebindingInsertsWhereTheClassicBindingsEnd) {
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"A = J\n[Classic Controller]\nX = K\n# end\n[Wii Remote]\nB = C\n",
         "A = J\r\n[Classic Controller]\r\nX = K\r\nZR = G\r\n# end\r\n[Wii Remote]\r\nB = C\r\n"},
        {"A = J\n", "A = J\r\nZR = G\r\n"},
        {"", "ZR = G\r\n"},
        // A line indented by hand is still the one replaced.
        {"[Classic]\n  zr  = H\n", "[Classic]\r\nZR = G\r\n"},
        {"[classic]\nZR = H\n", "[classic]\r\nZR = H\r\nZR = G\r\n"},  // the writer's header match is exact
    };
    for (const auto& c : cases) {
        // An empty text stands for a missing file, so the one left by the previous case has to go.
        if (*c.before) write(c.before);
        else fs::remove(path);
        keys_write_binding(path, "ZR", "G");
        EXPECT_EQ(read(), c.after) << c.before;
    }
}

}  // namespace
