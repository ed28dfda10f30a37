/*
 * Sorts the command line into a ControlOptions in one pass: options with a value are tried first,
 * then exact flag names, and whatever is left goes to extra in its original order.
 */
#include "launcher/control_options.h"

#include <string_view>

namespace {

// True when `arg` is `name` with its value after "=" or in the next argument.
bool take_value(std::string_view name, int argc, char** argv, int& i, std::string& value) {
    const std::string_view arg = argv[i];
    if (arg == name) {
        // Advancing i consumes the value, so the caller's loop doesn't read it as an option; a
        // name that ends the line gives an empty value.
        value = i + 1 < argc ? argv[++i] : "";
        return true;
    }
    // The "=" must directly follow the name: "--game=a.iso" gives "a.iso", while "--games" is no
    // match.
    if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
        return true;
    }
    return false;
}

}  // namespace

ControlOptions parse_control_options(int argc, char** argv) {
    ControlOptions o;
    const struct {
        const char* name;
        bool ControlOptions::*flag;
    } flags[] = {
        {"--launcher", &ControlOptions::launcher}, {"--check", &ControlOptions::check},
        {"--prepare", &ControlOptions::prepare},   {"--force", &ControlOptions::force},
        {"--dump-textures", &ControlOptions::dump_textures}, {"--help", &ControlOptions::help},
        {"--version", &ControlOptions::version},
    };
    for (int i = 1; i < argc; ++i) {
        if (take_value("--game", argc, argv, i, o.game) || take_value("--data", argc, argv, i, o.data)) continue;
        bool known = false;
        for (const auto& f : flags)
            if (std::string_view(argv[i]) == f.name) o.*f.flag = known = true;
        // A runner option and its separate value arrive as two entries, so "--scale 2" stays
        // adjacent.
        if (!known) o.extra.push_back(argv[i]);
    }
    return o;
}
