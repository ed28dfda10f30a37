// Everything the graphics front end keeps: the FIFO and its registers, the
// three register files, the record writer, the texture cache and the EFB copy
// table. One instance lives for the run (gx_start makes it); it is touched by
// the running guest thread under the hardware lock, except where noted.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gx/vertex_format.h"
#include "platform/write_watch.h"

// Statistics counters, in the order the report prints them.
enum GxStat { kStCommands, kStDraws, kStVertices, kStDisplayLists, kStCopies, kStFrames, kStDrawDone,
              kStTextureUploads, kStPeeks, kStReadbacks, kStatCount };

struct HeldBurst {
    uint32_t address;  // where the burst was written, physical
    uint8_t bytes[32];
};

struct TexEntry {
    uint32_t address;
    uint32_t descriptor;  // format | width << 4 | height << 16
    uint32_t levels;
    uint64_t palette_hash;
    uint32_t id;
    uint64_t hash;        // of the texture bytes at the last check
    uint32_t gen;         // tex_gen at the last check
    uint32_t glyph_epoch;
};

// The one-time warnings already printed, looked up by their text in place so
// that a repeat allocates nothing; the last one is remembered by its pointer
// (messages are string literals) for the warning repeated at every draw.
struct WarnKey {
    std::string message;
    unsigned value;
};
struct WarnKeyView {
    std::string_view message;
    unsigned value;
};
struct WarnKeyLess {
    using is_transparent = void;
    static WarnKeyView view(const WarnKey& k) { return {k.message, k.value}; }
    static WarnKeyView view(const WarnKeyView& k) { return k; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
        const WarnKeyView x = view(a), y = view(b);
        return x.message != y.message ? x.message < y.message : x.value < y.value;
    }
};
struct GxWarnings {
    std::set<WarnKey, WarnKeyLess> seen;
    const char* last_message = nullptr;
    unsigned last_value = 0;
};

struct CopyEntry {
    uint64_t size;
    uint64_t hash;  // of the destination bytes as the copy left them
    uint32_t format, width, height;
    WriteWatchMark unwritten_since = 0;  // while no page is written after it, the hash need not be taken
};

struct GxState {
    bool video = false;  // a renderer replays what is recorded; set by gx_start, then only read

    // FIFO, command processor, pixel engine (command_processor.cpp): g_hw.
    uint32_t pi_base = 0, pi_end = 0, pi_wptr = 0;
    uint16_t cp_reg16[64] = {};
    std::deque<HeldBurst> held;
    std::vector<uint8_t> stream;  // accepted bytes whose last command is incomplete
    bool desync = false;
    bool told = false;
    uint16_t pe_ctrl = 0, pe_token = 0;
    uint64_t st[kStatCount] = {};  // g_hw; the peek and read-back counts: peek_mx

    // Register files (command_parser.cpp): g_hw.
    uint32_t cp[256] = {};
    uint32_t bp[256] = {};
    uint32_t bp_mask = 0xFFFFFF;
    uint32_t xf[4184] = {};

    // Decoding plans of the eight vertex formats, valid until the next CP load.
    VtxFmt vtx_fmt[8] = {};
    unsigned vtx_bytes[8] = {};
    uint8_t vtx_fmt_valid = 0;

    // Record writer (record_writer.cpp): the running guest thread, under g_hw
    // except the hand-over (submit_record), which runs outside it.
    std::vector<uint8_t> rec;
    uint64_t rec_total = 0;
    int rec_frames = 0;
    bool submit_pending = false;
    size_t draw_hdr = 0;
    int64_t draw_end = -1;

    // Textures (texture_cache.cpp): g_hw.
    std::vector<uint8_t> tmem = std::vector<uint8_t>(1 << 20);
    uint8_t tex_dirty = 0xFF;
    uint32_t tex_gen = 1;
    uint32_t tex_next_id = 1;
    std::unordered_multimap<uint64_t, TexEntry> tcache;
    uint64_t map_bound[8] = {};
    std::string dump_dir;         // PELLAM_TEXDUMP; empty: no dumps
    long dump_min_texels = 4096;  // PELLAM_TEXDUMP_MIN
    unsigned dumped = 0;

    // EFB copies (efb_copies.cpp): the table under g_hw; the read-back that
    // serves peeks under peek_mx, which is never held while a peek waits.
    std::unordered_map<uint32_t, CopyEntry> copies;
    std::mutex peek_mx;
    std::vector<uint32_t> efb_argb, efb_z;
    int64_t efb_at = -1;  // rec_total at the last read-back

    // One-time warnings (warn_once.cpp) and the command trace
    // (command_trace.cpp): g_hw.
    GxWarnings warned;
    long trace_want = -1;
    FILE* trace_file = nullptr;
    std::atomic<bool> trace_next{false};  // set from any thread
};

extern GxState* g_gx;

// Hardware-side effects of the parser (the FIFO's owner implements them).
void gx_token(uint32_t value, bool interrupt);
void gx_draw_done();

// Parser: interprets the command at p; returns its length or 0 when incomplete.
size_t parse(const uint8_t* p, size_t n, bool in_display_list);
void xf_load(uint32_t address, uint32_t count, const uint8_t* big_endian_words);

// Prints "gx: <message> <value>" once per distinct pair.
void warn_once(const char* message, unsigned value);

// The command trace: the open file of the frame being traced, or null.
FILE* trace_file();
