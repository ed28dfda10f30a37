// The player's start: the game runs from the data folder with its logs there.
#pragma once

#include <string>
#include <vector>

#include "launcher/control_options.h"

// Starts the launcher program "Tandemry Kip 2 Launcher" of the install
// directory; false when there is none or it cannot be started.
bool start_launcher(const std::string& install);

// Moves a key file of an older format aside to "keys.old.txt" and puts the
// install directory's default in its place when there is none.
void migrate_key_file(const std::string& install, const std::string& data);

// The runner's arguments for a game built into `data`, then `extra`.
std::vector<std::string> runner_arguments(const std::string& install, const std::string& data,
                                          const std::vector<std::string>& extra);

// Checks the game is built (else starts the launcher or tells the player),
// prepares the data folder and logs, and runs the game. Returns the exit status.
int run_player(const std::string& install, const std::string& data, const ControlOptions& options);
