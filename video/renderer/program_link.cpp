/*
 * Compiles a vertex and a fragment shader and links them into one program, in two halves. The
 * first half issues the work without asking for any result, so a driver with compiler threads can
 * run it in the background. The second half asks for the results, which waits if they are not
 * ready, and must run once for each start because it releases the shaders.
 */
#include "video/renderer/program_link.h"

#include "runtime/log.h"

using namespace gl;

namespace {

GLuint compile(GLenum stage, const std::string& source) {
    GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

void report_compile(GLuint shader, const std::string& source) {
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return;
    char log[4096] = "";
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    rt_log("video: shader does not compile:\n%s\n%s", log, source.c_str());
}

}  // namespace

ProgramLink program_link_start(const std::string& vertex, const std::string& fragment) {
    ProgramLink l;
    l.vertex = compile(GL_VERTEX_SHADER, vertex);
    l.fragment = compile(GL_FRAGMENT_SHADER, fragment);
    l.program = glCreateProgram();
    glAttachShader(l.program, l.vertex);
    glAttachShader(l.program, l.fragment);
    // Must be set before the link, so that the driver keeps a binary for glGetProgramBinary to
    // return.
    glProgramParameteri(l.program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glLinkProgram(l.program);
    return l;
}

GLuint program_link_finish(ProgramLink& l, const std::string& vertex, const std::string& fragment) {
    report_compile(l.vertex, vertex);
    report_compile(l.fragment, fragment);
    // The shaders are still attached, so OpenGL frees them only when the program itself is
    // deleted.
    glDeleteShader(l.vertex);
    glDeleteShader(l.fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(l.program, GL_LINK_STATUS, &ok);
    if (ok) return l.program;
    char log[4096] = "";
    glGetProgramInfoLog(l.program, sizeof log, nullptr, log);
    rt_log("video: program does not link: %s", log);
    glDeleteProgram(l.program);
    return 0;
}

GLuint program_link(const std::string& vertex, const std::string& fragment) {
    ProgramLink l = program_link_start(vertex, fragment);
    return program_link_finish(l, vertex, fragment);
}
