// The external setup tool that builds the game from the player's disc, and
// the line protocol its output speaks.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// The tool's command line: the install directory's own interpreter
// ("python/bin/python3") when one is shipped, else python3 from the PATH,
// then "-X utf8 -B", the tool "qz/setup.py", "--data" DATA and `extra`.
// Arguments are passed as they are, never through a shell.
std::vector<std::string> setup_command(const std::string& install, const std::string& data,
                                       const std::vector<std::string>& extra);

// Runs `command` in `dir` with standard input from /dev/null and both output
// streams on one pipe; each line (without its "\n" and trailing "\r"), and a
// last unterminated one, goes to `on_line`. Returns the exit status, 1 when it
// cannot be read, or -1 when the process could not be started.
int run_tool(const std::vector<std::string>& command, const std::string& dir,
             const std::function<void(const std::string&)>& on_line);

// Runs `command` in `dir` with every stream on /dev/null; its exit status, or
// -1 when it could not be started.
int run_quietly(const std::vector<std::string>& command, const std::string& dir);

// What the setup tool said so far.
struct SetupProgress {
    std::string step = "Starting";
    double fraction = 0;
    std::string error;
    bool wrong_input = false;  // the disc is not the expected game
    std::string output;        // every line, for setup.log

    // Takes one line of the tool's output; progress lines go to `out`.
    void take_line(const std::string& line, FILE* out);
    void report(FILE* out) const;
};

// The first-run setup (--prepare): runs the tool, relays its progress on
// standard output, writes DATA/setup.log. Returns 0 (done), 2 (wrong disc)
// or 1 (failed).
int prepare_game(const std::string& install, const std::string& data, const std::string& game, bool force);

// Whether the game is built: the tool run with --check exits with 0.
bool is_ready(const std::string& install, const std::string& data);
