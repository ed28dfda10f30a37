// Stand-in for the front end's part of the frame loop until it exists: no
// menu, no overlay; the pads keep the input stand-in's state.
#include "video/renderer/front_end_steps.h"

void front_end_start(SDL_Window*, const VideoOptions&) {}
bool front_end_event(const SDL_Event&) { return false; }
bool front_end_quit_chosen() { return false; }
void front_end_input(SDL_Window*) {}
void front_end_overlay(int, int) {}
