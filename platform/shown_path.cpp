/*
 * Folds the path as text, without consulting the file system, so it need not exist.
 */
#include "platform/shown_path.h"

#include <filesystem>

std::string shown_path(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().string();
}
