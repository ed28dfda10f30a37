// The one way a run ends on purpose: the player's quit, the run-time limit,
// Ctrl-C or SIGTERM, the game asking to leave.
#pragma once

// Ends the process at once with `status`: standard output and error are
// flushed and the work registered with std::at_quick_exit runs (the card
// file's sync, the WAV dump's header), but no static destructor runs under
// the threads that are still going.
[[noreturn]] void rt_quit(int status);

// Makes SIGINT and SIGTERM quit requests. Installed before the sound and
// window library starts, so that it keeps these handlers (it installs its
// own only where none is set). A second signal while a quit is under way
// ends the process by the signal.
void rt_quit_signals_install();

// True once a quit signal arrived; the video loop looks each pass.
bool rt_quit_requested();

// Sleeps until a quit signal arrives (true) or `seconds` have passed
// (false); 0 or less waits for the signal alone.
bool rt_wait_for_quit(double seconds);
