// The player's settings file: lines of "key = value", no sections; lines
// starting with "#" and lines without "=" are kept as they are.
#pragma once

#include <string>
#include <vector>

// The file `ini_get` and `ini_set` work on; with an empty path nothing is
// ever written.
void ini_use(const std::string& path);

// The value of the first setting line whose key (trimmed at both ends)
// equals `key`, or `fallback`.
std::string ini_get(const std::string& key, const std::string& fallback);

// Sets every line of `key` to "key = value", or appends that line. The file
// is replaced whole (lines end in CR LF); a failed write logs one line and
// leaves the old file as it was. A path that is no regular file is never
// written.
void ini_set(const std::string& key, const std::string& value);

struct IniSetting {
    std::string key, value;  // trimmed at both ends
    int line;                // counted from 1
};

// Every setting line of the file at `path`, in file order (a byte-order mark
// is skipped; lines longer than any setting are not settings). A file that
// cannot be opened reads as none; false, with the reason in `why`, only for a
// path that is no regular file.
bool ini_read(const std::string& path, std::vector<IniSetting>& out, std::string& why);
