// Guest NAND paths on the host: appended to the NAND directory, but never
// allowed to lead out of it.
#pragma once

#include <string>

// Sets `host` to the NAND directory + `guest` and returns true when `guest`
// begins with "/", has no "." or ".." component, and does not resolve through
// a symbolic link to a place outside the NAND directory. Otherwise logs one
// line naming `who` and returns false.
bool nand_host_path(const char* who, const std::string& guest, std::string& host);
