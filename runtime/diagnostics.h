// Diagnostics that watch the guest threads from outside.
#pragma once

// Prints every guest thread's state every `seconds`.
void os_watch(int seconds);

// Prints the state of all guest threads with backtraces of `depth` frames.
void os_report_running(int depth);

// Samples where the guest's host time goes.
void os_profile();
