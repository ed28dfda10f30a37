/*
 * Settings live only in the file: each `ini_get` reads it again through `ini_read`, and each
 * `ini_set` rewrites it whole through `replace_file`. The one state kept in memory is the path,
 * which `ini_use` sets before the other two can reach a file. Reading and writing share
 * `is_setting` and the trimming, so both agree on which lines carry a key.
 */
#include "video/settings_file.h"

#include <cctype>
#include <fstream>
#include <string_view>

#include "platform/replace_file.h"
#include "platform/text_file.h"
#include "runtime/log.h"

namespace {

std::string g_path;

// Longer lines are no settings the overlay writes: they are skipped.
constexpr size_t kLongestLine = 4096;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_setting(const std::string& line) {
    return !line.empty() && line[0] != '#' && line.find('=') != std::string::npos;
}

// The cast matters: `isspace` is undefined for negative values, which the bytes of non-ASCII text
// can be where `char` is signed.
std::string_view trim_end(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string_view trim(std::string_view s) {
    s = trim_end(s);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    return s;
}

}  // namespace

void ini_use(const std::string& path) { g_path = path; }

bool ini_read(const std::string& path, std::vector<IniSetting>& out, std::string& why) {
    std::ifstream in;
    const bool opened = text_file_open(path, in, why);
    std::string line;
    bool cut = false;
    for (int number = 1; opened && text_file_line(in, line, kLongestLine, cut); ++number) {
        // An editor's byte-order mark is not part of the first key.
        if (number == 1 && line.starts_with(kByteOrderMark)) line.erase(0, 3);
        // Skipped lines still advance `number`, so it stays the line's place in the file.
        if (cut || !is_setting(line)) continue;
        // The first "=" splits the line: "a = b=c" gives key "a" and value "b=c".
        size_t eq = line.find('=');
        std::string_view view(line);
        out.push_back({std::string(trim(view.substr(0, eq))), std::string(trim(view.substr(eq + 1))), number});
    }
    return opened || why != kNotRegularFile;
}

std::string ini_get(const std::string& key, const std::string& fallback) {
    std::vector<IniSetting> settings;
    std::string why;
    ini_read(g_path, settings, why);
    for (const IniSetting& s : settings)
        if (s.key == key) return s.value;
    return fallback;
}

void ini_set(const std::string& key, const std::string& value) {
    if (g_path.empty()) return;
    std::ifstream probe;
    std::string why;
    // Only a missing file may be created. Any other failure to open would look like an empty file,
    // and the write below would replace the player's settings with a single line.
    if (!text_file_open(g_path, probe, why) && why != kNoSuchFile) {
        rt_log("video: cannot write %s: %s", g_path.c_str(), why.c_str());
        return;
    }
    std::vector<std::string> lines = text_file_lines(g_path);
    const std::string replacement = key + " = " + value;
    bool replaced = false;
    for (std::string& line : lines) {
        std::string_view text(line);
        if (&line == &lines.front() && text.starts_with(kByteOrderMark)) text.remove_prefix(3);
        if (!is_setting(std::string(text))) continue;
        // Both ends trimmed, as ini_get reads it: a key written with leading
        // blanks is still the key the next start reads.
        if (trim(text.substr(0, text.find('='))) != key) continue;
        // No break here: duplicates of the key are all set, so the first one, which `ini_get`
        // returns, can't disagree with the rest. On the first line this also drops a byte-order
        // mark.
        line = replacement;
        replaced = true;
    }
    if (!replaced) lines.push_back(replacement);
    std::string content;
    for (const std::string& line : lines) content += line + "\r\n";
    std::string error;
    if (!replace_file(g_path, content, error)) rt_log("video: cannot write %s: %s", g_path.c_str(), error.c_str());
}
