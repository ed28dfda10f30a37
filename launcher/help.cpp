/*
 * Writes the usage text or the version line to a stream that the caller passes in and that stays
 * open afterwards. The usage text is a fixed literal followed by the list env_diagnostics_print
 * writes, so the diagnostics are not spelled out here. Option names and defaults in the literal
 * are typed by hand and have to be kept in step with the code that reads them.
 */
#include "launcher/help.h"

#include "runtime/env_diagnostics.h"

namespace {

// One string joined from adjacent literals, so each row needs its own newline. The control options
// mirror the names parse_control_options matches, and the exit code 3 of --check mirrors kNotBuilt
// in main.cpp; change them together. Runner options are not matched there but passed on in
// ControlOptions::extra. "Diagnostics:" has to stay the last row, because print_help puts its list
// right below it.
const char kHelp[] =
    "usage: tandemry-kip-2                       play the game built into the data folder\n"
    "       tandemry-kip-2 [CONTROL OPTIONS] [RUNNER OPTIONS]\n"
    "       tandemry-kip-2 EXTRACT_DIR [RUNNER OPTIONS]   run an extracted disc directory\n"
    "\n"
    "Control options:\n"
    "  --launcher            start the launcher program and exit\n"
    "  --check               exit with 0 when the game is built, 3 when not\n"
    "  --prepare             build the game with the setup tool, reporting progress\n"
    "  --force               have the setup tool build again\n"
    "  --game FILE           the disc image the setup tool builds from (\"none\": ask it)\n"
    "  --data DIR            the data folder\n"
    "  --dump-textures       write the decoded textures to DATA/texdump\n"
    "  --help, --version     print this text or the version\n"
    "\n"
    "Runner options (later ones win over earlier ones and over tandemry.ini):\n"
    "  --ini FILE            settings file (EXTRACT_DIR/../tandemry.ini)\n"
    "  --module FILE         game module (EXTRACT_DIR/../tandemry.dll)\n"
    "  --symbols FILE        guest symbol table (symbols.tsv)\n"
    "  --nand DIR            Wii NAND directory (EXTRACT_DIR/../nand)\n"
    "  --fonts DIR           boot ROM fonts and dsp_coef.bin (EXTRACT_DIR/../fonts)\n"
    "  --card FILE           memory card in slot A (EXTRACT_DIR/../saves/MemoryCardA.USA.raw)\n"
    "  --no-card             no memory card\n"
    "  --keys FILE           key bindings (EXTRACT_DIR/../keys.txt)\n"
    "  --no-video            no window\n"
    "  --no-audio            no sound\n"
    "  --fullscreen, --windowed\n"
    "  --window WxH          window size (at least 64x48)\n"
    "  --scale N             internal resolution factor (0: automatic)\n"
    "  --aniso N             anisotropic filtering, 1 to 16\n"
    "  --vsync               wait for the display's refresh\n"
    "  --fps-cap N           frame-rate cap (0: none)\n"
    "  --frames-ahead N      frames the game may run ahead of the picture\n"
    "  --input auto|pad|keyboard\n"
    "  --face label|position face buttons by their label or their position\n"
    "  --button-icons auto|xbox|playstation|switch|original\n"
    "  --aspect 16:9|4:3     Wii titles: the console's aspect setting\n"
    "  --language en|fr|es|de|it|nl|ja   Wii titles: the console's language\n"
    "  --shader-list FILE    another list of shaders to compile at start\n"
    "  --dump DIR            write frames to DIR as PNG files\n"
    "  --dump-every N        every N-th frame\n"
    "  --quit-after SECONDS  end the run after this long\n"
    "  --watch SECONDS       print what every guest thread does, this often\n"
    "  --mmio-log            log every hardware register access\n"
    "\n"
    "Environment:\n"
    "  TANDEMRYLAUNCHER_DATA the data folder when --data is not given\n"
    "  TANDEMRY_CRASHTEST    crash on purpose before the game starts, to try the crash report\n"
    "Diagnostics:\n";

}  // namespace

void print_help(FILE* out) {
    // fputs takes the text literally, so a percent sign in it needs no escaping.
    fputs(kHelp, out);
    env_diagnostics_print(out);
}

// The crash report's header spells out the same name and version separately, so a version change
// has to be made in both places.
void print_version(FILE* out) { fputs("Tandemry Kip 2 1.0\n", out); }
