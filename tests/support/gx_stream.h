// Host-side helpers for front-end tests: a builder of GX command bytes, a
// fresh front end recording into a fresh queue, and a stand-in for the video
// thread that drains the queue.
#pragma once

#include <atomic>
#include <cstring>
#include <mutex>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "gx/gx.h"
#include "gx/gx_state.h"
#include "gx/guest_ram.h"
#include "gx/readback.h"
#include "gx/render_queue.h"
#include "runtime/guest_memory.h"
#include "tests/support/gx_records.h"

namespace gxtest {

// GX commands as big-endian bytes.
struct Stream {
    std::vector<uint8_t> bytes;

    Stream& u8(uint32_t v) { bytes.push_back(uint8_t(v)); return *this; }
    Stream& u16(uint32_t v) { return u8(v >> 8).u8(v); }
    Stream& u24(uint32_t v) { return u8(v >> 16).u16(v); }
    Stream& u32(uint32_t v) { return u16(v >> 16).u16(v); }
    Stream& f32(float f) {
        uint32_t v;
        memcpy(&v, &f, 4);
        return u32(v);
    }
    Stream& cp(uint8_t reg, uint32_t value) { return u8(0x08).u8(reg).u32(value); }
    Stream& bp(uint8_t reg, uint32_t value) { return u8(0x61).u8(reg).u24(value); }
    Stream& xf(uint16_t address, std::initializer_list<uint32_t> words) {
        u8(0x10).u8(0).u8(uint8_t(words.size() - 1)).u16(address);
        for (uint32_t w : words) u32(w);
        return *this;
    }
    Stream& call(uint32_t address, uint32_t size) { return u8(0x40).u32(address).u32(size); }
    // Draw header; the vertex data follows through the other helpers.
    Stream& draw(uint8_t primitive, unsigned format, uint16_t count) { return u8(primitive | format).u16(count); }
    // Pads with no-op commands to a whole number of 32-byte bursts.
    Stream& pad() {
        while (bytes.size() % 32) bytes.push_back(0);
        return *this;
    }
};

// Vertex format 0 with direct float xyz positions only (12 bytes a vertex).
inline Stream& position_only_format(Stream& s, unsigned format = 0) {
    return s.cp(0x50, 1u << 9).cp(0x60, 0).cp(uint8_t(0x70 + format), 1u | 4u << 1);
}

// One triangle in vertex format 0 as set up by position_only_format.
inline Stream& draw_triangle(Stream& s) {
    s.draw(0x90, 0, 3);
    for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) s.f32(v);
    return s;
}

// Texture map `map` reads a width x height texture of `format` at physical
// `address`, with the given mode and palette registers.
inline Stream& texture_map(Stream& s, unsigned map, uint32_t address, unsigned format, unsigned width,
                           unsigned height, uint32_t mode0 = 0, uint32_t mode1 = 0, uint32_t tlut = 0) {
    const uint8_t r = uint8_t((map & 3) + (map >= 4 ? 0x20 : 0));
    return s.bp(0x80 + r, mode0)
        .bp(0x84 + r, mode1)
        .bp(0x88 + r, (width - 1) | (height - 1) << 10 | format << 20)
        .bp(0x94 + r, address >> 5)
        .bp(0x98 + r, tlut);
}

// The texture upload and bind records among `records`.
inline Records texture_records(const Records& records) {
    return records.filtered([](const RecordView& r) {
        return r.kind == kRecTexture || r.kind == kRecBindTexture || r.kind == kRecBindCopy;
    });
}

// Parses `bytes` as the FIFO consumer would, command by command.
inline void parse_all(const std::vector<uint8_t>& bytes) {
    for (size_t at = 0; at < bytes.size();) {
        const size_t used = parse(bytes.data() + at, bytes.size() - at, false);
        if (used == 0) break;
        at += used;
    }
}

// Starts a front end recording for a renderer, with a fresh queue.
inline void start_recording(int frames_ahead = 2) {
    mem_init();
    render_queue_open(frames_ahead);
    gx_start(true);
}

// Hands what is recorded over and returns every record queued since.
inline Records drain() {
    g_graphics_handover_due = !g_gx->rec.empty();
    gx_submit_pending();
    Records all;
    RenderChunk chunk;
    while (render_queue_take(chunk, 0)) {
        if (chunk.request) continue;
        all.append(chunk.bytes);
        render_queue_done(chunk);
    }
    return all;
}

// Stands in for the video thread: replays record chunks (calling
// gx_draw_done_reached at draw-done records) and serves read-backs with
// `serve`, until destroyed.
class VideoStandIn {
public:
    explicit VideoStandIn(std::function<void(uint32_t address, ReadbackTargets&)> serve = nullptr)
        : serve_(std::move(serve)), thread_([this] { run(); }) {}
    ~VideoStandIn() {
        stop_ = true;
        thread_.join();
    }
    int readbacks() const { return readbacks_; }
    Records records() {
        std::lock_guard<std::mutex> lock(mx_);
        return records_;
    }

private:
    void run() {
        RenderChunk chunk;
        while (!stop_) {
            if (!render_queue_take(chunk, 5)) continue;
            if (chunk.request) {
                ++readbacks_;
                video_serve_readback([&](ReadbackTargets& t) {
                    if (serve_) serve_(chunk.address, t);
                });
                continue;
            }
            const Records records(chunk.bytes);
            for (const RecordView& r : records)
                if (r.kind == kRecDrawDone) gx_draw_done_reached();
            {
                std::lock_guard<std::mutex> lock(mx_);
                records_.append(records);
            }
            render_queue_done(chunk);
        }
    }
    std::function<void(uint32_t, ReadbackTargets&)> serve_;
    std::atomic<bool> stop_{false};
    std::atomic<int> readbacks_{0};
    std::mutex mx_;
    Records records_;
    std::thread thread_;
};

}  // namespace gxtest
