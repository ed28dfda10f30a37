#include "platform/dynamic_library.h"

#include <dlfcn.h>

void* dynlib_open(const std::string& path, std::string& error) {
    // A name without "/" would be searched for in the library paths, not
    // taken from the current directory as the player meant.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW: a module with an unresolved import fails here, not mid-game.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        error = why ? why : "unknown error";
    }
    return library;
}

void* dynlib_symbol(void* library, const char* name) {
    return dlsym(library, name);
}
