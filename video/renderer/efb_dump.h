// Snapshots of the EFB during one chosen frame ("PELLAM_EFBDUMP" = the frame
// number counted by replayed copies to the external frame buffer;
// "PELLAM_EFBDUMP_EVERY" = every how many draws of that frame).
#pragma once

// Reads the two settings; called once at start-up.
void efb_dump_configure();

// True while the frame being replayed is the chosen one.
bool efb_dump_this_frame();

// After a draw: counts it within the chosen frame and snapshots every
// N-th.
void efb_dump_after_draw();

// Writes the EFB colour to "efb_FRAME_K_LABEL.png" in the working directory.
void efb_dump(const char* label);
