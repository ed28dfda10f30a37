// The host device path end to end: blocks played through SDL's disk driver,
// which writes what the device plays to a file at the device's own pace. Each
// block is a level of its own (left positive, right negative), so the file
// shows the blocks' order, the channels and, by each level's length, that
// every block was played at its own rate. The test waits on the file's
// contents, with an overall time limit as the failure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_output_device.h"
#include "audio/audio_output_player.h"
#include "platform/steady_clock.h"

namespace {

namespace fs = std::filesystem;

struct Level {
    int16_t left, right;
    uint32_t rate, frames;
};

std::vector<uint8_t> console_block(const Level& level) {
    std::vector<uint8_t> b;
    for (uint32_t i = 0; i < level.frames; ++i)
        for (int16_t s : {level.right, level.left}) {
            b.push_back(static_cast<uint16_t>(s) >> 8);
            b.push_back(s & 0xFF);
        }
    return b;
}

struct LevelRun {
    size_t level, frames, end;
};

// Runs of device frames that sit within 3 % of one of the levels.
std::vector<LevelRun> level_runs(const std::vector<int16_t>& played, const std::vector<Level>& levels) {
    std::vector<LevelRun> runs;
    const auto near = [](int sample, int level) { return std::abs(sample - level) <= std::abs(level) * 3 / 100; };
    for (size_t i = 0; i + 1 < played.size(); i += 2) {
        size_t found = levels.size();
        for (size_t k = 0; k < levels.size(); ++k)
            if (near(played[i], levels[k].left) && near(played[i + 1], levels[k].right)) found = k;
        if (found == levels.size()) continue;
        if (!runs.empty() && runs.back().level == found && runs.back().end == i / 2) {
            ++runs.back().frames;
            ++runs.back().end;
        } else {
            runs.push_back({found, 1, i / 2 + 1});
        }
    }
    std::erase_if(runs, [](const LevelRun& r) { return r.frames < 32; });  // passing through on a transition
    return runs;
}

std::vector<int16_t> read_samples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<int16_t> samples(bytes.size() / 2);
    // An empty file leaves both vectors without storage: memcpy wants none null.
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

TEST(AudioDevice, BlocksReachTheDeviceInOrderAtTheirRates) {
    const std::string path = (fs::path(testing::TempDir()) / "audio_device_out.raw").string();
    fs::remove(path);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    auto device = SdlAudioDevice::open();
    ASSERT_TRUE(device);
    AudioPlayer player(device.get(), nullptr, false);

    // 12 ms each, 96 ms in all: under the 100 ms at which blocks are dropped.
    std::vector<Level> levels;
    for (int k = 0; k < 8; ++k)
        levels.push_back({static_cast<int16_t>(2000 * (k + 1)), static_cast<int16_t>(-1500 * (k + 1)),
                          k < 4 ? 32'000u : 48'000u, k < 4 ? 384u : 576u});
    for (const Level& level : levels) {
        const auto b = console_block(level);
        player.play(b.data(), level.frames, level.rate);
    }
    EXPECT_EQ(player.dropped(), 0u);

    std::vector<LevelRun> runs;
    const int64_t limit = steady_ns() + 10'000'000'000;
    while (steady_ns() < limit) {
        const auto played = read_samples(path);
        runs = level_runs(played, levels);
        // Done once the last level has been followed by a device buffer of silence.
        if (!runs.empty() && runs.back().level == levels.size() - 1 && played.size() / 2 > runs.back().end + 256)
            break;
        std::this_thread::yield();
    }
    const double device_ms = device->device_rate() / 1000.0;
    device.reset();

    ASSERT_EQ(runs.size(), levels.size());
    for (size_t k = 0; k < levels.size(); ++k) {
        EXPECT_EQ(runs[k].level, k);
        // 12 ms of device frames, less the resampler's edges, give or take the speed.
        EXPECT_GT(runs[k].frames, 0.85 * 12 * device_ms) << k;
        EXPECT_LT(runs[k].frames, 1.03 * 12 * device_ms) << k;
    }
}

}  // namespace
