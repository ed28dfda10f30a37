// Loading a shared object and finding its exports.
#pragma once

#include <string>

// Opens the shared object at `path`; nullptr on failure with the system's
// reason in `error`. The object is never closed.
void* dynlib_open(const std::string& path, std::string& error);

// Address of an exported symbol, or nullptr.
void* dynlib_symbol(void* library, const char* name);
