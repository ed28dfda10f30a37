// Presentation: the external frame buffer the video interface points at,
// letterboxed into the window (a GPU copy by address, or the CPU-written
// YUV picture), the overlay, the frame dump, the swap.
#pragma once

struct SDL_Window;

void present(SDL_Window* window);
