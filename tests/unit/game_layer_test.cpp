// Game layers: registration, the install step, and this game's console writer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "boot/game_layer.h"
#include "runtime/guest_memory.h"
#include "runtime/module.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Leaves a mark in r3, so a call that still reached this body instead of the console writer would
// not return the byte count the tests expect.
void console_body(PPCContext& ctx) { ctx.r[3] = 0xDEAD; }
void shared_body(PPCContext&) {}
void first_hook(PPCContext&) {}
void second_hook(PPCContext&) {}

PPCFunc console_slot, shared_slot;

// Each row ties a name to its own body and to the slot through which it is called. Hooking a name
// replaces the function in the slot. The row with a null name ends the table.
const PPCHook kHooks[] = {
    {"qz_write_console", 0, console_body, &console_slot},
    {"shared_fn", 0, shared_body, &shared_slot},
    {nullptr, 0, nullptr, nullptr},
};
PPCModule tables = {nullptr, 0, kHooks, nullptr, nullptr, 0, nullptr};

// The line printed shows when the step ran in relation to the log. Both layers hook the same name,
// so the order of installation decides what the slot holds in the end.
void install_first() {
    fputs("first installed\n", stderr);
    ppc_hook("shared_fn", first_hook);
}
void install_second() {
    fputs("second installed\n", stderr);
    ppc_hook("shared_fn", second_hook);
}

class GameLayers : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(mem_init()); }
    void SetUp() override {
        // The list of layers is shared by the whole process, and the tests add to it or clear it.
        // It is saved here and put back in TearDown. The slots are reset as well, since an
        // installed hook would otherwise stay for the next test.
        registered_ = layers();
        g_ppc_module = &tables;
        console_slot = console_body;
        shared_slot = shared_body;
    }
    void TearDown() override {
        layers() = registered_;
        g_ppc_module = nullptr;
    }

    // The install function of the layer registered under `name`.
    static void (*install_of(const char* name))() {
        for (const Layer& layer : layers())
            if (strcmp(layer.name, name) == 0) return layer.install;
        return nullptr;
    }

private:
    std::vector<Layer> registered_;
};

TEST_F(GameLayers, EachLayerIsLoggedThenInstalledInRegistrationOrder) {
    // This game's layer registers itself before main; these two follow it.
    RtGameLayer first("First layer", install_first);
    RtGameLayer second("Second layer", install_second);
    CaptureStderr();
    rt_game_install();
    EXPECT_EQ(GetCapturedStderr(),
              "kestrel: game layer Tandemry Kip 2\n"
              "kestrel: game layer First layer\n"
              "first installed\n"
              "kestrel: game layer Second layer\n"
              "second installed\n");
    EXPECT_EQ(shared_slot, second_hook) << "the later layer's hook of a name replaces the earlier one";
    EXPECT_NE(console_slot, console_body);
}

TEST_F(GameLayers, WithoutLayersNothingIsLoggedOrInstalled) {
    layers().clear();
    CaptureStderr();
    rt_game_install();
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(console_slot, console_body);
    EXPECT_EQ(shared_slot, shared_body);
}

// Standard output sent to a temporary file, read back without flushing it
// ourselves, so what the writer did not flush is not seen.
class StdoutFile {
public:
    StdoutFile() : file_(tmpfile()) {
        // Text already buffered belongs to the real output, so it is flushed before descriptor 1
        // is switched. The destructor flushes before switching back for the opposite reason:
        // leftovers go to the file.
        fflush(stdout);
        saved_ = dup(1);
        dup2(fileno(file_), 1);
    }
    ~StdoutFile() {
        fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
        fclose(file_);
    }
    std::string written() const {
        std::string text(4096, '\0');
        // pread leaves the file position alone. Descriptor 1 shares that position, so reading does
        // not disturb later writes. An error or an empty file gives an empty string, and at most
        // 4096 bytes are returned.
        const ssize_t n = pread(fileno(file_), text.data(), text.size(), 0);
        text.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return text;
    }

private:
    FILE* file_;
    int saved_ = -1;
};

TEST_F(GameLayers, ConsoleWriterPrintsTheGuestBytesExactly) {
    auto install = install_of("Tandemry Kip 2");
    ASSERT_NE(install, nullptr);
    install();
    ASSERT_NE(console_slot, console_body);

    // Fifteen bytes without the terminator: six for the line with its ending, the NUL at offset 6,
    // then the rest. That puts "tab" at 0x80100007. The length is always passed on explicitly,
    // since the embedded NUL would cut a C string short.
    const char text[] = "line\r\n\0tab\there";  // no newline added, nothing translated
    mem_write(0x80100000, text, sizeof text - 1);
    const struct {
        const char* what;
        uint32_t address, count;
        std::string out;
    } cases[] = {
        {"cached memory", 0x80100000, sizeof text - 1, std::string(text, sizeof text - 1)},
        {"uncached mirror", 0xC0100000, 6, "line\r\n"},
        {"part of it", 0x80100007, 3, "tab"},
        {"nothing", 0x80100000, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StdoutFile out;
        PPCContext ctx{};
        // The guest passes the address in r3 and the count in r4, and gets the count back in r3.
        // Each case has its own StdoutFile, so output does not add up across cases.
        ctx.r[3] = c.address;
        ctx.r[4] = c.count;
        console_slot(ctx);
        EXPECT_EQ(out.written(), c.out);
        EXPECT_EQ(ctx.r[3], c.count);
    }
}

TEST_F(GameLayers, ConsoleWriteOfNothingStillFlushes) {
    install_of("Tandemry Kip 2")();
    StdoutFile out;
    // Without a newline the text stays buffered even if the stream is line buffered. r4 is zero
    // from the initialisation, so the writer has nothing of its own to print and the text can only
    // appear through its flush.
    fputs("pending", stdout);  // held in the stream's buffer
    PPCContext ctx{};
    ctx.r[3] = 0x80100000;
    console_slot(ctx);
    EXPECT_EQ(out.written(), "pending");
    EXPECT_EQ(ctx.r[3], 0u);
}

using GameLayersDeathTest = GameLayers;

TEST_F(GameLayersDeathTest, ConsoleWriterMissingFromTheModuleStops) {
    const PPCHook others[] = {{"shared_fn", 0, shared_body, &shared_slot}, {nullptr, 0, nullptr, nullptr}};
    PPCModule without = {nullptr, 0, others, nullptr, nullptr, 0, nullptr};
    g_ppc_module = &without;
    // The install step runs in the death test's child process, so its exit with code 1 does not
    // end the test program.
    EXPECT_EXIT(install_of("Tandemry Kip 2")(), testing::ExitedWithCode(1),
                testing::HasSubstr("pellam: qz_write_console is missing from the build\n"));
}

}  // namespace
