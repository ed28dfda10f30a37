/*
 * Builds the sample disc's description in memory: identification, the main program's sections and
 * the list of files. Nothing is written to a directory here; that is left to build_disc_directory,
 * which the command-line tool calls with the result.
 */
#include "sample/game/sample_disc.h"

#include <cstdio>
#include <cstring>

#include "sample/game/disc_graphics.h"
#include "sample/game/graphics_layout.h"
#include "sample/game/sample_areas.h"
#include "sample/game/sample_layout.h"
#include "sample/game/sample_sounds.h"
#include "sample/game/sys_layout.h"
#include "sample/toolkit/guest_ax.h"
#include "sample/toolkit/guest_hw.h"
#include "sample/toolkit/guest_os.h"

namespace {

// Text sections hold "blr" words: the host runs the translation, never these bytes.
std::vector<uint8_t> text_bytes(uint32_t size) {
    // `size` must be a multiple of 4, since each pass writes a whole word.
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; i += 4) {
        bytes[i] = 0x4E;
        bytes[i + 1] = 0x80;
        bytes[i + 2] = 0x00;
        bytes[i + 3] = 0x20;
    }
    return bytes;
}

}  // namespace

DiscSpec sample_disc_spec() {
    using namespace sample;
    DiscSpec spec;
    spec.game_code = "QZKE";
    spec.maker_code = "01";
    spec.title = "Tandemry Kip 2 sample";
    spec.bi2 = make_bi2(1);

    std::vector<uint8_t> data(0x400);
    // Each text lands at its guest address less kDataBase, so 0x80100300 becomes offset 0x300. The
    // terminator is not copied; the zero-filled buffer supplies it, so texts must not touch or run
    // past 0x400 bytes.
    for (const Text& t : kTexts) memcpy(&data[t.address - kDataBase], t.text, strlen(t.text));
    spec.dol.sections = {
        {kTextBase, text_bytes(kTextSize), true},
        {kSysTextBase, text_bytes(kSysTextSize), true},
        {guest::os::kTextBase, text_bytes(guest::os::kTextSize), true},
        {guest::hw::kTextBase, text_bytes(guest::hw::kTextSize), true},
        {guest::ax::kTextBase, text_bytes(guest::ax::kTextSize), true},
        {kDataBase, data, false},
    };
    spec.dol.bss_address = kBssBase;
    spec.dol.bss_size = kBssSize;
    spec.dol.entry = kStart;

    // The name must equal the kTitleFile text, which the game uses to look the file up.
    spec.files = {{"title.txt", std::vector<uint8_t>(kTitleText, kTitleText + strlen(kTitleText))}};
    std::string error;
    // A font that can't be made is reported but doesn't stop the build.
    std::vector<uint8_t> font = sample_font_file(&error);
    if (font.empty()) fprintf(stderr, "sample disc: no font.bin: %s\n", error.c_str());
    spec.files.push_back({kFontFileName, std::move(font)});  // left out when empty
    spec.files.push_back({kPromptFileName, sample_prompt_texture()});
    spec.files.push_back({"sounds.bin", sample_sound_bank()});
    spec.files.push_back({"tune.bin", sample_tune()});
    for (DiscFile& area : sample_area_files()) spec.files.push_back(std::move(area));
    return spec;
}
