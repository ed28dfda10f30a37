// The sample game module: what a translator would emit for "Kip's garden", a
// small game that greets, shows its title over the garden, and lets Kip
// gather glowing orbs until the player ends the round with start.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sample/game/area_loader.h"
#include "sample/game/game_audio.h"
#include "sample/game/garden_scene.h"
#include "sample/game/pad_input.h"
#include "sample/game/rumble.h"
#include "sample/game/sample_layout.h"
#include "sample/game/save_game.h"
#include "sample/game/title_screen.h"
#include "sample/toolkit/calls.h"
#include "sample/toolkit/guest_ax.h"
#include "sample/toolkit/guest_gx.h"
#include "sample/toolkit/guest_gx_pixel.h"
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

enum class Mode { kTitle, kPlay };

// What the frame loop keeps from one retrace to the next.
struct Game {
    Mode mode = Mode::kTitle;
    uint32_t frame = 0;
    PadInput pad;
    Garden garden;      // the round being played
    Garden backdrop;    // the title screen's garden
    uint32_t area = 0;  // areas cleared this round
    uint32_t best = 0;  // the best score
    OrbLayout first;    // area 0, where every round starts
};

constexpr uint32_t kRumbleFrames = 10;  // a collected orb's pulse

OrbLayout layout_of(const Area& area) {
    OrbLayout layout;
    layout.count = std::min(area.orb_count, kGardenMaxOrbs);
    for (uint32_t i = 0; i < layout.count; ++i) layout.at[i] = {area.orbs[i].x, area.orbs[i].height, area.orbs[i].z};
    layout.tint = area.tint;
    return layout;
}

// The area the loader thread read last, once it has (the main thread sleeps
// a retrace at a time meanwhile).
OrbLayout loaded_area(PPCContext& ctx) {
    while (!loader_ready()) hw::wait_retraces(ctx, 1);
    return layout_of(loader_area());
}

void enter_title(PPCContext& ctx, Game& game) {
    game.mode = Mode::kTitle;
    print_line(ctx, "Tandemry Kip 2 sample: title screen\n", kMain + 0x20);
}

void start_round(PPCContext& ctx, Game& game) {
    game.area = 0;
    garden_start(game.garden, game.first);
    loader_request(ctx, 1);  // read ahead while area 0 is played
    play_sfx(ctx, Sfx::kStart);
    game.mode = Mode::kPlay;
    print_line(ctx, "Tandemry Kip 2 sample: round started\n", kMain + 0x24);
}

void end_round(PPCContext& ctx, Game& game) {
    char line[96];
    const uint32_t score = game.garden.score;
    const bool best = score > game.best;
    if (best) {
        snprintf(line, sizeof line, "Tandemry Kip 2 sample: round over, score %u, a new best\n", score);
    } else {
        snprintf(line, sizeof line, "Tandemry Kip 2 sample: round over, score %u (best %u)\n", score, game.best);
    }
    print_line(ctx, line, kMain + 0x28);
    if (best) {
        game.best = score;
        store_best_score(ctx, score);
        play_sfx(ctx, Sfx::kSave);
    }
    enter_title(ctx, game);
}

void play_frame(PPCContext& ctx, Game& game) {
    const uint32_t events = garden_update(game.garden, game.pad);
    char line[96];
    if (events & kCollected) {
        snprintf(line, sizeof line, "Tandemry Kip 2 sample: orb collected, score %u\n", game.garden.score);
        print_line(ctx, line, kMain + 0x2C);
        play_sfx(ctx, Sfx::kCollect);
        rumble_pulse(ctx, kRumbleFrames);
    }
    if (events & kJumped) play_sfx(ctx, Sfx::kJump);
    if (events & kAreaCleared) {
        ++game.area;
        garden_set_area(game.garden, loaded_area(ctx));
        loader_request(ctx, (game.area + 1) % kAreaCount);
        snprintf(line, sizeof line, "Tandemry Kip 2 sample: area %u\n", game.area + 1);
        print_line(ctx, line, kMain + 0x30);
    }
    if (game.pad.pressed & hw::kPadStart) return end_round(ctx, game);
    garden_draw(game.garden, {game.garden.eye, game.garden.target});
    score_draw(game.garden.score, game.garden.left, game.best);
}

void title_frame(PPCContext& ctx, Game& game) {
    if (game.pad.pressed & hw::kPadStart) return start_round(ctx, game);
    ++game.backdrop.frame;
    garden_draw(game.backdrop, title_camera());
    title_draw(game.frame, game.best);
}

// One frame each retrace until the run ends: the pad, the game's step, the
// picture, then the copy to the external frame buffer once it is drawn.
[[noreturn]] void frame_loop(PPCContext& ctx, Game& game) {
    for (;;) {
        hw::wait_retraces(ctx, 1);
        music_update(ctx);
        rumble_update(ctx);
        game.pad = read_pad(game.pad);
        const Mode before = game.mode;
        if (game.mode == Mode::kTitle) title_frame(ctx, game);
        else play_frame(ctx, game);
        if (game.mode != before) continue;  // the new mode draws from the next retrace on
        // The copy's clear writes depth only while depth updates are on.
        gx::set_z_mode(true, gx::kLEqual, true);
        gx::draw_done(ctx);
        gx::copy_to_xfb(kXfb, 640, 480, true);
        gx::flush();
        ++game.frame;
    }
}

void game_main(PPCContext& ctx) {
    Frame frame(ctx, 0x40);
    os::OSInit(ctx);
    hw::init(ctx);
    print(ctx, kGreeting, kMain + 0x10);
    show_title_from_disc(ctx);
    // The title's font, picture and line come from the disc before the
    // loader thread starts using the drive.
    title_init(ctx);
    loader_start(ctx);
    music_start(ctx);
    static Game game;
    game.best = load_best_score(ctx);
    loader_request(ctx, 0);
    hw::pad_start(ctx);
    gx::init(kGxFifo, kGxFifoSize);
    gx::set_render_defaults(640, 480);
    garden_init();
    game.first = loaded_area(ctx);
    garden_start(game.backdrop, game.first);
    game.backdrop.facing = 0.9f;  // Kip looks at the title's camera
    enter_title(ctx, game);
    frame_loop(ctx, game);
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
