// Hand-overs from the video interface to the video thread: single atomic
// stores that never block.
#pragma once

#include <cstdint>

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
