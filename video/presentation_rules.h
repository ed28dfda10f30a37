// The arithmetic of the window and its picture, kept apart from OpenGL so it
// can be checked on its own: the default window size, the automatic internal
// resolution, the letterbox rectangle, the frame-rate cap, when the CPU-written
// external frame buffer is shown, and its YUV 4:2:2 decoding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "video/video_options.h"

struct WindowSize {
    int w = 0, h = 0;
};

struct PictureRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The window size in screen units the options ask for.
WindowSize default_window_size(const VideoOptions& options);

// The internal resolution factor for a window of w x h pixels: the smallest
// that covers the picture's height, 1 to 4.
int automatic_scale(int w, int h, bool widescreen);

// Where the 4:3 or 16:9 picture goes in a window of w x h pixels, centred.
PictureRect letterbox(int w, int h, bool widescreen);

// With a cap of `cap` presents per second (positive), true when `elapsed`
// seconds since the last presentation let the next one through.
bool frame_cap_allows(double elapsed, int cap);

// Presentations during which a GPU copy to the shown address hides the
// CPU-written picture at that address.
constexpr uint64_t kGpuCopyHoldPresents = 9;

// True when the external frame buffer at `address` may be read from guest
// memory as a CPU-written picture.
bool cpu_xfb_address(uint32_t address);

// The CPU-written picture's size from the video interface's stride (bytes)
// and line count: stride / 2 pixels by the lines clamped to 240-576.
WindowSize cpu_xfb_size(unsigned stride, unsigned lines);

// True when the bytes hold anything but zeros.
bool any_nonzero(const uint8_t* bytes, size_t n);

// Decodes width x height YUV 4:2:2 pixels (Y0 U Y1 V per pair) into RGBA8.
void yuv422_to_rgba(const uint8_t* yuv, int width, int height, uint8_t* rgba);
