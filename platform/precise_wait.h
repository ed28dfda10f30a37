// Helpers for a thread that must wake on time.
#pragma once

// Makes the calling thread's timed waits expire as close to their deadline as
// the system allows (Linux otherwise lets them run 50 us late).
void precise_wait_prepare_thread();

// Gives the processor to another ready thread, if any.
void yield_processor();
