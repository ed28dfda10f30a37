// The serial interface: four pad channels polled at each retrace or driven
// one command at a time through the I/O buffer. Channel 0 always has a pad;
// the others have one while the host reports a controller there. The I/O
// buffer and every offset not modelled here live in the bus's plain storage.
#include "hw/serial_interface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "hw/register_storage.h"
#include "hw/registers.h"
#include "hw/serial_registers.h"
#include "runtime/console.h"
#include "runtime/env_diagnostics.h"
#include "runtime/log.h"
#include "video/pad_state.h"
#include "wii/classic_filter.h"

namespace {

using namespace sireg;

constexpr uint32_t kAbsentHigh = 0x80000000;

// A pad's answers to the commands it understands.
constexpr uint8_t kIdentify[] = {0x09, 0x00, 0x00};
constexpr uint8_t kOrigin[] = {0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00, 0x00, 0x00};

const bool g_debug = env_diagnostic(EnvDiagnostic::kSiDebug) != nullptr;

struct Channel {
    uint32_t out = 0;
    uint32_t in_high = 0;
    uint32_t in_low = 0;
};

Channel g_channels[4];
uint32_t g_poll = 0;
uint32_t g_control = 0;
uint32_t g_status = 0;

struct ButtonMap {
    uint32_t classic;
    uint16_t pad;
};

constexpr ButtonMap kButtons[] = {
    {kClassicLeft, 0x0001},  {kClassicRight, 0x0002}, {kClassicDown, 0x0004},
    {kClassicUp, 0x0008},    {kClassicZR, 0x0010},    {kClassicZL, 0x0010},
    {kClassicR, 0x0020},     {kClassicL, 0x0040},     {kClassicA, 0x0100},
    {kClassicB, 0x0200},     {kClassicX, 0x0400},     {kClassicY, 0x0800},
    {kClassicPlus, 0x1000},
};
constexpr uint16_t kAlwaysSet = 0x0080;

// -1..1 around a centre of 128, 100 steps per unit; hard left or down is 0.
uint32_t stick_byte(float axis) {
    if (std::isnan(axis)) return 128;
    // Clamped first so the conversion to int stays defined for any input.
    const int v = static_cast<int>(std::clamp(axis * 100.0f, -200.0f, 200.0f));
    return v <= -129 ? 0 : static_cast<uint32_t>(std::min(v, 127) + 128);
}

uint32_t trigger_byte(float trigger) {
    if (!(trigger > 0.0f)) return 0;  // also NaN
    return static_cast<uint32_t>(std::min(trigger * 255.0f, 255.0f));
}

bool pad_present(int channel) {
    return g_gamecube && (channel == 0 || video_classic(channel).connected);
}

// Writes `n` response bytes at the start of the I/O buffer: the answer,
// then zeros.
void put_response(const uint8_t* bytes, uint32_t length, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        hw_storage_write(kSerialInterfaceBase + kBuffer + i, i < length ? bytes[i] : 0, 1);
}

void transfer(uint32_t value) {
    const int c = static_cast<int>((value >> 1) & 3);
    uint32_t n = (value >> 8) & 0x7F;
    if (n == 0) n = kBufferSize;
    const uint32_t command = hw_storage_read(kSerialInterfaceBase + kBuffer, 1);
    const bool present = pad_present(c);
    if (g_debug)
        rt_log("si: port %d command %02X, %u bytes back%s", c, command, n,
               present ? "" : ", nothing there");
    if (!present) {
        g_status |= kNoResponse >> (8 * c);
        g_control |= kTransferDone | kCommError;
        return;
    }
    uint8_t report[8];
    const uint8_t* response = nullptr;
    uint32_t length = 0;
    switch (command) {
    case 0x00:  // identify
    case 0xFF:  // reset
        response = kIdentify;
        length = sizeof kIdentify;
        break;
    case 0x40: {  // direct poll
        uint32_t high, low;
        si_pad_state(c, high, low);
        for (int i = 0; i < 4; ++i) {
            report[i] = static_cast<uint8_t>(high >> (24 - 8 * i));
            report[4 + i] = static_cast<uint8_t>(low >> (24 - 8 * i));
        }
        response = report;
        length = sizeof report;
        break;
    }
    case 0x41:  // origin
    case 0x42:  // recalibrate
        response = kOrigin;
        length = sizeof kOrigin;
        break;
    default:
        rt_log("si: command %02X to port %d", command, c);
        break;
    }
    put_response(response, length, n);
    g_control = (g_control | kTransferDone) & ~kCommError;
}

bool is_channel_output(uint32_t offset) { return offset < kChannelWords && offset % kChannelStride == kChannelOut; }

}  // namespace

