// A message for the player, who may have started us from a desktop menu.
#pragma once

// Shows `text` in a message box with an information icon (when a display is
// there) and writes it to standard error as well.
void show_message(const char* title, const char* text);
