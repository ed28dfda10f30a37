// The runner's command line merged with the settings file.
#pragma once

#include <string>
#include <vector>

#include "video/video_options.h"
#include "wii/sysconf_options.h"

struct RunOptions {
    std::string extract_dir;               // argv[1]
    std::string nand_dir;                  // default EXTRACT_DIR/../nand
    std::string fonts_dir;                 // default EXTRACT_DIR/../fonts
    std::string card_path;                 // default EXTRACT_DIR/../saves/MemoryCardA.USA.raw; empty: no card
    std::string module_path;               // default EXTRACT_DIR/../tandemry.dll
    std::vector<std::string> symbol_files; // --symbols, in order
    bool mmio_log = false;
    int watch_seconds = 0;                 // 0: no watchdog
    bool audio = true;
    VideoOptions video;
    SysconfOptions sysconf;
};

// The usage text, ending with a newline.
extern const char kRunUsage[];

// Options produced by the settings file at `path`, in the order of its lines,
// including the final "--fullscreen" unless a line sets fullscreen to "0".
// A file that cannot be opened reads as empty.
std::vector<std::string> settings_file_options(const std::string& path);

// Parses argv (argv[1] is the disc directory) merged with the settings file.
// Returns 0 when the run can go on; otherwise 2, with the message to print on
// standard error in `error` (the usage text when there is no disc directory).
int parse_run_options(int argc, char** argv, RunOptions& out, std::string& error);
