// The graphics front end as the rest of the runtime sees it.
#pragma once

// Brings up the graphics FIFO and its registers.
void gx_init();

// Prints the front end's statistics.
void gx_report();

// Hands held-back render work to the video side.
void gx_submit_pending();
