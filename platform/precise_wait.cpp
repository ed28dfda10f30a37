/*
 * Tunes how the calling thread is scheduled, through Linux calls.
 */
#include "platform/precise_wait.h"

#include <sched.h>
#include <sys/prctl.h>

// 1 ns rather than 0, which would restore the default slack.
void precise_wait_prepare_thread() { prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0); }

void yield_processor() { sched_yield(); }
