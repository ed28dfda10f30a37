// Draw execution as the rest of the renderer reaches it. Replay hands each
// draw record here; the state it reads is the Renderer's (video/renderer/
// renderer.h): the BP, XF and TEV copies, map_src with texs and efb_copies,
// the fixed objects and the counters.
#pragma once

#include <cstdint>

// Start-up, once the fixed objects exist: program cache and shader lists.
void draw_init();

// One draw record: `batch_count` batches from `first_batch`, each a 32-bit
// vertex count followed by that many GVtx (gx/vertex_format.h).
void draw(uint8_t primitive, uint8_t flags, const uint8_t* first_batch, uint32_t batch_count);

// Something other than a draw (an EFB copy, a clear, presentation) changed
// the OpenGL state; the next draw sets everything it relies on.
void draw_state_lost();

// Once per pass of the frame loop: one step of background work (linking the
// shader lists' programs).
void draw_idle_step();
