// The crash report: what a player attaches to a problem report when the
// program dies of a fault that nothing else handled.
#pragma once

#include <cstddef>

// Reports SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT once, on standard
// error, then lets the signal's default action end the process. A handler
// installed later for SIGSEGV and SIGBUS (the guest-fault report) hands the
// faults it declines on to this one.
void crash_report_install();

// "file+0xOFFSET" of the module holding `address`, or "0x..." when none does.
void crash_where(const void* address, char* text, size_t size);
