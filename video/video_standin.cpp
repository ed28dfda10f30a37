// Stand-in for the video side until the renderer exists: every run is
// headless, as with --no-video.
#include "video/video.h"

void video_configure(const VideoOptions&) {}
bool video_enabled() { return false; }
void video_run(const char*) {}
