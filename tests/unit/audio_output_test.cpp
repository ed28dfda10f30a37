// The audio output: the speed controller's figures, the player's handling of
// blocks (sample order, underruns, overruns, rate changes, steering) against
// a recording sink, the WAV dump as read by soxi, and audio_init without a
// device in a child process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/audio_output_player.h"
#include "audio/audio_output_speed.h"
#include "audio/audio_output_wav.h"

using testing::HasSubstr;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

namespace fs = std::filesystem;

// A block in the console's order: big-endian right, then left.
std::vector<uint8_t> block(uint32_t frames, int16_t left, int16_t right) {
    std::vector<uint8_t> b;
    for (uint32_t i = 0; i < frames; ++i)
        for (int16_t s : {right, left}) {
            // The cast to uint16_t comes before the shift so that a negative sample gives its
            // plain high byte: -2 becomes 0xFFFE and is stored as 0xFF, 0xFE.
            b.push_back(static_cast<uint16_t>(s) >> 8);
            b.push_back(s & 0xFF);
        }
    return b;
}

// Stands in for the device. Nothing drains it: put() only adds to `queued`, so a test that needs a
// certain fill level, or an empty queue, assigns `queued` itself before the next block.
struct RecordingSink : AudioSink {
    size_t queued = 0;
    uint32_t rate = 32'000;
    bool running = false;
    float speed = 1.0f;
    std::vector<int16_t> played;

    void set_input_rate(uint32_t r) override { rate = r; }
    size_t queued_bytes() override { return queued; }
    void put(const int16_t* lr, uint32_t frames) override {
        played.insert(played.end(), lr, lr + frames * 2);
        // A stereo frame of 16-bit samples takes 4 bytes, so 20 ms at 32 kHz is 640 frames or
        // 2,560 bytes.
        queued += frames * 4;
    }
    void pause() override { running = false; }
    void resume() override { running = true; }
    void set_speed(float s) override { speed = s; }
};

std::string temp_path(const std::string& name) { return (fs::path(testing::TempDir()) / name).string(); }

std::string soxi(const char* option, const std::string& path) {
    // Standard error is merged into the result, so if soxi is absent or rejects the file, its
    // message shows up in the failed comparison.
    const std::string command = std::string("soxi ") + option + " '" + path + "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "popen failed";
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, pipe)) out += buf;
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The empty braces become the end-of-stream iterator. A file that can't be opened yields an
    // empty vector.
    return {std::istreambuf_iterator<char>(in), {}};
}

uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
    // Assembles a little-endian value without a bounds check, so `b` must hold four bytes from
    // `at`. The top byte is widened first because shifting a promoted int by 24 could reach its
    // sign bit.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}

TEST(AudioSpeed, ForSmoothedQueue) {
    // The unclamped rows all lie on 1 + (smoothed - 0.02) / 4: 0.05 is 0.03 over the target,
    // giving 1.0075. For 0.2 the same line would give 1.045, which the cap turns into 1.02.
    const struct {
        double smoothed, speed;
    } cases[] = {
        {0.02, 1.0},       // on target
        {0.025, 1.00125},  // gentle correction
        {0.015, 0.99875},
        {0.05, 1.0075},  // beyond 10 ms off: up to 2 %
        {0.2, 1.02},     // clamped
        {0.0, 0.995},
    };
    for (const auto& c : cases) EXPECT_NEAR(audio_speed::for_queue(c.smoothed), c.speed, 1e-12) << c.smoothed;
}

TEST(AudioSpeed, ControllerSmoothsSlowly) {
    SpeedController controller;
    // One update moves the average by a hundredth of the gap: 0.02 + (0.12 - 0.02) / 100 = 0.021.
    // The returned speed is taken from that new average, not from the raw reading.
    EXPECT_NEAR(controller.update(0.12), audio_speed::for_queue(0.021), 1e-12);
    EXPECT_NEAR(controller.smoothed(), 0.021, 1e-12);
    controller.restart();
    EXPECT_EQ(controller.smoothed(), 0.02);
}

