// What the console side hands to the video thread and asks of it: the
// external frame buffer and retraces from the video interface (single atomic
// stores that never block), and whether a renderer runs at all. One of the
// few video headers the lower folders include (with pad_state.h and
// glyphs.h): no window or graphics library behind it.
#pragma once

#include <cstdint>

// True when a window and a video thread exist (the front end records for
// them only then).
bool video_enabled();

void video_set_xfb(unsigned address);   // guest physical address of the top field
void video_set_stride(unsigned bytes);  // ignored below 64
void video_set_lines(unsigned lines);
void video_retrace();                   // counts the retrace and wakes the video thread

// What the video thread reads.
unsigned video_xfb();
unsigned video_stride();
unsigned video_lines();
int video_retraces();

// The video thread's wake-up: signalled by retraces and by queued chunks;
// the frame loop waits on it when a pass found nothing to do.
void video_wake();
void video_wait_wake(int ms);
