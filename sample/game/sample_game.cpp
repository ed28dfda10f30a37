// The sample game module: what a translator would emit for a tiny game that
// greets, runs a second thread, and returns to the system menu.
#include <cstdio>
#include <cstring>

#include "sample/game/area_loader.h"
#include "sample/game/game_audio.h"
#include "sample/game/sample_layout.h"
#include "sample/toolkit/calls.h"
#include "sample/toolkit/guest_audio.h"
#include "sample/toolkit/guest_ax.h"
#include "sample/toolkit/guest_card.h"
#include "sample/toolkit/guest_gx.h"
#include "sample/toolkit/guest_hw.h"
#include "sample/toolkit/guest_os.h"
#include "sample/toolkit/module_tables.h"

using namespace guest;
using namespace sample;

namespace {

PPCFunc slot_qz_write_console;

// The game's own debug writer: silent on a retail console.
void body_qz_write_console(PPCContext& ctx) { ctx.r[3] = ctx.r[4]; }

void print(PPCContext& ctx, const Text& text, uint32_t return_address) {
    ctx.r[3] = text.address;
    ctx.r[4] = static_cast<uint32_t>(strlen(text.text));
    call(ctx, slot_qz_write_console, return_address);
}

// Formats a line into the game's buffer and prints it, as the game's own
// formatting routine would.
void print_line(PPCContext& ctx, const char* text, uint32_t return_address) {
    const uint32_t length = static_cast<uint32_t>(strlen(text));
    for (uint32_t i = 0; i < length; ++i) w8(kLineBuffer + i, static_cast<uint8_t>(text[i]));
    ctx.r[3] = kLineBuffer;
    ctx.r[4] = length;
    call(ctx, slot_qz_write_console, return_address);
}

void show_title_from_disc(PPCContext& ctx) {
    uint32_t offset = 0, length = 0;
    if (!hw::find_file(kTitleFile.address, offset, length)) return print_line(ctx, "no title.txt on the disc\n", kMain + 0x18);
    hw::disc_read(ctx, offset, length, kDiscBuffer);
    ctx.r[3] = kDiscBuffer;
    ctx.r[4] = length;
    call(ctx, slot_qz_write_console, kMain + 0x1C);
}

void show_pad(PPCContext& ctx) {
    hw::pad_start(ctx);
    hw::wait_retraces(ctx, 2);  // one poll lands in the input words
    uint32_t high = 0, low = 0;
    hw::pad_read(high, low);
    char line[80];
    snprintf(line, sizeof line, "Tandemry Kip 2 sample: pad 0 reads %08X %08X\n", high, low);
    print_line(ctx, line, kMain + 0x20);
}

// Keeps a run counter in the game's save on the memory card.
void count_runs_on_card(PPCContext& ctx) {
    if (!card::present()) return print_line(ctx, "Tandemry Kip 2 sample: no memory card\n", kMain + 0x24);
    card::read(ctx, kSaveOffset, kCardBuffer, card::kPageSize);
    const uint32_t runs = r32(kCardBuffer) == kSaveMagic ? r32(kCardBuffer + 4) + 1 : 1;
    w32(kCardBuffer, kSaveMagic);
    w32(kCardBuffer + 4, runs);
    card::erase_sector(ctx, kSaveOffset);
    card::program_page(ctx, kSaveOffset, kCardBuffer);
    char line[80];
    snprintf(line, sizeof line, "Tandemry Kip 2 sample: this memory card has seen %u run%s\n", runs, runs == 1 ? "" : "s");
    print_line(ctx, line, kMain + 0x28);
}

// Half a second of the garden's music (its intro: the bass alone).
void play_tune(PPCContext& ctx) {
    music_start(ctx);
    for (uint32_t frame = 0; frame < 30; ++frame) {
        hw::wait_retraces(ctx, 1);
        music_update(ctx);
    }
    print_line(ctx, "Tandemry Kip 2 sample: played a short tune\n", kMain + 0x2C);
}

// An 8 x 8 RGB565 checkerboard of 4 x 4 squares: each 4 x 4 tile is one square.
void write_checkerboard(uint32_t texture) {
    for (uint32_t tile = 0; tile < 4; ++tile) {
        const uint16_t colour = (tile == 0 || tile == 3) ? 0xFFFF : 0xF800;
        for (uint32_t texel = 0; texel < 16; ++texel) w16(texture + 32 * tile + 2 * texel, colour);
    }
}

// One frame each retrace: a textured quad, a wait until the graphics
// processor has drawn it, then the copy to the external frame buffer.
void draw_frames(PPCContext& ctx) {
    constexpr uint32_t kFrames = 3;
    gx::init(kGxFifo, kGxFifoSize);
    gx::set_render_defaults(640, 480);
    write_checkerboard(kGxTexture);
    const uint32_t ortho[7] = {gx::bits(2.0f / 640), gx::bits(-1), gx::bits(-2.0f / 480), gx::bits(1),
                               gx::bits(-1), gx::bits(0), 1};
    gx::xf_load(0x1020, ortho, 7);
    const uint32_t identity[12] = {gx::bits(1), 0, 0, 0, 0, gx::bits(1), 0, 0, 0, 0, gx::bits(1), 0};
    gx::xf_load(0x0000, identity, 12);
    gx::set_gen_mode(1, 1, 1);
    gx::set_tev_order(0, 0, 0);
    gx::set_vtx_desc(gx::desc_position(gx::kDirect) | gx::desc_color(0, gx::kDirect), gx::desc_texcoord(0, gx::kDirect));
    gx::set_vtx_attr_fmt(0, gx::vat_position(true, gx::kF32, 0) | gx::vat_color(0, gx::kRgba8) |
                                gx::vat_texcoord0(true, gx::kF32, 0), 0, 0);
    gx::load_texture(0, {.address = kGxTexture, .width = 8, .height = 8, .format = gx::kRGB565});
    gx::set_tex_coord_scale(0, 8, 8);
    gx::set_copy_clear(0x203040FF, 0xFFFFFF);
    const uint32_t finished_before = r32(hw::kDrawDoneCount);
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        hw::wait_retraces(ctx, 1);
        const float left = 160.0f + 40.0f * static_cast<float>(frame);
        const float corners[4][4] = {{left, 120, 0, 0}, {left + 320, 120, 1, 0}, {left + 320, 360, 1, 1}, {left, 360, 0, 1}};
        gx::begin(gx::kQuads, 0, 4);
        for (const auto& c : corners) {
            gx::put_f32(c[0]);
            gx::put_f32(c[1]);
            gx::put_f32(0);
            gx::put32(0xFFFFFFFF);
            gx::put_f32(c[2]);
            gx::put_f32(c[3]);
        }
        gx::draw_done(ctx);
        gx::copy_to_xfb(kXfb, 640, 480, true);
        gx::flush();
    }
    char line[80];
    snprintf(line, sizeof line, "Tandemry Kip 2 sample: drew %u frames, the GPU finished %u\n", kFrames,
             r32(hw::kDrawDoneCount) - finished_before);
    print_line(ctx, line, kMain + 0x34);
}

