// Relative mouse motion for game layers that steer with the mouse: a layer
// asks for relative mode, the video thread accumulates the motion while the
// window has the focus, the layer takes it from a guest thread.
#pragma once

// Asks for (or gives up) relative mouse mode.
void video_set_relative_mouse(bool on);
bool video_wants_relative_mouse();

// Video thread: adds one pass's motion.
void video_add_mouse_motion(float dx, float dy);

// The motion accumulated since the last call; resets it to zero.
void video_take_mouse_motion(float& dx, float& dy);
