// The drawing side of one pass of the frame loop (the rest of the pass is
// events, input and the title): replays up to 16 queued chunks, stopping
// early at a retrace; presents once when retraces happened since the last
// presentation; otherwise, with nothing done, waits for a wake-up (at most
// 5 ms). Video thread only.
#pragma once

struct SDL_Window;

void frame_pass(SDL_Window* window);
