// Where the program is installed and where the player's data lives.
#pragma once

#include <string>

// The directory of the running executable.
std::string install_dir();

// The running executable's own path.
std::string executable_path();

// The data folder: `given` (from --data) when not empty; else the
// environment's TANDEMRYLAUNCHER_DATA when it holds 1 to 519 characters;
// else install_dir + "/data" when that can be created and written (a
// portable install); else $XDG_DATA_HOME/tandemry-kip-2. Always absolute,
// so that it stays right after the program changes its directory.
std::string data_folder(const std::string& install, const std::string& given);

// Creates every directory along `path`, ignoring errors.
void make_dirs(const std::string& path);
