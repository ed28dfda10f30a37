// Replacing a file's whole content without ever leaving it truncated.
#pragma once

#include <string>

// Writes `content` to a temporary file beside `path`, syncs it and renames it
// over `path`, so a crash or a full disk mid-write leaves the old file whole.
// False with the reason in `error` when the file could not be replaced (the
// temporary file is removed then).
bool replace_file(const std::string& path, const std::string& content, std::string& error);
