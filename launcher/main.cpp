// The process entry: a developer's start with a disc directory, the
// launcher's control options, or the player's start without arguments.
#include <cstdio>

#include "boot/kestrel.h"
#include "launcher/control_options.h"
#include "launcher/help.h"
#include "launcher/player_start.h"
#include "launcher/program_paths.h"
#include "launcher/setup_tool.h"

namespace {

constexpr int kNotBuilt = 3;  // --check: the game is not built

}  // namespace

int main(int argc, char** argv) {
    // A developer's start: a disc directory and the runner's options, as they are.
    if (argc >= 2 && argv[1][0] != '-') return kestrel_main(argc, argv);

    const ControlOptions options = parse_control_options(argc, argv);
    if (options.help) {
        print_help(stdout);
        return 0;
    }
    if (options.version) {
        print_version(stdout);
        return 0;
    }
    const std::string install = install_dir();
    const std::string data = data_folder(install, options.data);
    if (options.launcher) return start_launcher(install) ? 0 : 1;
    if (options.check) return is_ready(install, data) ? 0 : kNotBuilt;
    if (options.prepare) return prepare_game(install, data, options.game, options.force);
    return run_player(install, data, options);
}
