// Programs by configuration: built from the generated sources, kept in a
// disk cache of driver binaries, listed in shader lists and built from those
// lists in the background at start. Video thread only.
#pragma once

#include <cstdint>

#include "video/renderer/gl_functions.h"

// Reads the shader lists (when a cache directory is set) and prepares the
// background builds of the programs the cache does not hold.
void program_cache_start();

// The program of the current BP/XF configuration and attribute flags; 0 when
// it cannot be built.
GLuint program_for(uint8_t flags);

// One pass of background building: starts a few builds, collects finished
// ones. Returns one built program that has not been drawn yet (0: none), for
// the caller's first draw, one a pass so that presentation keeps going.
GLuint program_cache_step();

// Background builds not finished yet, or not given out for their first draw.
int program_cache_pending();

// Forgets every program and list entry, as a new run would start (tests).
void program_cache_forget();

// After a shader dump, the number of the dumped program once (the draw then
// logs its uniform values); -1 otherwise.
long program_cache_take_uniform_log();
