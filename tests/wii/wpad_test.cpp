// A Wii guest reads its Remote through the hooked WPAD and KPAD libraries:
// connection callbacks, status records that follow the published host pad
// states, the Classic Controller filter, rumble.
#include <gtest/gtest.h>

#include <cstring>

#include "sample/toolkit/guest_memory.h"
#include "sample/toolkit/guest_wpad.h"
#include "tests/wii/wii_guest.h"
#include "video/pad_states.h"
#include "wii/wii.h"
#include "wii/wpad.h"

namespace {

using namespace guest;
using namespace guest::wpad;

constexpr uint32_t kWord = inprocess::kJobData;
constexpr uint32_t kWord2 = kWord + 4;
constexpr uint32_t kStatus = kWord + 0x100;
constexpr uint32_t kKpad = kWord + 0x200;  // 240 bytes
constexpr uint32_t kInfo = kWord + 0x400;

// One logged callback. In the expected lists `which` is 1 for the connect callback, 2 for the
// extension callback and 3 for the done callback; for the first two, r3 is the channel and r4 the
// reported result or extension type.
struct Call {
    uint32_t which, r3, r4;
    bool operator==(const Call&) const = default;
};

// Log entries are three words, 12 bytes apart. Resetting the count makes each call return only
// what was logged since the previous one, so the tests can tie callbacks to a single retrace.
std::vector<Call> take_calls() {
    std::vector<Call> calls;
    for (uint32_t i = 0; i < r32(kCallCount); ++i)
        calls.push_back({r32(kCallLog + 12 * i), r32(kCallLog + 12 * i + 4), r32(kCallLog + 12 * i + 8)});
    w32(kCallCount, 0);
    return calls;
}

// Copies the bits instead of converting the number: 0x3F800000 must come out as 1.0, not as
// 1065353216.0.
float rf(uint32_t address) {
    const uint32_t bits = r32(address);
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// Guest time passes until connections may be announced.
void wait_fifth_of_a_second(PPCContext& ctx) {
    // The Wii time base runs at 60.75 MHz, so 12,150,000 ticks are 0.2 s. The unsigned difference
    // stays right even if the counter wraps.
    const uint64_t start = ppc_timebase();
    while (ppc_timebase() - start < 12'150'000) ppc_idle(ctx);
}

// Replaces the whole host pad state. Channels beyond the list get a default ClassicState, so
// leaving a pad out unplugs it. The list must not be longer than kPadChannels.
void publish(const RemoteState& remote, std::initializer_list<ClassicState> classic) {
    ClassicState channels[kPadChannels] = {};
    int i = 0;
    for (const ClassicState& c : classic) channels[i++] = c;
    pad_states_publish(remote, channels);
}

// No callbacks from an earlier test stay registered.
void forget_callbacks(PPCContext& ctx) {
    // Address 0 takes a callback out. The guest is shared between tests, so both the registrations
    // and the logged calls of an earlier one would otherwise show up here.
    for (uint32_t ch = 0; ch < 4; ++ch) {
        WPADSetConnectCallback(ctx, ch, 0);
        KPADSetConnectCallback(ctx, ch, 0);
        WPADSetExtensionCallback(ctx, ch, 0);
    }
    w32(kCallCount, 0);
}

void install(bool classic, bool nunchuk) {
    // Makes sure the guest exists before the hooks go in, since a test may be the first to run in
    // the process.
    wii_test::wii_guest();
    wpad_set_classic(classic);
    wpad_set_nunchuk(nunchuk);
    wpad_install();
}

TEST(Wpad, RemoteWithNunchuk) {
    install(false, true);
    RemoteState remote;
    remote.buttons = kRemoteA | kRemoteB;
    remote.shake = true;
    remote.pointer_valid = true;
    remote.pointer_x = 0.25f;
    remote.pointer_y = -0.5f;
    remote.stick_x = 0.5f;
    remote.stick_y = -0.25f;
    publish(remote, {});

    struct Result {
        int32_t probe0, probe1;
        uint32_t type0, type1;
        std::vector<Call> early, announced, later;
        int32_t read1, read2, read_none;
        uint32_t hold1, trigger1, hold2, trigger2, dev_type, dpd_valid, format, untouched;
        float acc_x1, acc_x2, speed2, pos_x, pos_y, stick_x, stick_y, fixed_y;
        uint16_t buttons;
        uint8_t status_type, status_error, stick_bytes[2];
        uint16_t nunchuk_acc[3];
    } r{};
    wii_test::run([&](PPCContext& ctx, uint64_t) {
        forget_callbacks(ctx);
        r.probe0 = WPADProbe(ctx, 0, kWord);
        r.type0 = r32(kWord);
        r.probe1 = WPADProbe(ctx, 1, kWord2);
        r.type1 = r32(kWord2);
        for (uint32_t ch = 0; ch < 2; ++ch) {
            WPADSetConnectCallback(ctx, ch, kConnectCallback);
            WPADSetExtensionCallback(ctx, ch, kExtensionCallback);
        }
        // Callbacks are delivered from the retrace handler. This first retrace comes too early and
        // must log nothing, the one after the wait announces the Remote, and the third shows that
        // the announcement is not repeated.
        VIRetraceHandler(ctx);
        r.early = take_calls();
        wait_fifth_of_a_second(ctx);
        VIRetraceHandler(ctx);
        r.announced = take_calls();
        VIRetraceHandler(ctx);
        r.later = take_calls();

        r.read1 = KPADRead(ctx, 0, kKpad, 1);
        r.hold1 = r32(kKpad);
        // The trigger word holds buttons that are new since the previous read: both on the first
        // read, none on the second, although they are still held.
        r.trigger1 = r32(kKpad + 4);
        // While shaking, the X acceleration changes sign from one read to the next, 2 and then -2.
        // The speed at offset 28 is the size of that change, |-2 - 2| = 4.
        r.acc_x1 = rf(kKpad + 12);
        r.read2 = KPADRead(ctx, 0, kKpad, 1);
        r.hold2 = r32(kKpad);
        r.trigger2 = r32(kKpad + 4);
        r.acc_x2 = rf(kKpad + 12);
        r.speed2 = rf(kKpad + 28);
        r.pos_x = rf(kKpad + 32);
        r.pos_y = rf(kKpad + 36);
        r.dev_type = r8(kKpad + 92);
        r.dpd_valid = r8(kKpad + 94);
        r.format = r8(kKpad + 95);
        r.stick_x = rf(kKpad + 96);
        r.stick_y = rf(kKpad + 100);
        r.fixed_y = rf(kKpad + 108);
        // A marker to show that a read with room for zero records returns 0 and writes nothing
        // into the buffer.
        w32(kKpad, 0xEEEEEEEE);
        r.read_none = KPADRead(ctx, 0, kKpad, 0);
        r.untouched = r32(kKpad);

        WPADRead(ctx, 0, kStatus);
        r.buttons = r16(kStatus);
        r.status_type = r8(kStatus + 40);
        r.status_error = r8(kStatus + 41);
        for (int i = 0; i < 3; ++i) r.nunchuk_acc[i] = r16(kStatus + 42 + 2 * i);
        r.stick_bytes[0] = r8(kStatus + 48);
        r.stick_bytes[1] = r8(kStatus + 49);
    });
    EXPECT_EQ(r.probe0, 0);
    EXPECT_EQ(r.type0, 1u);
    EXPECT_EQ(r.probe1, -1);
    EXPECT_EQ(r.type1, 253u);
    EXPECT_TRUE(r.early.empty());
    // The connection is reported before the extension, whose type 1 equals what WPADProbe stored
    // for channel 0.
    EXPECT_EQ(r.announced, (std::vector<Call>{{1, 0, 0}, {2, 0, 1}}));  // channel 1 never called
    EXPECT_TRUE(r.later.empty());

    EXPECT_EQ(r.read1, 1);
    EXPECT_EQ(r.hold1, kRemoteA | kRemoteB);
    EXPECT_EQ(r.trigger1, kRemoteA | kRemoteB);
    EXPECT_EQ(r.acc_x1, 2.0f);
    EXPECT_EQ(r.read2, 1);
    EXPECT_EQ(r.hold2, kRemoteA | kRemoteB);
    EXPECT_EQ(r.trigger2, 0u);
    EXPECT_EQ(r.acc_x2, -2.0f);
    EXPECT_EQ(r.speed2, 4.0f);
    EXPECT_EQ(r.pos_x, 0.25f);
    EXPECT_EQ(r.pos_y, -0.5f);
    EXPECT_EQ(r.dev_type, 1u);
    EXPECT_EQ(r.dpd_valid, 2u);
    EXPECT_EQ(r.format, 5u);
    EXPECT_EQ(r.stick_x, 0.5f);
    EXPECT_EQ(r.stick_y, -0.25f);
    EXPECT_EQ(r.fixed_y, -1.0f);
    EXPECT_EQ(r.read_none, 0);
    EXPECT_EQ(r.untouched, 0xEEEEEEEEu);

    EXPECT_EQ(r.buttons, kRemoteA | kRemoteB);
    EXPECT_EQ(r.status_type, 1u);
    EXPECT_EQ(r.status_error, 0u);
    EXPECT_EQ(r.nunchuk_acc[0], 0x200u);
    EXPECT_EQ(r.nunchuk_acc[1], 0x138u);
    EXPECT_EQ(r.nunchuk_acc[2], 0x200u);
    // The stick bytes are signed, at 100 for full deflection: 0.5 gives 50 and -0.25 gives -25.
    // Without the cast, -25 would compare as 231.
    EXPECT_EQ(static_cast<int8_t>(r.stick_bytes[0]), 50);
    EXPECT_EQ(static_cast<int8_t>(r.stick_bytes[1]), -25);
}

// The filter a game layer registers: the A button also presses X.
void a_also_presses_x(int, ClassicState& state) {
    // Changes the state in place, so both WPADRead and KPADRead see the added button.
    if (state.buttons & kClassicA) state.buttons |= kClassicX;
}

TEST(Wpad, ClassicControllersFilteredAndUnplugged) {
    install(true, false);
    wpad_set_classic_filter(a_also_presses_x);
    ClassicState pad0{.connected = true, .buttons = kClassicA, .lx = 1.0f, .ly = 0, .rx = 0.3f, .ry = 0.4f,
                      .lt = 0.5f, .rt = 0};
    ClassicState pad2{.connected = true};
    // Only channels 0 and 2 are connected; the gap at 1 shows that pads keep their channel numbers
    // and are not packed together.
    publish({}, {pad0, {}, pad2, {}});

    struct Result {
        std::vector<Call> announced, unplugged, done;
        uint16_t remote_buttons, buttons, left[2], right[2];
        uint8_t triggers[2], type;
        uint32_t kpad_held, kpad_type, kpad_format;
        float kpad_lx;
        int32_t async[9];
        int32_t probe2_after;
    } r{};
    wii_test::run([&](PPCContext& ctx, uint64_t) {
        forget_callbacks(ctx);
        for (uint32_t ch = 0; ch < 4; ++ch) {
            // Connections are registered through KPAD here and through WPAD in the Nunchuk test;
            // both end up in the same log.
            KPADSetConnectCallback(ctx, ch, kConnectCallback);
            WPADSetExtensionCallback(ctx, ch, kExtensionCallback);
        }
        wait_fifth_of_a_second(ctx);
        VIRetraceHandler(ctx);
        r.announced = take_calls();

        WPADRead(ctx, 0, kStatus);
        r.remote_buttons = r16(kStatus);
        r.buttons = r16(kStatus + 42);
        r.type = r8(kStatus + 40);
        r.left[0] = r16(kStatus + 44);
        r.left[1] = r16(kStatus + 46);
        r.right[0] = r16(kStatus + 48);
        r.right[1] = r16(kStatus + 50);
        r.triggers[0] = r8(kStatus + 52);
        r.triggers[1] = r8(kStatus + 53);
        KPADRead(ctx, 0, kKpad, 1);
        // What lies from offset 96 on depends on the extension type at offset 92: here the Classic
        // Controller's held buttons, with a Nunchuk its stick.
        r.kpad_held = r32(kKpad + 96);
        r.kpad_lx = rf(kKpad + 108);
        r.kpad_type = r8(kKpad + 92);
        r.kpad_format = r8(kKpad + 95);

        // Drops pad 2 only. The next retrace must report channel 2 with -1, make no extension call
        // for it, and stay silent about channel 0.
        publish({}, {pad0, {}, {}, {}});
        VIRetraceHandler(ctx);
        r.unplugged = take_calls();
        // Passes 0 as the type address, for a caller that wants only the result.
        r.probe2_after = WPADProbe(ctx, 2, 0);

        // Sends one request more than the eight that can be pending. The ninth also returns 0, so
        // only the missing callback shows that it was dropped.
        for (int i = 0; i < 9; ++i) r.async[i] = WPADGetInfoAsync(ctx, 0, kInfo, kDoneCallback);
        VIRetraceHandler(ctx);
        r.done = take_calls();
    });
    // The filter is global, so it is taken out again before another test reads a pad.
    wpad_set_classic_filter(nullptr);

    EXPECT_EQ(r.announced, (std::vector<Call>{{1, 0, 0}, {2, 0, 2}, {1, 2, 0}, {2, 2, 2}}));
    EXPECT_EQ(r.type, 2u);
    EXPECT_EQ(r.remote_buttons, 0u);
    EXPECT_EQ(r.buttons, kClassicA | kClassicX);
    // By the formula given below for the right stick, r = 1 gives 1.0 x (248 + 60) / 1.0 = 308.
    EXPECT_EQ(r.left[0], 308u);  // full deflection
    EXPECT_EQ(r.left[1], 0u);
    EXPECT_EQ(r.right[0], 110u);  // r = 0.5: 0.3 x (0.5 x 248 + 60) / 0.5 = 110.4
    // The same formula for Y: 0.4 x 184 / 0.5 = 147.2, cut to 147.
    EXPECT_EQ(r.right[1], 147u);
    EXPECT_EQ(r.triggers[0], 105u);
    EXPECT_EQ(r.triggers[1], 0u);
    EXPECT_EQ(r.kpad_held, kClassicA | kClassicX);
    // KPAD reports the stick as the published fraction, not in the scaled units of the WPAD
    // record.
    EXPECT_EQ(r.kpad_lx, 1.0f);
    EXPECT_EQ(r.kpad_type, 2u);
    EXPECT_EQ(r.kpad_format, 8u);
    EXPECT_EQ(r.unplugged, (std::vector<Call>{{1, 2, 0xFFFFFFFF}}));
    EXPECT_EQ(r.probe2_after, -1);
    for (int32_t a : r.async) EXPECT_EQ(a, 0);
    EXPECT_EQ(r.done, std::vector<Call>(8, Call{3, 0, 0}));  // the ninth was dropped
}

TEST(Wpad, RumbleFollowsTheMotorSwitch) {
    install(false, false);
    bool on = false, off_again = false, disabled = true;
    wii_test::run([&](PPCContext& ctx, uint64_t) {
        WPADEnableMotor(ctx, 1);
        WPADControlMotor(ctx, 0, 1);
        on = pad_rumble_wanted(0);
        WPADControlMotor(ctx, 0, 0);
        off_again = !pad_rumble_wanted(0);
        // With the motor switch off, a start command must no longer lead to rumble. The motor was
        // stopped beforehand, so a leftover request cannot blur the result.
        WPADEnableMotor(ctx, 0);
        WPADControlMotor(ctx, 0, 1);
        disabled = !pad_rumble_wanted(0);
    });
    EXPECT_TRUE(on);
    EXPECT_TRUE(off_again);
    EXPECT_TRUE(disabled);
}

}  // namespace
