// The renderer's one routine for compiling and linking a program pair: the
// generated programs of the cache (started here and finished later when they
// build in the background) and the fixed ones (EFB copy, overlay) alike.
#pragma once

#include <string>

#include "video/renderer/gl_functions.h"

struct ProgramLink {
    GLuint program = 0, vertex = 0, fragment = 0;
};

// Compiles both shaders and starts the link (binary retrievable); the caller
// finishes it at once or polls GL_COMPLETION_STATUS first.
ProgramLink program_link_start(const std::string& vertex, const std::string& fragment);

// Checks the compile and link results, logging the compiler's and linker's
// messages; the program, or 0.
GLuint program_link_finish(ProgramLink& link, const std::string& vertex, const std::string& fragment);

// Both steps at once.
GLuint program_link(const std::string& vertex, const std::string& fragment);
