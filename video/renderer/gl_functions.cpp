/*
 * Defines one null pointer for each entry of the function list, then fills them by name through
 * the caller's lookup. A miss is logged and loading goes on, so one run reports every missing
 * name.
 */
#include "video/renderer/gl_functions.h"

#include "runtime/log.h"

namespace gl {

#define GL_DEFINE_FUNCTION(type, name) type name = nullptr;
GL_FUNCTION_LIST(GL_DEFINE_FUNCTION)
#undef GL_DEFINE_FUNCTION

bool gl_load_functions(GlLookup lookup) {
    bool complete = true;
#define GL_LOAD_FUNCTION(type, name)                            \
    name = reinterpret_cast<type>(lookup(#name));               \
    if (!name) {                                                \
        rt_log("video: no %s", #name);                          \
        complete = false;                                       \
    }
    GL_FUNCTION_LIST(GL_LOAD_FUNCTION)
#undef GL_LOAD_FUNCTION
    return complete;
}

}  // namespace gl