class AudioPlayerTest : public testing::Test {
protected:
    void play(uint32_t frames, uint32_t rate = 32'000) {
        const auto b = block(frames, 100, -100);
        player.play(b.data(), frames, rate);
    }
    // Queues 20 ms at 32 kHz, which starts the device.
    void start() {
        play(640);
        // A fatal assertion in a helper only leaves the helper, so the calling test goes on even
        // if this fails.
        ASSERT_TRUE(sink.running);
    }

    // Must stay declared before the player, which is constructed with its address; members are
    // also destroyed in reverse order, so the sink outlives the player.
    RecordingSink sink;
    AudioPlayer player{&sink, nullptr, false};
};

TEST_F(AudioPlayerTest, PlaysLeftThenRightFromTheConsoleOrder) {
    // Two frames, right sample first: right 0x1234 and left 0x5678, then right 0xFFFE (-2) and
    // left 0x0001.
    const uint8_t b[] = {0x12, 0x34, 0x56, 0x78, 0xFF, 0xFE, 0x00, 0x01};
    player.play(b, 2, 32'000);
    EXPECT_THAT(sink.played, testing::ElementsAre(0x5678, 0x1234, 0x0001, -2));
}

TEST_F(AudioPlayerTest, StaysPausedUntilTwentyMillisecondsAreQueued) {
    play(320);  // 10 ms
    EXPECT_FALSE(sink.running);
    play(319);  // 10 ms + 319 frames: just short
    EXPECT_FALSE(sink.running);
    play(1);
    EXPECT_TRUE(sink.running);
    // Blocks are handed to the sink while it is still paused; the pause holds back playback, not
    // queueing.
    EXPECT_EQ(sink.played.size(), 640u * 2);
}

TEST_F(AudioPlayerTest, DropsBlocksBeyondOneHundredMilliseconds) {
    start();
    sink.queued = 7'680;  // 60 ms
    play(160);
    EXPECT_EQ(sink.played.size(), 800u * 2);

    CaptureStderr();
    // The limit is 100 ms × 32 frames × 4 bytes = 12,800 bytes. A dropped block isn't put, so
    // `queued` stays at 13,000 and each of the 101 blocks meets the same condition.
    sink.queued = 13'000;  // above 12,800
    for (int i = 0; i < 101; ++i) play(160);
    const std::string log = GetCapturedStderr();
    EXPECT_EQ(sink.played.size(), 800u * 2);
    EXPECT_EQ(player.dropped(), 101u);
    EXPECT_EQ(log,
              "audio: 1 blocks dropped (the device is behind)\n"
              "audio: 101 blocks dropped (the device is behind)\n");

    // The level is judged before the new block is added, and only a level above the limit drops
    // it.
    sink.queued = 12'800;  // exactly 100 ms is still queued
    play(160);
    EXPECT_EQ(sink.played.size(), 960u * 2);
}

TEST_F(AudioPlayerTest, UnderrunPausesUntilTheQueueIsRebuilt) {
    start();
    CaptureStderr();
    // An empty queue while the device runs is an underrun. The block that finds it is still queued
    // and counts towards the next 20 ms.
    sink.queued = 0;
    play(320);
    EXPECT_FALSE(sink.running);
    EXPECT_FALSE(player.playing());
    EXPECT_EQ(player.underruns(), 1u);
    EXPECT_EQ(GetCapturedStderr(), "audio: 1 underruns\n");

    play(319);  // 10 ms queued + 319 frames
    EXPECT_FALSE(sink.running);
    play(1);
    EXPECT_TRUE(sink.running);
    EXPECT_EQ(player.smoothed(), 0.02);

    // Logged sparsely: the 21st underrun is the next line.
    CaptureStderr();
    // Each 640-frame block refills the full 20 ms and restarts the device within the same pass, so
    // the next emptied queue counts as a new underrun.
    for (int i = 2; i <= 21; ++i) {
        sink.queued = 0;
        play(640);
    }
    EXPECT_EQ(GetCapturedStderr(), "audio: 21 underruns\n");
}

TEST_F(AudioPlayerTest, RateChangeRedeclaresTheInputAndItsLimits) {
    start();
    // 13,000 bytes are 3,250 frames: about 101.6 ms at 32 kHz but only 67.7 ms at 48 kHz.
    sink.queued = 13'000;  // over 100 ms at 32 kHz, not at 48 kHz
    play(240, 48'000);
    EXPECT_EQ(sink.rate, 48'000u);
    EXPECT_EQ(player.dropped(), 0u);
    // The queue now stands at 13,960 bytes, above the 32 kHz limit, yet the sink must still be
    // told of the new rate.
    play(160, 32'000);
    EXPECT_EQ(sink.rate, 32'000u);
}

TEST_F(AudioPlayerTest, SpeedFollowsTheQueue) {
    start();
    for (int i = 0; i < 500; ++i) {
        // Set again on every pass because each put adds 640 bytes, which would otherwise soon push
        // the queue past the drop limit.
        sink.queued = 2'560;  // held at 20 ms
        play(160);
    }
    EXPECT_EQ(sink.speed, 1.0f);
    for (int i = 0; i < 500; ++i) {
        sink.queued = 7'680;  // held at 60 ms
        play(160);
    }
    // The average closes in on 60 ms, where the speed would be 1 + 0.04 / 4 = 1.01. After 500
    // steps under one percent of the gap is left, hence the bound just below.
    EXPECT_GT(sink.speed, 1.009f);
    EXPECT_LE(sink.speed, 1.02f);
    for (int i = 0; i < 1000; ++i) {
        sink.queued = 640;  // held at 5 ms
        play(160);
    }
    // At 5 ms the speed settles near 1 - 0.015 / 4 = 0.99625.
    EXPECT_LT(sink.speed, 0.997f);
    EXPECT_GE(sink.speed, 0.995f);
}

TEST(AudioPlayerDebug, LogsTheQueueEveryThousandthBlock) {
    RecordingSink sink;
    AudioPlayer player(&sink, nullptr, true);
    const auto b = block(640, 1, 1);
    player.play(b.data(), 640, 32'000);
    CaptureStderr();
    // With 1,999 blocks the capture sees a single report; one more block would bring a second.
    for (int i = 0; i < 1999; ++i) {
        sink.queued = 2'560;
        player.play(b.data(), 160, 32'000);
    }
    EXPECT_EQ(GetCapturedStderr(), "audio: queue 20.0 ms (smoothed 20.0), speed 1.0000\n");
}

TEST(AudioWavDump, HeaderFollowsEachSecondAndTheClose) {
    const std::string path = temp_path("dump_seconds.wav");
    WavDump dump(path);
    ASSERT_TRUE(dump.is_open());
    // The header is already valid on opening, before a block has arrived.
    EXPECT_EQ(soxi("-s", path), "0");
    const auto b = block(160, 0x1234, -2);
    // Without a sink the player still passes blocks to the dump.
    AudioPlayer player(nullptr, &dump, false);
    for (int i = 0; i < 199; ++i) player.play(b.data(), 160, 32'000);  // 31,840 frames
    // Offset 40 of the 44-byte header holds the size of the sample data. It still reads 0 although
    // 199 blocks have been played.
    EXPECT_EQ(u32_at(file_bytes(path), 40), 0u);
    player.play(b.data(), 160, 32'000);  // one second: 128,000 bytes
    EXPECT_EQ(u32_at(file_bytes(path), 40), 128'000u);
    for (int i = 0; i < 50; ++i) player.play(b.data(), 160, 32'000);
    EXPECT_EQ(soxi("-s", path), "32000");  // the header lags until the next second
    player.play(b.data(), 0, 32'000);      // nothing, not even a write
    dump.close();

    EXPECT_EQ(soxi("-r", path), "32000");
    EXPECT_EQ(soxi("-c", path), "2");
    EXPECT_EQ(soxi("-s", path), "40000");
    const auto bytes = file_bytes(path);
    ASSERT_EQ(bytes.size(), 44u + 160'000);
    // The size at offset 4 leaves out the first 8 bytes of the file: 44 + 160,000 - 8 = 160,036.
    EXPECT_EQ(u32_at(bytes, 4), 160'036u);
    EXPECT_EQ(u32_at(bytes, 44), 0xFFFE1234u);  // left 0x1234 first, little-endian
}

TEST(AudioWavDump, TakesTheFirstBlocksRate) {
    const std::string path = temp_path("dump_rate.wav");
    {
        // The inner scope ends the dump through its destructor, which has to complete the header
        // without a call to close().
        WavDump dump(path);
        const auto b = block(480, 1, 2);
        dump.write(reinterpret_cast<const int16_t*>(b.data()), 480, 48'000);
        // A later rate neither changes the header nor converts the samples: both blocks count in
        // full, 960 frames at 48 kHz.
        dump.write(reinterpret_cast<const int16_t*>(b.data()), 480, 32'000);
    }
    EXPECT_EQ(soxi("-r", path), "48000");
    EXPECT_EQ(soxi("-s", path), "960");
}

TEST(AudioWavDump, StopsAtTheSizeAHeaderCanHold) {
    const std::string path = temp_path("dump_full.wav");
    WavDump dump(path, 1'000);
    const std::vector<int16_t> lr(320);
    CaptureStderr();
    // Each write is 160 × 4 = 640 bytes. The second would reach 1,280, over the 1,000 allowed, so
    // it is left out whole rather than cut.
    for (int i = 0; i < 3; ++i) dump.write(lr.data(), 160, 32'000);
    EXPECT_THAT(GetCapturedStderr(), HasSubstr("audio: the WAV dump is full"));
    dump.close();
    EXPECT_EQ(soxi("-s", path), "160");
    EXPECT_EQ(fs::file_size(path), 44u + 640);
}

TEST(AudioWavDump, UnwritablePathIsSilentlyAbsent) {
    WavDump dump(temp_path("no_such_dir/dump.wav"));
    EXPECT_FALSE(dump.is_open());
    const std::vector<int16_t> lr(4);
    // With no file open, write and close must do nothing.
    dump.write(lr.data(), 2, 32'000);
    dump.close();
}

// audio_init acts once per process: each case runs in a child of its own.
class AudioInitTest : public testing::Test {
protected:
    // In this style the child runs the test binary afresh up to the death statement instead of
    // continuing from a bare fork.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(AudioInitTest, WithoutAudioBlocksOnlyReachTheDumpWhoseHeaderIsFinishedAtExit) {
    const std::string path = temp_path("init_dump.wav");
    // Clears what an earlier run may have left, so the checks below can only read the child's
    // file.
    fs::remove(path);
    // The 1,600 frames are far less than a second, so the header's count can only come from the
    // work done at exit. std::exit runs the exit handlers and static destructors; an abrupt _exit
    // would skip them.
    EXPECT_EXIT(
        {
            setenv("PELLAM_AUDIODUMP", path.c_str(), 1);
            audio_init(false);
            const auto b = block(160, 0x0102, 0x0304);
            for (int i = 0; i < 10; ++i) audio_play(b.data(), 160, 32'000);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(soxi("-r", path), "32000");
    EXPECT_EQ(soxi("-c", path), "2");
    EXPECT_EQ(soxi("-s", path), "1600");
    // Left 0x0102 is stored as 02 01 and right 0x0304 as 04 03, which read together as 0x03040102.
    EXPECT_EQ(u32_at(file_bytes(path), 44), 0x03040102u);
}

TEST_F(AudioInitTest, WithoutAudioOrDumpPlayingIsHarmless) {
    // The anchored pattern demands that "played" is all the child writes to standard error, so a
    // warning from audio_init or audio_play would fail the test.
    EXPECT_EXIT(
        {
            unsetenv("PELLAM_AUDIODUMP");
            audio_init(false);
            const auto b = block(160, 1, 2);
            audio_play(b.data(), 160, 32'000);
            audio_play(b.data(), 0, 48'000);
            std::fprintf(stderr, "played");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^played$");
}

}  // namespace
