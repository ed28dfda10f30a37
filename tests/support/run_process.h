// Runs a program to its end and collects what it printed.
#pragma once

#include <csignal>
#include <string>
#include <vector>

struct ProcessResult {
    int status = -1;     // exit status; -1 when it did not exit normally
    int signal = 0;      // the signal that ended it, if one did
    bool timed_out = false;
    std::string out;     // standard output
    std::string err;     // standard error
};

// Runs `argv` with `env` added to this process's environment ("NAME=value"),
// killing it after `timeout_s` seconds, or as soon as its standard error
// holds `stop_at` (when given) and a newline after it. With another
// `stop_signal` than SIGKILL, that signal is sent `stop_delay_s` seconds
// after `stop_at` appeared, and the program is left to end by itself.
ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                          double timeout_s = 60, const std::string& stop_at = "", int stop_signal = SIGKILL,
                          double stop_delay_s = 0);

// Runs `argv` to its end with both output streams on the file `output`
// (created or truncated; "/dev/null" for none), as a program started from a
// desktop or by a caller that redirected them; `out` and `err` stay empty.
ProcessResult run_process_to_file(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                  const std::string& output, double timeout_s = 60);
