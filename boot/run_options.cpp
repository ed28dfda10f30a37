// The runner's command line, merged with the player's settings file.
#include "boot/run_options.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "platform/shown_path.h"
#include "video/settings_file.h"

const char kRunUsage[] =
    "usage: kestrel EXTRACT_DIR [--nand DIR] [--fonts DIR] [--symbols symbols.tsv] [--mmio-log] [--watch SECONDS]\n"
    "                            [--no-video] [--no-audio] [--scale N] [--frames-ahead N] [--dump DIR] [--dump-every N] [--quit-after SECONDS]\n"
    "                            [--aspect 16:9|4:3] [--language en|fr|es|de|it|nl|ja] [--fullscreen|--windowed] [--window WxH] [--keys FILE]\n"
    "                            [--input auto|pad|keyboard] [--button-icons auto|xbox|playstation|switch|original]\n";

namespace {

std::string lowered(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Reads a decimal number at s like "%d" (leading white space, a sign):
// true with the number, saturated when it does not fit, and the position
// after it.
bool read_int(const char* s, int& v, const char*& end) {
    char* e = nullptr;
    errno = 0;
    long n = std::strtol(s, &e, 10);
    if (e == s) return false;
    if (n > INT_MAX || (errno == ERANGE && n > 0)) n = INT_MAX;
    if (n < INT_MIN || (errno == ERANGE && n < 0)) n = INT_MIN;
    v = static_cast<int>(n);
    end = e;
    return true;
}

// The message for an option whose value is no number at all.
bool not_a_number(const char* option, const char* value, std::string& error) {
    error = std::string("kestrel: ") + option + ": " + value + " is not a number\n";
    return false;
}

// atoi, without its undefined result for numbers that do not fit an int; a
// value without a number at all is refused.
bool to_int(const char* option, const char* s, int& v, std::string& error) {
    const char* end = nullptr;
    return read_int(s, v, end) || not_a_number(option, s, error);
}

// A time limit in seconds, like atof; one too large to wait for (inf, 1e30)
// means no limit, and NaN or text is refused.
bool to_seconds(const char* option, const char* s, double& v, std::string& error) {
    // Beyond this a wait in nanoseconds would overflow.
    constexpr double kLongestWait = 1e9;
    char* end = nullptr;
    const double n = std::strtod(s, &end);
    if (end == s || std::isnan(n)) return not_a_number(option, s, error);
    v = n > kLongestWait ? 0 : n;
    return true;
}

bool parse_window(const char* s, int& w, int& h) {
    const char* p = nullptr;
    if (!read_int(s, w, p) || *p != 'x') return false;
    return read_int(p + 1, h, p);
}

// Turns one settings line into options; clears `fullscreen` when the line
// keeps the window windowed.
void settings_line_options(const std::string& key, const std::string& value,
                           std::vector<std::string>& out, bool& fullscreen) {
    auto add = [&](const char* opt, const std::string& v) {
        out.push_back(opt);
        out.push_back(v);
    };
    if (key == "face") {
        add("--face", lowered(value));
    } else if (key == "card") {
        if (value == "0") out.push_back("--no-card");
    } else if (key == "scale") {
        if (lowered(value) != "auto" && value != "0") add("--scale", value);
    } else if (key == "input") {
        add("--input", value);
    } else if (key == "vsync") {
        if (value == "1") out.push_back("--vsync");
    } else if (key == "aniso") {
        if (value != "0" && value != "1") add("--aniso", value);
    } else if (key == "audio") {
        if (value == "0") out.push_back("--no-audio");
    } else if (key == "aspect") {
        add("--aspect", value);
    } else if (key == "fullscreen") {
        if (value == "0") fullscreen = false;
    } else if (key == "button_icons") {
        add("--button-icons", lowered(value));
    } else if (key == "fps_cap") {
        if (value != "0" && lowered(value) != "off") add("--fps-cap", value);
    }
}

struct Option {
    const char* name;
    bool takes_value;
    // False with the message in `error`; `value` is null for options without one.
    bool (*apply)(RunOptions& o, const char* value, std::string& error);
};

const Option kOptions[] = {
    // Taken before the parse: the settings file is read first.
    {"--ini", true, [](RunOptions&, const char*, std::string&) { return true; }},
    {"--module", true, [](RunOptions& o, const char* v, std::string&) { o.module_path = v; return true; }},
    {"--nand", true, [](RunOptions& o, const char* v, std::string&) { o.nand_dir = v; return true; }},
    {"--fonts", true, [](RunOptions& o, const char* v, std::string&) { o.fonts_dir = v; return true; }},
    {"--card", true, [](RunOptions& o, const char* v, std::string&) { o.card_path = v; return true; }},
    {"--no-card", false, [](RunOptions& o, const char*, std::string&) { o.card_path.clear(); return true; }},
    {"--button-icons", true,
     [](RunOptions& o, const char* v, std::string&) { o.video.button_icons = v; return true; }},
    {"--vsync", false, [](RunOptions& o, const char*, std::string&) { o.video.vsync = 1; return true; }},
    {"--fps-cap", true,
     [](RunOptions& o, const char* v, std::string& error) {
         int n = 0;
         if (!to_int("--fps-cap", v, n, error)) return false;
         o.video.fps_cap = n < 1 ? 0 : n;
         return true;
     }},
    {"--aniso", true,
     [](RunOptions& o, const char* v, std::string& error) {
         int n = 0;
         if (!to_int("--aniso", v, n, error)) return false;
         o.video.aniso = n < 1 ? 1 : n > 16 ? 16 : n;
         return true;
     }},
    {"--face", true,
     [](RunOptions& o, const char* v, std::string&) {
         o.video.face = std::string_view(v) == "label" ? 1 : 0;
         return true;
     }},
    {"--symbols", true, [](RunOptions& o, const char* v, std::string&) { o.symbol_files.push_back(v); return true; }},
    {"--mmio-log", false, [](RunOptions& o, const char*, std::string&) { o.mmio_log = true; return true; }},
    {"--watch", true,
     [](RunOptions& o, const char* v, std::string& error) {
         if (!to_int("--watch", v, o.watch_seconds, error)) return false;
         // A negative period would report without pause.
         if (o.watch_seconds >= 0) return true;
         error = std::string("kestrel: --watch: ") + v + " is negative\n";
         return false;
     }},
    {"--no-video", false, [](RunOptions& o, const char*, std::string&) { o.video.enabled = false; return true; }},
    {"--no-audio", false, [](RunOptions& o, const char*, std::string&) { o.audio = false; return true; }},
    {"--scale", true,
     [](RunOptions& o, const char* v, std::string& error) { return to_int("--scale", v, o.video.scale, error); }},
    {"--frames-ahead", true,
     [](RunOptions& o, const char* v, std::string& error) {
         int n = 0;
         if (!to_int("--frames-ahead", v, n, error)) return false;
         o.video.frames_ahead = n < 2 ? 1 : n;
         return true;
     }},
    {"--dump", true, [](RunOptions& o, const char* v, std::string&) { o.video.dump_dir = v; return true; }},
    {"--dump-every", true,
     [](RunOptions& o, const char* v, std::string& error) {
         int n = 0;
         if (!to_int("--dump-every", v, n, error)) return false;
         o.video.dump_every = n < 2 ? 1u : static_cast<unsigned>(n);
         return true;
     }},
    {"--quit-after", true,
     [](RunOptions& o, const char* v, std::string& error) {
         return to_seconds("--quit-after", v, o.video.quit_after, error);
     }},
    {"--aspect", true,
     [](RunOptions& o, const char* v, std::string& error) {
         std::string_view s = v;
         if (s != "16:9" && s != "4:3") {
             error = "kestrel: --aspect is 16:9 or 4:3\n";
             return false;
         }
         o.sysconf.aspect = s == "16:9" ? 1 : 0;
         return true;
     }},
    {"--language", true,
     [](RunOptions& o, const char* v, std::string& error) {
         static const char* const kCodes[] = {"ja", "en", "de", "fr", "es", "it", "nl"};
         for (int32_t i = 0; i < 7; ++i)
             if (std::string_view(v) == kCodes[i]) {
                 o.sysconf.language = i;
                 return true;
             }
         // A bad value after a good one is let pass: the good one stands.
         if (o.sysconf.language >= 0) return true;
         error = "kestrel: --language is one of en fr es de it nl ja\n";
         return false;
     }},
    {"--fullscreen", false, [](RunOptions& o, const char*, std::string&) { o.video.fullscreen = true; return true; }},
    {"--windowed", false, [](RunOptions& o, const char*, std::string&) { o.video.fullscreen = false; return true; }},
    {"--keys", true, [](RunOptions& o, const char* v, std::string&) { o.video.keys_path = v; return true; }},
    {"--shader-list", true,
     [](RunOptions& o, const char* v, std::string&) { o.video.shader_lists.push_back(v); return true; }},
    {"--input", true,
     [](RunOptions& o, const char* v, std::string& error) {
         std::string_view s = v;
         if (s == "auto") o.video.input = 0;
         else if (s == "pad") o.video.input = 1;
         else if (s == "keyboard") o.video.input = 2;
         else {
             error = "kestrel: --input is auto, pad or keyboard\n";
             return false;
         }
         return true;
     }},
    {"--window", true,
     [](RunOptions& o, const char* v, std::string& error) {
         int w = 0, h = 0;
         if (!parse_window(v, w, h) || w < 64 || h < 48) {
             error = "kestrel: --window is WIDTHxHEIGHT\n";
             return false;
         }
         o.video.window_w = w;
         o.video.window_h = h;
         return true;
     }},
};

const Option* find_option(std::string_view name) {
    for (const Option& opt : kOptions)
        if (name == opt.name) return &opt;
    return nullptr;
}

// The settings file named by the last "--ini" of the command line. The walk
// steps over option values the way the parse does, so a value that happens
// to read "--ini" is not taken for the option.
std::string settings_path(int argc, char** argv) {
    std::string path = std::string(argv[1]) + "/../tandemry.ini";
    for (int i = 2; i < argc; ++i) {
        const Option* opt = find_option(argv[i]);
        if (!opt || !opt->takes_value || i + 1 >= argc) continue;
        if (std::string_view(argv[i]) == "--ini") path = argv[i + 1];
        ++i;
    }
    return path;
}

// The options of the settings file at `path` and, for each, the number of the
// line it came from (0 for the final "--fullscreen"). A file that cannot be
// opened reads as empty; false, with the reason, for a path that is no
// regular file.
bool read_settings_file(const std::string& path, std::vector<std::string>& out, std::vector<int>& lines,
                        std::string& why) {
    bool fullscreen = true;
    std::vector<IniSetting> settings;
    const bool ok = ini_read(path, settings, why);
    for (const IniSetting& s : settings) {
        settings_line_options(s.key, s.value, out, fullscreen);
        lines.resize(out.size(), s.line);
    }
    if (fullscreen) out.push_back("--fullscreen");
    lines.resize(out.size(), 0);
    return ok;
}

}  // namespace

std::vector<std::string> settings_file_options(const std::string& path) {
    std::vector<std::string> out;
    std::vector<int> lines;
    std::string why;
    read_settings_file(path, out, lines, why);
    return out;
}

int parse_run_options(int argc, char** argv, RunOptions& out, std::string& error) {
    if (argc <= 1) {
        error = kRunUsage;
        return 2;
    }
    out = RunOptions{};
    const std::string dir = argv[1];
    out.extract_dir = dir;
    out.nand_dir = dir + "/../nand";
    out.fonts_dir = dir + "/../fonts";
    out.card_path = dir + "/../saves/MemoryCardA.USA.raw";
    out.module_path = dir + "/../tandemry.dll";
    out.video.ini_path = settings_path(argc, argv);

    // The settings come first so that the command line overrides them.
    std::vector<std::string> args;
    std::vector<int> lines;
    std::string why;
    if (!read_settings_file(out.video.ini_path, args, lines, why)) {
        error = "kestrel: " + shown_path(out.video.ini_path) + ": " + why + "\n";
        return 2;
    }
    const size_t from_settings = args.size();
    args.insert(args.end(), argv + 2, argv + argc);

    for (size_t i = 0; i < args.size(); ++i) {
        const size_t at = i;
        const Option* opt = find_option(args[i]);
        if (!opt || (opt->takes_value && i + 1 >= args.size())) {
            error = "kestrel: unknown option " + args[i] + "\n";
        } else {
            const char* value = opt->takes_value ? args[++i].c_str() : nullptr;
            if (opt->apply(out, value, error)) continue;
        }
        // A settings line that stops the start is named before the message.
        if (at < from_settings && lines[at] > 0)
            error = "kestrel: " + shown_path(out.video.ini_path) + ", line " + std::to_string(lines[at]) + ":\n" + error;
        return 2;
    }
    return 0;
}
