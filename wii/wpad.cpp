// wpad_install: hooks that stand in for the WPAD and KPAD libraries. One
// Remote (with an optional Nunchuk) on channel 0, or Classic Controllers on
// channels 0 to 3; connections are announced through the game's callbacks.
#include "wii/wpad.h"

#include <cmath>
#include <cstring>

#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/time_base.h"
#include "video/pad_state.h"
#include "wii/wii.h"

namespace {

constexpr uint32_t kChannels = 4;
constexpr uint32_t kNotConnected = 253;
constexpr uint32_t kTypeRemote = 0, kTypeNunchuk = 1, kTypeClassic = 2;
constexpr uint32_t kStatusSize[3] = {42, 50, 54};  // Remote alone, with Nunchuk, with Classic Controller
constexpr uint32_t kFormatRemote = 2, kFormatNunchuk = 5, kFormatClassic = 8;
constexpr uint32_t kMaxDone = 8;
// deliver waits while the age is less than or equal to this, so the first age that passes is
// 12,150,000 ticks.
constexpr uint64_t kAnnounceAfterTicks = 12'149'999;  // a fifth of a second of guest time
constexpr uint32_t kWpadRecordsPerRead = 16;
// The Classic part sets this end: its last float is at 96 + 12 + 4 * 5 = 128 and takes four bytes.
constexpr uint32_t kKpadRecordEnd = 132;  // the last field a KPAD read writes ends here
constexpr uint32_t kFail = 0xFFFFFFFF;     // -1 in r3

// WPAD status record.
constexpr uint32_t kStDeviceType = 40, kStError = 41, kStExtension = 42;
// KPAD status record.
constexpr uint32_t kKpHold = 0, kKpTrigger = 4, kKpRelease = 8, kKpAcc = 12, kKpAccValue = 24, kKpAccSpeed = 28,
                   kKpPos = 32, kKpVec = 40, kKpOne = 52, kKpTwo = 72, kKpAccXY = 84, kKpDevType = 92,
                   kKpDpdValid = 94, kKpFormat = 95, kKpExtension = 96;

// Per-channel callbacks and announcement state. reported stays false from a new connect callback
// until deliver has first looked at the channel; after that, connected is what changes are
// measured against.
struct Channel {
    uint32_t kpad_connect = 0, wpad_connect = 0, extension = 0;  // guest callbacks
    int64_t registered = 0;  // time-base ticks when a connect callback came
    bool reported = false;
    bool connected = false;  // last reported
};

struct Done {
    uint32_t callback, channel;
    int32_t result;
};

// What the last KPAD read of a channel returned, kept to work out button edges and movement. acc
// starts at the resting value, so a first read at rest shows no acceleration change.
struct Previous {
    uint32_t buttons = 0, classic = 0;
    float pos[2] = {0, 0};
    float acc[3] = {0, -1.0f, 0};
    bool shake_phase = false;
};

// When both are set, classic_game wins: the code tests it first or excludes it before looking at
// nunchuk_game.
bool classic_game, nunchuk_game;
uint32_t kpad_status_size = 240;
bool motor_enabled = true;
bool motor_logged;
// -1 means the game has not set a format, and the getter falls back to default_format.
int32_t formats[kChannels] = {-1, -1, -1, -1};
bool dpd_on[kChannels];
struct {
    uint32_t address = 0, count = 0;
} rings[kChannels];
Channel chans[kChannels];
Done done[kMaxDone];
uint32_t ndone;
bool delivering;
Previous prev[kChannels];
// What ppc_hook returned for the retrace handler; the hook calls it before doing its own work.
PPCFunc vi_retrace;

// Integer arguments arrive from r3 upwards and the result also goes back in r3, so a hook has to
// read argument 0 before it writes its result.
uint32_t arg(const PPCContext& ctx, int i) { return ctx.r[3 + i]; }

// Accepts any channel number, so hooks can pass the guest's value unchecked. Without Classic
// Controllers, channel 0 counts as connected at all times.
bool connected(uint32_t channel) {
    if (channel >= kChannels) return false;
    return classic_game ? video_classic(static_cast<int>(channel)).connected : channel == 0;
}

uint32_t device_type(uint32_t channel) {
    if (!connected(channel)) return kNotConnected;
    if (classic_game) return kTypeClassic;
    return nunchuk_game && channel == 0 ? kTypeNunchuk : kTypeRemote;
}

uint32_t default_format(uint32_t channel) {
    if (classic_game) return kFormatClassic;
    return nunchuk_game && channel == 0 ? kFormatNunchuk : kFormatRemote;
}

// False in a Classic game, where the Remote's own buttons, pointer and motion are therefore
// reported as idle.
bool remote_on(uint32_t channel) { return !classic_game && channel == 0; }

ClassicState classic_state(uint32_t channel) {
    ClassicState s = video_classic(static_cast<int>(channel));
    wpad_filter_classic(static_cast<int>(channel), s);
    return s;
}

// A record the game handed over, checked before the host writes it.
bool record_ok(uint32_t address, uint32_t bytes) {
    if (mem_mapped(mem_cached_view(address), bytes)) return true;
    rt_log("wpad: record %08X/%u outside guest memory", address, bytes);
    return false;
}

void put8(uint32_t a, uint8_t v) { guest_w8(mem_cached_view(a), v); }
void put16(uint32_t a, uint16_t v) { guest_w16(mem_cached_view(a), v); }
void put32(uint32_t a, uint32_t v) { guest_w32(mem_cached_view(a), v); }
void putf(uint32_t a, float v) {
    uint32_t bits;
    // Copies the bit pattern so the float goes through the same 32-bit guest write as the
    // integers.
    memcpy(&bits, &v, 4);
    put32(a, bits);
}
// Writes host memory directly, so the range must have passed record_ok first.
void zero(uint32_t a, uint32_t bytes) { memset(g_mem + mem_cached_view(a), 0, bytes); }

// Halves go away from zero, which keeps sticks symmetric: 2.5 gives 3 and -2.5 gives -3.
int32_t round_away(double v) { return static_cast<int32_t>(std::lround(v)); }

// A Classic stick as the extension reports it: any deflection at least 60,
// full deflection 308.
void scaled_stick(float x, float y, int16_t out[2]) {
    const double r = std::sqrt(double{x} * x + double{y} * y);
    // A centred stick has no direction, and the division below needs r above zero.
    if (r <= 0) {
        out[0] = out[1] = 0;
        return;
    }
    // Scales the length and keeps the direction. For (0.5, 0) the scale is (124 + 60) / 0.5 = 368,
    // giving 184; for the corner (1, 1) r is capped at 1 in the numerator, giving about 218 on
    // each axis.
    const double scale = (std::min(1.0, r) * 248 + 60) / r;
    out[0] = static_cast<int16_t>(round_away(x * scale));
    out[1] = static_cast<int16_t>(round_away(y * scale));
}

// A released trigger is 0 and a pressed one starts at 30: 0.5 gives 105 and 1 gives 180, which
// fits the byte.
uint8_t scaled_trigger(float t) { return t > 0 ? static_cast<uint8_t>(round_away(std::min(1.0f, t) * 150 + 30)) : 0; }

// Runs guest code on a copy of the registers, so the interrupted hook still finds its own
// arguments in ctx afterwards.
void call_back(const PPCContext& ctx, uint32_t callback, uint32_t r3, uint32_t r4) {
    PPCContext copy = ctx;
    copy.r[3] = r3;
    copy.r[4] = r4;
    ppc_call_indirect(copy, callback);
}

// Calls the WPAD callback before the KPAD one, with 0 for a connection and -1 for a loss. c refers
// to the live entry, so a callback that registers another one affects the checks that follow.
void announce(const PPCContext& ctx, uint32_t channel, bool on) {
    const char* what = !on                                  ? "disconnected"
                       : classic_game                       ? "connected, a Classic Controller attached"
                       : nunchuk_game && channel == 0       ? "connected, a Nunchuk attached"
                                                            : "connected";
    rt_log("wpad: channel %u %s", channel + 1, what);
    const Channel& c = chans[channel];
    const uint32_t result = on ? 0 : kFail;
    if (c.wpad_connect) call_back(ctx, c.wpad_connect, channel, result);
    if (c.kpad_connect) call_back(ctx, c.kpad_connect, channel, result);
    // deliver gets here only in a Classic or Nunchuk game, so a connected channel has one of these
    // two extensions. A loss is not passed to this callback.
    if (on && c.extension) call_back(ctx, c.extension, channel, classic_game ? kTypeClassic : kTypeNunchuk);
}

// Runs the completion callbacks that are waiting and announces connection
// changes; a callback that reads a Remote does not come back in here.
void deliver(const PPCContext& ctx) {
    if (delivering) return;
    // The destructor clears the flag on the early return below as well; left set, it would stop
    // all later deliveries.
    struct Guard {
        Guard() { delivering = true; }
        ~Guard() { delivering = false; }
    } guard;
    const uint32_t n = ndone;
    Done queued[kMaxDone];
    // The queue is copied and emptied before any callback runs, because a callback may make a new
    // request. That request then waits for the next delivery instead of overwriting an entry still
    // to be run.
    std::copy(done, done + n, queued);
    ndone = 0;
    for (uint32_t i = 0; i < n; ++i)
        call_back(ctx, queued[i].callback, queued[i].channel, static_cast<uint32_t>(queued[i].result));
    // With a plain Remote the completions above still run, but no connection is announced.
    if (!classic_game && !nunchuk_game) return;
    for (uint32_t ch = 0; ch < kChannels; ++ch) {
        Channel& c = chans[ch];
        if (!c.kpad_connect && !c.wpad_connect) continue;
        // Both connect callbacks of a channel share one registration time, so registering either
        // anew restarts the wait for the channel.
        if (static_cast<int64_t>(os_tb_now()) - c.registered <= static_cast<int64_t>(kAnnounceAfterTicks)) continue;
        const bool on = connected(ch);
        if (!c.reported) {
            // The state is stored before the announcement, so a callback that registers a new one
            // and resets reported is not overruled. A channel found empty at first is noted
            // silently, and a controller appearing later counts as a change.
            c.reported = true;
            c.connected = on;
            if (on) announce(ctx, ch, on);
        } else if (on != c.connected) {
            c.connected = on;
            announce(ctx, ch, on);
        }
    }
}

// Holds a completion until the next deliver, so the game's callback does not run inside its own
// request. A null callback needs no entry, and a request is not queued while eight are waiting.
void queue_done(uint32_t callback, uint32_t channel) {
    if (callback && ndone < kMaxDone) done[ndone++] = {callback, channel, 0};
}

// Fills one WPAD record whose size follows the attached device. An empty channel gets the 42-byte
// form with only the device type and error bytes set.
void write_status(uint32_t channel, uint32_t address) {
    const uint32_t type = device_type(channel);
    const uint32_t size = kStatusSize[type == kNotConnected ? kTypeRemote : type];
    if (!record_ok(address, size)) return;
    zero(address, size);
    if (type == kNotConnected) {
        put8(address + kStDeviceType, kNotConnected);
        put8(address + kStError, 0xFF);
        return;
    }
    // In a Classic game this word stays 0, as the Classic buttons go in the extension part.
    put16(address, remote_on(channel) ? static_cast<uint16_t>(video_pad().buttons) : 0);
    put8(address + kStDeviceType, static_cast<uint8_t>(type));
    const uint32_t ext = address + kStExtension;
    if (type == kTypeNunchuk) {
        const RemoteState remote = video_pad();
        put16(ext, 0x200);
        put16(ext + 2, 0x138);
        put16(ext + 4, 0x200);
        // Stored as a signed byte in hundredths: -0.5 becomes -50, which is the byte 0xCE.
        put8(ext + 6, static_cast<uint8_t>(round_away(remote.stick_x * 100.0)));
        put8(ext + 7, static_cast<uint8_t>(round_away(remote.stick_y * 100.0)));
    } else if (type == kTypeClassic) {
        const ClassicState s = classic_state(channel);
        int16_t left[2], right[2];
        scaled_stick(s.lx, s.ly, left);
        scaled_stick(s.rx, s.ry, right);
        put16(ext, static_cast<uint16_t>(s.buttons));
        put16(ext + 2, static_cast<uint16_t>(left[0]));
        put16(ext + 4, static_cast<uint16_t>(left[1]));
        put16(ext + 6, static_cast<uint16_t>(right[0]));
        put16(ext + 8, static_cast<uint16_t>(right[1]));
        put8(ext + 10, scaled_trigger(s.lt));
        put8(ext + 11, scaled_trigger(s.rt));
    }
}

// The result tells only whether the channel is connected. A null or unmapped record is left
// unwritten and still counts as success.
bool fill_info(uint32_t channel, uint32_t info) {
    if (channel >= kChannels || !connected(channel)) return false;
    if (!info || !record_ok(info, 24)) return true;
    zero(info, 24);
    put32(info, dpd_on[channel]);
    put32(info + 8, classic_game || (nunchuk_game && channel == 0) ? 1 : 0);
    put8(info + 20, 4);  // battery level
    // One bit per channel: channel 2 gives 4.
    put8(info + 21, static_cast<uint8_t>(1u << channel));
    return true;
}

float magnitude(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Returns at most one record however many the game asks for, and 0 if nothing was written. Each
// successful read also replaces the channel's Previous, so edges and movement are relative to the
// last read, not to a fixed time step.
uint32_t kpad_read(const PPCContext& ctx, uint32_t channel, uint32_t buffer, uint32_t count) {
    // Delivery comes before the checks, so a connection change is announced before the read that
    // reflects it.
    deliver(ctx);
    if (channel >= kChannels || !connected(channel) || !buffer || !count) return 0;
    // The fields below are written up to kKpadRecordEnd even if the configured size is smaller, so
    // the larger of the two must be mapped.
    if (!record_ok(buffer, std::max(kpad_status_size, kKpadRecordEnd))) return 0;
    const RemoteState remote = remote_on(channel) ? video_pad() : RemoteState{};
    Previous& p = prev[channel];
    zero(buffer, kpad_status_size);

    put32(buffer + kKpHold, remote.buttons);
    // Trigger is what is down now but was not before, release the opposite: going from bits 0110
    // to 0011 gives trigger 0001 and release 0100.
    put32(buffer + kKpTrigger, remote.buttons & ~p.buttons);
    put32(buffer + kKpRelease, p.buttons & ~remote.buttons);
    p.buttons = remote.buttons;

    bool pointer_valid = remote.pointer_valid;
    // At rest, gravity reads as -1 on the second axis. A tilt moves it to the third axis, with the
    // tilt's sign and size, and makes the pointer invalid.
    float acc[3] = {0, -1.0f, 0};
    if (remote.tilt != 0) {
        pointer_valid = false;
        acc[1] = 0;
        acc[2] = static_cast<float>(remote.tilt);
    }
    // The first axis flips between 2 and -2 on successive reads, so a held shake shows a change of
    // 4 per read once it is under way.
    if (remote.shake) {
        acc[0] = p.shake_phase ? -2.0f : 2.0f;
        p.shake_phase = !p.shake_phase;
    }
    const float change[3] = {acc[0] - p.acc[0], acc[1] - p.acc[1], acc[2] - p.acc[2]};
    for (int i = 0; i < 3; ++i) putf(buffer + kKpAcc + 4 * i, acc[i]);
    putf(buffer + kKpAccValue, magnitude(acc));
    putf(buffer + kKpAccSpeed, magnitude(change));
    std::copy(acc, acc + 3, p.acc);

    // Without a valid pointer the last position is repeated, so the movement is 0. When the
    // pointer returns, the first movement is the whole distance from that old position.
    const float pos[2] = {pointer_valid ? remote.pointer_x : p.pos[0], pointer_valid ? remote.pointer_y : p.pos[1]};
    putf(buffer + kKpPos, pos[0]);
    putf(buffer + kKpPos + 4, pos[1]);
    putf(buffer + kKpVec, pos[0] - p.pos[0]);
    putf(buffer + kKpVec + 4, pos[1] - p.pos[1]);
    std::copy(pos, pos + 2, p.pos);

    putf(buffer + kKpOne, 1.0f);
    putf(buffer + kKpTwo, 2.0f);
    putf(buffer + kKpAccXY, acc[0]);
    putf(buffer + kKpAccXY + 4, acc[1]);
    put8(buffer + kKpDevType, static_cast<uint8_t>(device_type(channel)));
    put8(buffer + kKpDpdValid, pointer_valid ? 2 : 0);
    // This names the format that fits the extension data written below, not one set through
    // WPADSetDataFormat.
    put8(buffer + kKpFormat, static_cast<uint8_t>(default_format(channel)));

    const uint32_t ext = buffer + kKpExtension;
    if (!classic_game && nunchuk_game && channel == 0) {
        putf(ext, remote.stick_x);
        putf(ext + 4, remote.stick_y);
        // Only the stick follows the host; the five values after it are constant.
        const float fixed[5] = {0, -1.0f, 0, 1.0f, 0};
        for (int i = 0; i < 5; ++i) putf(ext + 8 + 4 * i, fixed[i]);
    } else if (classic_game) {
        const ClassicState s = classic_state(channel);
        put32(ext, s.buttons);
        // Edges come from p.classic, kept apart from p.buttons because the two button words belong
        // to different devices.
        put32(ext + 4, s.buttons & ~p.classic);
        put32(ext + 8, p.classic & ~s.buttons);
        p.classic = s.buttons;
        const float values[6] = {s.lx, s.ly, s.rx, s.ry, s.lt, s.rt};
        for (int i = 0; i < 6; ++i) putf(ext + 12 + 4 * i, values[i]);
    }
    return 1;
}

// Serves both libraries, with field choosing the callback to swap; the old one is returned in r3.
void set_connect_callback(PPCContext& ctx, uint32_t Channel::*field) {
    const uint32_t channel = arg(ctx, 0), callback = arg(ctx, 1);
    if (channel >= kChannels) {
        ctx.r[3] = 0;
        return;
    }
    Channel& c = chans[channel];
    const uint32_t old = c.*field;
    c.*field = callback;
    // Only a new, non-null callback causes a fresh announcement. Setting the same one again or
    // clearing it leaves the channel's state alone.
    if (callback && callback != old) {
        c.registered = static_cast<int64_t>(os_tb_now());
        c.reported = false;
    }
    ctx.r[3] = old;
}

void hle_WPADControlMotor(PPCContext& ctx) {
    const uint32_t channel = arg(ctx, 0), command = arg(ctx, 1);
    if (command == 1 && !motor_logged) {
        motor_logged = true;
        rt_log("wpad: the motor first on (channel %u)", channel + 1);
    }
    // Commands other than 1 stop the motor, and so does 1 while motors are disabled. Changing
    // motor_enabled takes effect at the next command.
    video_set_rumble(static_cast<int>(channel), motor_enabled && command == 1);
}

void hle_WPADSetExtensionCallback(PPCContext& ctx) {
    const uint32_t channel = arg(ctx, 0);
    if (channel >= kChannels) {
        ctx.r[3] = 0;
        return;
    }
    const uint32_t old = chans[channel].extension;
    // This does not restart the announcement, so the callback is first called with the channel's
    // next connection announcement.
    chans[channel].extension = arg(ctx, 1);
    ctx.r[3] = old;
}

void hle___VIRetraceHandler(PPCContext& ctx) {
    // The earlier handler may change the registers, so the callbacks get the values from entry.
    // Hooking the retrace keeps deliveries going even when the game is not polling a controller.
    const PPCContext saved = ctx;
    if (vi_retrace) vi_retrace(ctx);
    deliver(saved);
}

void hle_WPADProbe(PPCContext& ctx) {
    deliver(ctx);
    const uint32_t channel = arg(ctx, 0), type_address = arg(ctx, 1);
    const bool on = connected(channel);
    // The type is written for an empty channel too, as 253, while r3 reports -1.
    if (type_address && record_ok(type_address, 4)) put32(type_address, device_type(channel));
    ctx.r[3] = on ? 0 : kFail;
}

void hle_WPADGetInfo(PPCContext& ctx) { ctx.r[3] = fill_info(arg(ctx, 0), arg(ctx, 1)) ? 0 : kFail; }

void hle_WPADGetInfoAsync(PPCContext& ctx) {
    if (!fill_info(arg(ctx, 0), arg(ctx, 1))) {
        ctx.r[3] = kFail;
        return;
    }
    // The record is already filled at this point; only the notice of completion is delayed. A
    // failed request queues nothing.
    queue_done(arg(ctx, 2), arg(ctx, 0));
    ctx.r[3] = 0;
}

void hle_WPADControlDpd(PPCContext& ctx) {
    const uint32_t channel = arg(ctx, 0);
    if (!connected(channel)) {
        ctx.r[3] = kFail;
        return;
    }
    dpd_on[channel] = arg(ctx, 1) != 0;
    queue_done(arg(ctx, 2), channel);
    ctx.r[3] = 0;
}

void hle_WPADIsDpdEnabled(PPCContext& ctx) {
    const uint32_t channel = arg(ctx, 0);
    ctx.r[3] = channel < kChannels && dpd_on[channel];
}

void hle_WPADGetDataFormat(PPCContext& ctx) {
    const uint32_t channel = arg(ctx, 0);
    ctx.r[3] = channel < kChannels && formats[channel] >= 0 ? static_cast<uint32_t>(formats[channel])
                                                           : default_format(channel);
}

void hle_WPADSetDataFormat(PPCContext& ctx) {
    const uint32_t channel = arg(ctx, 0);
    // The format is kept even for an empty channel, although r3 then reports failure.
    if (channel < kChannels) formats[channel] = static_cast<int32_t>(arg(ctx, 1));
    ctx.r[3] = connected(channel) ? 0 : kFail;
}

void hle_WPADGetAccGravityUnit(PPCContext& ctx) {
    const uint32_t unit = arg(ctx, 2);
    if (!unit || !record_ok(unit, 6)) return;
    // The same unit of 104 goes to all three axes, as 16-bit values filling the six bytes checked
    // above.
    for (uint32_t i = 0; i < 3; ++i) put16(unit + 2 * i, 104);
}

void hle_WPADSetAutoSamplingBuf(PPCContext& ctx) {
    const uint32_t channel = arg(ctx, 0);
    if (channel < kChannels) rings[channel] = {arg(ctx, 1), arg(ctx, 2)};
}

// The latest index is always 0, so the current state is written to the first record of the buffer.
// The count only has to be non-zero.
void hle_WPADGetLatestIndexInBuf(PPCContext& ctx) {
    deliver(ctx);
    const uint32_t channel = arg(ctx, 0);
    if (channel < kChannels && rings[channel].address && rings[channel].count)
        write_status(channel, rings[channel].address);
    ctx.r[3] = 0;
}

void hle_WPADRead(PPCContext& ctx) {
    deliver(ctx);
    const uint32_t channel = arg(ctx, 0), status = arg(ctx, 1);
    if (channel < kChannels && status) write_status(channel, status);
}

void hle_KPADRead(PPCContext& ctx) { ctx.r[3] = kpad_read(ctx, arg(ctx, 0), arg(ctx, 1), arg(ctx, 2)); }

void hle_KPADReadEx(PPCContext& ctx) {
    const uint32_t error = arg(ctx, 3);
    const uint32_t n = kpad_read(ctx, arg(ctx, 0), arg(ctx, 1), arg(ctx, 2));
    // The error word is 0 when a record was written and -1 otherwise; a null pointer means the
    // game does not want it.
    if (error && record_ok(error, 4)) put32(error, n ? 0 : kFail);
    ctx.r[3] = n;
}

void hle_KPADGetSensorHeight(PPCContext& ctx) {
    ctx.r[3] = 0;
    ctx.f[1] = 0;
}

// Fills 16 records in a row with the current state, 800 bytes for the Nunchuk type. The requested
// type must match the attached device, or the buffer stays as it was; the check below 3 also keeps
// the size lookup in range.
void hle_kpad_wpad_status(PPCContext& ctx) {
    deliver(ctx);
    const uint32_t channel = arg(ctx, 0), buffer = arg(ctx, 1), type = arg(ctx, 2);
    if (connected(channel) && type < 3 && buffer && type == device_type(channel))
        for (uint32_t i = 0; i < kWpadRecordsPerRead; ++i) write_status(channel, buffer + i * kStatusSize[type]);
    ctx.r[3] = buffer;
}

struct Hook {
    const char* name;
    PPCFunc fn;
};

// Leaves r3 untouched, so the caller finds its first argument still there.
void nothing(PPCContext&) {}
// Makes a separate function for each constant, because a table entry holds a function but no value
// to go with it.
template <uint32_t kValue>
void returns(PPCContext& ctx) {
    ctx.r[3] = kValue;
}

// Guest functions by name with their replacements. The constant replies ignore their arguments and
// do not depend on which controllers are connected.
const Hook kHooks[] = {
    {"WPADInit", nothing},
    {"WPADRegisterAllocator", nothing},
    {"WPADDisconnect", nothing},
    {"WPADSetCallbackByKPAD", nothing},
    {"WPADSetSpeakerVolume", nothing},
    {"KPADInit", nothing},
    {"KPADInitEx", nothing},
    {"KPADReset", nothing},
    {"KPADSetPosParam", nothing},
    {"KPADSetAccParam", nothing},
    {"KPADEnableDPD", nothing},
    {"KPADDisableDPD", nothing},
    {"WPADSetAutoSleepTime", nothing},
    {"WPADResetAutoSleepTimeCount", nothing},
    {"WPADGetStatus", returns<3>},
    {"WPADSaveConfig", returns<1>},
    {"WPADGetSpeakerVolume", returns<64>},
    {"WPADGetDpdSensitivity", returns<3>},
    {"WPADSetSimpleSyncCallback", returns<0>},
    {"WPADSetSamplingCallback", returns<0>},
    {"WPADIsUsedCallbackByKPAD", returns<0>},
    {"WPADIsSpeakerEnabled", returns<0>},
    {"WPADCanSendStreamData", returns<0>},
    {"WPADGetSensorBarPosition", returns<0>},
    {"WPADGetRadioSensitivity", returns<0>},
    {"WPADStartFastSimpleSync", returns<0>},
    {"WPADStopSimpleSync", returns<0>},
    {"KPADIsEnableAimingMode", returns<0>},
    {"WPADControlSpeaker", returns<kFail>},
    {"WPADSendStreamData", returns<kFail>},
    {"WPADEnableMotor", [](PPCContext& ctx) { motor_enabled = arg(ctx, 0) != 0; }},
    {"WPADIsMotorEnabled", [](PPCContext& ctx) { ctx.r[3] = motor_enabled; }},
    {"WPADControlMotor", hle_WPADControlMotor},
    {"KPADSetConnectCallback", [](PPCContext& ctx) { set_connect_callback(ctx, &Channel::kpad_connect); }},
    {"WPADSetConnectCallback", [](PPCContext& ctx) { set_connect_callback(ctx, &Channel::wpad_connect); }},
    {"WPADSetExtensionCallback", hle_WPADSetExtensionCallback},
    {"WPADProbe", hle_WPADProbe},
    {"WPADGetInfo", hle_WPADGetInfo},
    {"WPADGetInfoAsync", hle_WPADGetInfoAsync},
    {"WPADControlDpd", hle_WPADControlDpd},
    {"WPADIsDpdEnabled", hle_WPADIsDpdEnabled},
    {"WPADGetDataFormat", hle_WPADGetDataFormat},
    {"WPADSetDataFormat", hle_WPADSetDataFormat},
    {"WPADGetAccGravityUnit", hle_WPADGetAccGravityUnit},
    {"WPADSetAutoSamplingBuf", hle_WPADSetAutoSamplingBuf},
    {"WPADGetLatestIndexInBuf", hle_WPADGetLatestIndexInBuf},
    {"WPADRead", hle_WPADRead},
    {"KPADRead", hle_KPADRead},
    {"KPADReadEx", hle_KPADReadEx},
    {"KPADGetSensorHeight", hle_KPADGetSensorHeight},
    {"kpad_wpad_status", hle_kpad_wpad_status},
};

}  // namespace

void wpad_set_classic(bool on) { classic_game = on; }
void wpad_set_nunchuk(bool on) { nunchuk_game = on; }
void wpad_set_kpad_status_size(uint32_t bytes) { kpad_status_size = bytes; }

void wpad_install() {
    for (const Hook& h : kHooks) ppc_hook(h.name, h.fn);
    // The returned function has to be kept, or hle___VIRetraceHandler could not pass the retrace
    // on.
    vi_retrace = ppc_hook("__VIRetraceHandler", hle___VIRetraceHandler);
}
