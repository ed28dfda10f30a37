// The toolkit's AX voice driver on the real mixer: a voice's envelope rises
// through its attack, holds, and its release fades it out and stops it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "hw/audio_dsp.h"
#include "hw/hw_lock.h"
#include "runtime/console.h"
#include "sample/disc/adpcm_encoder.h"
#include "sample/toolkit/adpcm_header.h"
#include "sample/toolkit/guest_audio.h"
#include "sample/toolkit/guest_ax.h"
#include "sample/toolkit/guest_hw.h"
#include "sample/toolkit/guest_memory.h"
#include "tests/support/guest_harness.h"

namespace {

using namespace guest;

constexpr uint32_t kHeader = inprocess::kJobData;           // the sound's header
constexpr uint32_t kFrames = inprocess::kJobData + 0x1000;  // its frames, on their way to ARAM
constexpr uint32_t kAram = 0x40000;

// The loudest sample of the output frame the mixer wrote last, after the next
// audio frame has gone out.
int next_frame_peak(PPCContext& ctx) {
    const uint32_t played = ax::frames_played();
    while (ax::frames_played() == played) ppc_idle(ctx);
    const uint32_t stereo = ax::kStereoOut + 0x280 * (ax::frames_played() & 1);
    int peak = 0;
    for (uint32_t i = 0; i < ax::kFrameSamples * 2; ++i) peak = std::max(peak, std::abs(int{static_cast<int16_t>(r16(stereo + 2 * i))}));
    return peak;
}

TEST(AxVoices, EnvelopeAttacksHoldsAndReleasesToAStop) {
    // A looping 500 Hz sine: 64 samples a period, a lead-in period and a loop of 8.
    std::vector<int16_t> pcm(64 * 9);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(20000 * std::sin(2 * M_PI * i / 64));
    const std::vector<uint8_t> sound = adpcm_encode(pcm, 32000, 64);

    g_gamecube = 1;
    inprocess::GuestHarness& h = inprocess::GuestHarness::start({});
    {
        std::lock_guard lock(g_hw);
        dsp_init();  // ARAM and the DSP, as the boot sets them up (the harness skips it)
    }
    std::vector<int> attack, hold, release;
    bool stopped = false;
    h.run([&](PPCContext& ctx, uint64_t) {
        hw::init(ctx);
        ax::start(ctx);
        for (uint32_t i = 0; i < adpcm_header::kSize; ++i) w8(kHeader + i, sound[i]);
        const uint32_t frame_bytes = static_cast<uint32_t>(sound.size()) - adpcm_header::kSize;
        for (uint32_t i = 0; i < frame_bytes; ++i) w8(kFrames + i, sound[adpcm_header::kSize + i]);
        audio::aram_dma(ctx, kFrames & 0x01FFFFFF, kAram, (frame_bytes + 31) & ~31u, false);
        ax::voice_start(3, {.sound = {kHeader, kAram},
                            .envelope = {.attack_frames = 8, .decay_frames = 0, .sustain = ax::kFullVolume,
                                         .release_frames = 6}});
        for (int f = 0; f < 8; ++f) attack.push_back(next_frame_peak(ctx));
        for (int f = 0; f < 6; ++f) hold.push_back(next_frame_peak(ctx));
        ax::voice_release(3);
        for (int f = 0; f < 10; ++f) release.push_back(next_frame_peak(ctx));
        stopped = !ax::voice_running(3);
    }, 1);

    for (size_t f = 1; f < attack.size(); ++f) EXPECT_GT(attack[f], attack[f - 1]) << "attack frame " << f;
    for (int peak : hold) EXPECT_NEAR(peak, 20000, 1500) << "held at full volume";
    EXPECT_LT(release[4], hold.back() / 2) << "the release fades";
    EXPECT_EQ(release.back(), 0) << "silent once released";
    EXPECT_TRUE(stopped);
}

}  // namespace
