// The generator's entry: both programs, and the salt that sets every text apart.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "video/shader_gen.h"
#include "runtime/env_diagnostics.h"
#include "video/shader_text.h"

void w(std::string& out, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n > 0) out.append(text, size_t(n) < sizeof text ? size_t(n) : sizeof text - 1);
}

namespace {

// PELLAM_SHADERSALT, read once: a comment line that changes every program's
// text and so its cache identity.
const std::string& salt_line() {
    static const std::string line = [] {
        const char* salt = env_diagnostic(EnvDiagnostic::kShaderSalt);
        return salt ? std::string("// ") + salt + "\n" : std::string();
    }();
    return line;
}

}  // namespace

void gx_shader_gen(const uint32_t* bp, const uint32_t* xf, uint8_t flags, std::string& vertex_source,
                   std::string& fragment_source) {
    vertex_source.clear();
    fragment_source.clear();
    gen_vertex_program(xf, flags, vertex_source);
    gen_fragment_program(bp, fragment_source);
    vertex_source += salt_line();
    fragment_source += salt_line();
}
