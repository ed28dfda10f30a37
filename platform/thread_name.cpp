/*
 * Names the thread through pthreads, which refuses an overlong name instead of shortening it.
 */
#include "platform/thread_name.h"

#include <pthread.h>

void name_this_thread(const char* name) { pthread_setname_np(pthread_self(), name); }