void si_pad_state(int channel, uint32_t& high, uint32_t& low) {
    ClassicState state = video_classic(channel);
    wpad_filter_classic(channel, state);
    uint32_t buttons = kAlwaysSet;
    for (const ButtonMap& b : kButtons)
        if (state.buttons & b.classic) buttons |= b.pad;
    high = buttons << 16 | stick_byte(state.lx) << 8 | stick_byte(state.ly);
    low = stick_byte(state.rx) << 24 | stick_byte(state.ry) << 16 | trigger_byte(state.lt) << 8 |
          trigger_byte(state.rt);
}

uint32_t si_read(uint32_t offset, int size) {
    if (offset < kChannelWords) {
        const int c = static_cast<int>(offset / kChannelStride);
        switch (offset % kChannelStride) {
        case kChannelOut:
            return g_channels[c].out;
        case kChannelInHigh:
            // Reading the report acknowledges it.
            g_status &= ~(kNewData >> (8 * c));
            if ((g_status & kAnyNewData) == 0) g_control &= ~kReadStatus;
            return g_channels[c].in_high;
        default:
            return g_channels[c].in_low;
        }
    }
    switch (offset) {
    case kPoll:
        return g_poll;
    case kControl:
        return g_control;
    case kStatus:
        return g_status;
    default:
        return hw_storage_read(kSerialInterfaceBase + offset, size);
    }
}

void si_write(uint32_t offset, uint32_t value, int size) {
    if (offset < kChannelWords) {
        if (!is_channel_output(offset)) return;  // the input words belong to the pad
        const int c = static_cast<int>(offset / kChannelStride);
        if (g_gamecube && ((value ^ g_channels[c].out) & kOutMotor))
            video_set_rumble(c, (value & kOutMotor) == kOutMotorOn);
        g_channels[c].out = value;
        return;
    }
    switch (offset) {
    case kPoll:
        if (g_debug && value != g_poll) rt_log("si: poll %08X", value);
        g_poll = value;
        return;
    case kControl:
        // Bits 31 and 28 clear on 1, bit 29 only changes by a transfer and
        // the start bit never stays set.
        g_control = (g_control & ((value & (kTransferDone | kReadStatus)) ^
                                  (kTransferDone | kCommError | kReadStatus))) |
                    (value & ~(kTransferDone | kCommError | kReadStatus | kStart));
        if (value & kStart) transfer(value);
        return;
    case kStatus:
        // 1 clears the error bits 0-3 of a channel byte; 4-7 stay.
        g_status &= ~value | 0xF0F0F0F0;
        return;
    default:
        hw_storage_write(kSerialInterfaceBase + offset, value, size);
        return;
    }
}

bool si_retrace_poll() {
    if (g_gamecube && (g_poll & kPollChannels)) {
        bool received = false;
        for (int c = 0; c < 4; ++c) {
            if (!(g_poll & (kPollChannel0 >> c))) continue;
            if (pad_present(c)) {
                si_pad_state(c, g_channels[c].in_high, g_channels[c].in_low);
                g_status |= kNewData >> (8 * c);
                received = true;
            } else {
                g_channels[c].in_high = kAbsentHigh;
                g_channels[c].in_low = 0;
                g_status |= kNoResponse >> (8 * c);
            }
        }
        if (received) g_control |= kReadStatus;
    }
    return si_interrupt_asserted();
}

bool si_interrupt_asserted() {
    return ((g_control & kTransferDone) && (g_control & kTransferMask)) ||
           ((g_control & kReadStatus) && (g_control & kReadStatusMask));
}
