// Paths as messages show them.
#pragma once

#include <string>

// `path` with "." and ".." steps and doubled separators folded away
// ("orig//../saves/x" reads "saves/x"); only for showing, never for opening:
// the folded path may name another file when a step is a symbolic link.
std::string shown_path(const std::string& path);
