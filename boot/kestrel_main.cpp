/*
 * Turns the command line into a running guest. Options are parsed first, then the module and guest
 * memory are set up, the disc is booted into that memory, and the devices and OS hooks follow
 * before the guest's main thread starts. Failures before the boot return an exit status or stop
 * the process, while missing fonts, coefficients or memory card are only logged. Once the guest
 * runs, the main thread serves the video window or waits for a quit.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "audio/audio.h"
#include "boot/boot_disc.h"
#include "boot/disc.h"
#include "boot/game_layer.h"
#include "boot/kestrel.h"
#include "boot/run_options.h"
#include "gx/gx.h"
#include "hw/card_backup.h"
#include "hw/hw.h"
#include "platform/open_file_limit.h"
#include "platform/shown_path.h"
#include "runtime/diagnostics.h"
#include "runtime/env_diagnostics.h"
#include "runtime/guest_memory.h"
#include "runtime/guest_threads.h"
#include "runtime/log.h"
#include "runtime/module.h"
#include "runtime/os.h"
#include "runtime/quit.h"
#include "runtime/rso.h"
#include "runtime/symbols.h"
#include "video/video.h"
#include "wii/wii.h"

namespace {

const char kTitle[] = "Tandemry Kip 2";

// Until the run-time limit, or for ever; a quit signal ends either wait
// like the player's quit.
[[noreturn]] void run_headless(double quit_after) {
    rt_wait_for_quit(quit_after);
    // The report has to precede rt_quit, which does not come back.
    gx_report();
    rt_quit(0);
}

// A disc directory that is not there makes every later message (the module's
// first) misleading: say it first. One without sys/ gets a hint.
bool disc_directory_exists(const std::string& dir) {
    // The error_code overload keeps a failed lookup from throwing; it simply counts as no
    // directory.
    std::error_code ignored;
    if (!std::filesystem::is_directory(dir, ignored)) {
        rt_log("kestrel: %s: no such directory", shown_path(dir).c_str());
        return false;
    }
    if (!std::filesystem::is_directory(dir + "/sys", ignored))
        rt_log("kestrel: %s has no sys/ folder: the extracted disc (sys/ and files/) goes there",
               shown_path(dir).c_str());
    return true;
}

}  // namespace

int kestrel_main(int argc, char** argv) {
    RunOptions run;
    std::string error;
    if (parse_run_options(argc, argv, run, error) != 0) {
        fputs(error.c_str(), stderr);
        return 2;
    }
    for (const std::string& file : run.symbol_files) rt_load_symbols(file.c_str());
    hw_set_mmio_log(run.mmio_log);

    // The buffer is static because stdout goes on using it for as long as the stream is open.
    static char stdout_buffer[64 * 1024];
    setvbuf(stdout, stdout_buffer, _IOLBF, sizeof stdout_buffer);
    rt_quit_signals_install();
    // Must run before disc_open, which takes half of the current limit as its cap on open files.
    raise_open_file_limit();

    if (!disc_directory_exists(run.extract_dir)) return 1;
    if (!ppc_module_load(run.module_path)) return 1;
    if (!mem_init()) rt_die("cannot reserve the guest address space");

    const std::string& dir = run.extract_dir;
    VideoOptions& video = run.video;
    if (video.keys_path.empty()) video.keys_path = dir + "/../keys.txt";
    std::error_code ignored;
    std::filesystem::create_directories(dir + "/../cache", ignored);
    video.shader_dir = dir + "/../cache/shaders";
    video.shader_list = dir + "/../cache/shaderlist.txt";

    // The disc is opened here ahead of boot_disc, which opens it again, because the system
    // settings must be prepared before boot_disc is given the RGB60 preference. A disc that fails
    // to open passes as a Wii disc for now, and boot_disc then stops with the message.
    const bool gamecube = disc_open(dir) && disc_is_gamecube();
    if (!gamecube) video.widescreen = sysconf_prepare(run.nand_dir, run.sysconf);

    const uint32_t entry = boot_disc(dir, sysconf_eurgb60() != 0);

    video_configure(video);
    gx_init();
    hw_init();
    // The path is empty after --no-card. The backup is taken before the card is attached, and an
    // exception while attaching leaves the run without a card.
    if (gamecube && !run.card_path.empty()) {
        card_backup(run.card_path);
        try {
            hw_attach_card(run.card_path, false);
        } catch (const std::exception& e) {
            rt_log("kestrel: no memory card: %s", e.what());
        }
    }
    const std::string fonts = shown_path(run.fonts_dir);
    if (!hw_load_fonts(run.fonts_dir)) rt_log("kestrel: no boot ROM fonts in %s", fonts.c_str());
    if (!ax_load_coefs(run.fonts_dir)) rt_log("kestrel: no dsp_coef.bin in %s: linear resampling", fonts.c_str());
    audio_init(run.audio);
    if (!gamecube) ios_init(dir, run.nand_dir);

    os_install();
    rso_install();
    if (!gamecube) wpad_install();
    // Comes after the runtime's own installs, so that a layer can replace one of their hooks.
    rt_game_install();

    if (run.watch_seconds != 0) os_watch(run.watch_seconds);
    if (env_diagnostic(EnvDiagnostic::kProfile)) os_profile();

    rt_log("kestrel: %s, entry %08X", kTitle, entry);
    os_start_main(entry);

    // Video must be both asked for and actually available; otherwise control drops straight to the
    // headless wait, which never returns.
    if (video.enabled && video_enabled()) video_run(kTitle);
    run_headless(video.quit_after);
}
