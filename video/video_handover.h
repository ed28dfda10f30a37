// Hand-overs from the video interface to the video thread: single atomic
// stores that never block.
#pragma once

#include <cstdint>

void video_set_xfb(unsigned address);   // guest physical address of the top field
void video_set_stride(unsigned bytes);  // ignored below 64
void video_set_lines(unsigned lines);
void video_retrace();                   // counts the retrace; the video thread reads the count

// What the video thread reads.
unsigned video_xfb();
unsigned video_stride();
unsigned video_lines();
int video_retraces();
