// Reading the small text files the player or a tool hands over (settings,
// symbols) without trusting them: only regular files, lines of bounded length.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

// The reasons text_file_open gives for a path that exists but is refused, and
// for one that does not exist.
extern const char kNotRegularFile[];
extern const char kNoSuchFile[];

// Opens `path` for reading when it names a regular file. False with the
// reason in `why` (one of the two above, or the system's text).
bool text_file_open(const std::string& path, std::ifstream& in, std::string& why);

// The next line without its newline (nor a carriage return before it), cut to
// at most `limit` bytes; the rest of a longer line is skipped and `cut` set.
// False at the end of the input.
bool text_file_line(std::istream& in, std::string& line, size_t limit, bool& cut);

// Every line of `path` as above but uncut, for a writer that rewrites the file
// whole; empty when it cannot be read.
std::vector<std::string> text_file_lines(const std::string& path);
