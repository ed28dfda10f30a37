#include "video/settings_file.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/replace_file.h"
#include "runtime/log.h"

namespace {

std::string g_path;

bool is_setting(const std::string& line) {
    return !line.empty() && line[0] != '#' && line.find('=') != std::string::npos;
}

std::string_view trim_end(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string_view trim(std::string_view s) {
    s = trim_end(s);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    return s;
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

void ini_use(const std::string& path) { g_path = path; }

std::vector<std::pair<std::string, std::string>> ini_settings(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> out;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!is_setting(line)) continue;
        size_t eq = line.find('=');
        std::string_view view(line);
        out.emplace_back(trim(view.substr(0, eq)), trim(view.substr(eq + 1)));
    }
    return out;
}

std::string ini_get(const std::string& key, const std::string& fallback) {
    for (const auto& [k, v] : ini_settings(g_path))
        if (k == key) return v;
    return fallback;
}

void ini_set(const std::string& key, const std::string& value) {
    if (g_path.empty()) return;
    std::vector<std::string> lines = read_lines(g_path);
    const std::string replacement = key + " = " + value;
    bool replaced = false;
    for (std::string& line : lines) {
        if (!is_setting(line)) continue;
        // Both ends trimmed, as ini_get reads it: a key written with leading
        // blanks is still the key the next start reads.
        if (trim(std::string_view(line).substr(0, line.find('='))) != key) continue;
        line = replacement;
        replaced = true;
    }
    if (!replaced) lines.push_back(replacement);
    std::string content;
    for (const std::string& line : lines) content += line + "\r\n";
    std::string error;
    if (!replace_file(g_path, content, error)) rt_log("video: cannot write %s: %s", g_path.c_str(), error.c_str());
}
