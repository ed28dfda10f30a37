/*
 * Opens a file only after stat has shown it to be regular, and splits input into lines, either
 * bounded in length or whole.
 */
#include "platform/text_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

const char kNotRegularFile[] = "not a regular file";
const char kNoSuchFile[] = "no such file";

bool text_file_open(const std::string& path, std::ifstream& in, std::string& why) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        why = errno == ENOENT ? kNoSuchFile : strerror(errno);
        return false;
    }
    // A device or a pipe may never end (/dev/zero, /dev/urandom).
    if (!S_ISREG(st.st_mode)) {
        why = kNotRegularFile;
        return false;
    }
    in.open(path, std::ios::binary);
    if (!in) {
        why = strerror(errno);
        return false;
    }
    return true;
}

bool text_file_line(std::istream& in, std::string& line, size_t limit, bool& cut) {
    line.clear();
    cut = false;
    // Reading the buffer directly lets an overlong line be dropped byte by byte without being
    // stored. With limit 4, "abcdef\n" gives "abcd" and sets cut, and the next call starts after
    // the newline.
    std::streambuf* buffer = in.rdbuf();
    bool any = false;
    for (int c; (c = buffer->sbumpc()) != std::char_traits<char>::eof();) {
        any = true;
        if (c == '\n') break;
        if (line.size() < limit) line.push_back(static_cast<char>(c));
        else cut = true;
    }
    // Tells the end of input from an empty line, which has consumed at least its newline.
    if (!any) {
        in.setstate(std::ios::eofbit);
        return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

std::vector<std::string> text_file_lines(const std::string& path) {
    std::vector<std::string> lines;
    // If the open fails, the first getline fails too and the result stays empty.
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}
