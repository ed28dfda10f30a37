// Log lines and the fatal stop shared by the whole runtime.
#pragma once

// printf-style line on standard error; a newline is added.
void rt_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Fatal stop: "pellam: " + message on standard error, a guest backtrace when the
// calling thread runs guest code, then exit status 1 without exit handlers.
[[noreturn]] void rt_die(const char* format, ...) __attribute__((format(printf, 1, 2)));