void worker(PPCContext& ctx) {
    Frame frame(ctx, 0x20);
    print(ctx, kWorkerHello, kWorker + 0x10);
    // Returning ends the thread through the OS's exit routine.
}

void game_main(PPCContext& ctx) {
    Frame frame(ctx, 0x40);
    os::OSInit(ctx);
    hw::init(ctx);
    print(ctx, kGreeting, kMain + 0x10);
    hw::wait_retraces(ctx, 3);
    print_line(ctx, "Tandemry Kip 2 sample: 3 retraces passed\n", kMain + 0x14);
    show_title_from_disc(ctx);
    show_pad(ctx);
    count_runs_on_card(ctx);
    play_tune(ctx);
    draw_frames(ctx);
    os::OSCreateThread(ctx, kWorkerThread, kWorker, 0, kWorkerStackTop, 16);
    os::OSResumeThread(ctx, kWorkerThread);
    os::OSYieldThread(ctx);
    print(ctx, kBackOnMain, kMain + 0x30);
    os::OSReturnToMenu(ctx);
}

// The program's entry, as the C runtime's start code: a stack, then main.
void start(PPCContext& ctx) {
    ctx.r[1] = kStackTop;
    w32(kStackTop, 0);  // the end of the back chain
    call(ctx, game_main, kStart + 0x20);
}

}  // namespace

extern "C" PPCModule* ppc_module() {
    static PPCModule* const tables = [] {
        static ModuleTables t;
        t.function(kStart, start);
        t.symbol("__start", kStart);
        t.function(kMain, game_main);
        t.symbol("main", kMain);
        t.function(kWorker, worker);
        t.symbol("sample_worker", kWorker);
        t.hookable<&slot_qz_write_console>("qz_write_console", kQzWriteConsole, body_qz_write_console);
        os::register_functions(t);
        hw::register_functions(t);
        ax::register_functions(t);
        game_audio_register(t);
        area_loader_register(t);
        return t.finish();
    }();
    return tables;
}
