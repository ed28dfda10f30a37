// Options handed from the runner to the video side.
#pragma once

#include <string>
#include <vector>

struct VideoOptions {
    bool enabled = true;             // a window and a video thread exist
    int scale = 0;                   // internal resolution factor; 0 or less: automatic
    int frames_ahead = 2;            // frame records the guest may queue ahead (at least 1)
    std::string dump_dir;            // frame dump directory; empty: none
    unsigned dump_every = 60;        // dump every N-th presented frame
    double quit_after = 0;           // run time limit in seconds; 0 or less: none
    bool widescreen = false;
    bool fullscreen = false;
    int window_w = 0, window_h = 0;  // 0: default size
    std::string keys_path;
    std::string shader_dir;
    std::string shader_list;
    std::vector<std::string> shader_lists;  // further shader lists, read first
    int face = -1;                   // -1 not given, 0 by position, 1 by label
    std::string button_icons = "auto";
    std::string ini_path;
    unsigned vsync = 0;
    int fps_cap = 0;                 // presents per second; 0: no cap
    int aniso = 1;                   // 1..16
    int input = -1;                  // -1 not given, 0 auto, 1 pad, 2 keyboard
};
