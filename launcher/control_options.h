// The options a player's shortcut or the launcher program starts us with.
#pragma once

#include <string>
#include <vector>

struct ControlOptions {
    bool launcher = false;       // --launcher: start the launcher program
    bool check = false;          // --check: is the game built?
    bool prepare = false;        // --prepare: run the setup tool
    bool force = false;          // --force: passed to the setup tool
    bool dump_textures = false;  // --dump-textures
    bool help = false;           // --help
    bool version = false;        // --version
    std::string game;            // --game: the player's disc image
    std::string data;            // --data: the data folder
    std::vector<std::string> extra;  // everything else, in order, for the runner
};

// Options may come in any position and order; "--game" and "--data" take
// the next argument or the text after "=".
ControlOptions parse_control_options(int argc, char** argv);
