// Replay of one record chunk on the video thread, in order, into the EFB:
// register copies, draws, texture uploads and bindings, copies, draw-done.
// A malformed chunk is a fatal stop.
#pragma once

#include <cstddef>
#include <cstdint>

void replay_chunk(const uint8_t* bytes, size_t size);
