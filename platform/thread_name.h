// Thread names shown by debuggers and process listings.
#pragma once

// Names the calling thread (15 characters at most).
void name_this_thread(const char* name);
