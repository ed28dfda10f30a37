// The video side as the runner and the front end see it.
#pragma once

#include "video/video_handover.h"
#include "video/video_options.h"

// Takes the run's options; called once before the graphics front end starts.
void video_configure(const VideoOptions& options);

// Runs the window and the frame loop on the calling thread.
void video_run(const char* title);
