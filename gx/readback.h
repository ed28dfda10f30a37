// Reading rendered pixels back to the guest side: the whole EFB for CPU
// peeks, or the texels of one EFB copy. The guest thread waits, still taking
// its interrupts, until the video thread has served the request.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// False at once when no renderer runs.
bool video_efb_read(std::vector<uint32_t>& argb, std::vector<uint32_t>& z);
bool video_copy_read(uint32_t address, int width, int height, std::vector<uint8_t>& rgba);

// Where the video thread puts what a request asked for.
struct ReadbackTargets {
    std::vector<uint32_t>* argb = nullptr;  // 640 x 528 ARGB words
    std::vector<uint32_t>* z = nullptr;     // 640 x 528 24-bit depths
    std::vector<uint8_t>* rgba = nullptr;   // width x height RGBA8 texels of a copy
    int width = 0, height = 0;
};

// Video thread: fills the targets of the pending request and wakes its
// requester.
void video_serve_readback(const std::function<void(ReadbackTargets&)>& fill);
