// The player's settings file: lines of "key = value", no sections; lines
// starting with "#" and lines without "=" are kept as they are.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The file `ini_get` and `ini_set` work on; with an empty path nothing is
// ever written.
void ini_use(const std::string& path);

// The value of the first setting line whose key (trimmed at both ends)
// equals `key`, or `fallback`.
std::string ini_get(const std::string& key, const std::string& fallback);

// Sets every line of `key` to "key = value", or appends that line. The file
// is replaced whole (lines end in CR LF); a failed write logs one line and
// leaves the old file as it was.
void ini_set(const std::string& key, const std::string& value);

// Every setting line of the file at `path` as (key, value), both trimmed, in
// file order; a file that cannot be opened reads as none.
std::vector<std::pair<std::string, std::string>> ini_settings(const std::string& path);
