// The graphics front end as the rest of the runtime sees it.
#pragma once

#include <cstdint>

// Brings up the front end before guest code runs: records for the renderer
// when video_enabled(), installs the EFB peek.
void gx_init();

// Starts the front end afresh, recording for a renderer or not; gx_init uses
// it, and so does whatever stands in for the video thread.
void gx_start(bool renderer);

// Prints the front end's statistics.
void gx_report();

// Hands recorded work to the video side if a hand-over is due. Called
// without the hardware lock.
void gx_submit_pending();

// Video thread: replay reached a draw-done record.
void gx_draw_done_reached();

// Traces the next frame's command stream to a file.
void gx_trace_next_frame();

// Writes the EFB copy recorded at physical `address` into guest memory in its
// texture format; false when there is no such copy or no renderer.
bool gx_copy_to_ram(uint32_t address);
