/*
 * Keeps one table of the diagnostic environment variables. A reader asks by enum value and gets
 * the variable's current text from getenv, while the printed list walks the same rows from top to
 * bottom. The enum value is the row index, so lookups depend on the table and the enum keeping the
 * same order.
 */
#include "runtime/env_diagnostics.h"

#include <cstdlib>
#include <iterator>

namespace {

// Rows stand in EnvDiagnostic order, with kIcalls at index 0, because lookups index straight into
// the table.
constexpr EnvDiagnosticInfo kTable[] = {
    {"PELLAM_ICALLS", "", "indirect-call statistics every 5 s"},
    {"PELLAM_DISCLOG", "", "every disc file opened; \"all\": every disc read"},
    {"PELLAM_VIDBG", "", "video interface register writes"},
    {"PELLAM_SIDBG", "", "serial interface commands"},
    {"PELLAM_DIDBG", "", "drive commands; \"bt\" adds a guest backtrace"},
    {"PELLAM_DSPDBG", "", "DSP mails"},
    {"PELLAM_AUDIOSUM", "", "audio blocks played and dropped, once a second"},
    {"PELLAM_AUDIODBG", "", "every audio block dropped and the output queue"},
    {"PELLAM_AUDIODUMP", "FILE", "a WAV file of everything played"},
    {"PELLAM_AXTRACE", "FIRST[:COUNT]", "the voices of mixed frames FIRST.. to axtrace.txt"},
    {"PELLAM_GXTRACE", "N", "the command stream of frame N and its render records to gxtrace_N.txt"},
    {"PELLAM_TEXDUMP", "DIR", "each newly decoded texture to DIR as a PNG file (at most 20,000)"},
    {"PELLAM_TEXDUMP_MIN", "TEXELS", "the smallest texture PELLAM_TEXDUMP writes (default 4096)"},
    {"PELLAM_PROFILE", "", "sample where the game's time goes; \"render\": the video thread"},
    {"PELLAM_PAD", "SCRIPT", "timed input: SECONDS:LETTERS presses Remote buttons, SECONDS:@X,Y points"},
    {"PELLAM_OVERLAY", "LETTERS", "\"m\" opens the overlay menu, \"i\" shows its info line"},
    {"PELLAM_SHADERSALT", "TEXT", "a comment that changes every generated shader program"},
    {"PELLAM_SHADERDUMP", "DIR", "each new shader program's text to DIR/prog_N.glsl, and its first uniforms"},
    {"PELLAM_DRAWLOG", "", "one line per draw of the PELLAM_EFBDUMP frame to drawlog.txt"},
    {"PELLAM_GLDEBUG", "", "an OpenGL debug context; the driver's messages are logged"},
    {"PELLAM_EFBDUMP", "FRAME", "EFB snapshots of frame FRAME (each copy) as PNG files"},
    {"PELLAM_EFBDUMP_EVERY", "DRAWS", "with PELLAM_EFBDUMP, also a snapshot every DRAWS draws"},
    {"PELLAM_PERF", "", "video thread timings once a second, and slow shader builds"},
};
// Checks the count, not the order, so a new row must go at the same place as its enumerator.
static_assert(std::size(kTable) == static_cast<size_t>(EnvDiagnostic::kCount), "one row per EnvDiagnostic");

}  // namespace

// `which` must name a real row; kCount is one past the end.
const EnvDiagnosticInfo& env_diagnostic_info(EnvDiagnostic which) { return kTable[static_cast<size_t>(which)]; }

const char* env_diagnostic(EnvDiagnostic which) { return std::getenv(env_diagnostic_info(which).name); }

void env_diagnostics_print(FILE* out) {
    for (const EnvDiagnosticInfo& row : kTable) {
        char left[64];
        // The equals sign appears only when there is a value to show: PELLAM_PAD=SCRIPT, but plain
        // PELLAM_PERF.
        snprintf(left, sizeof left, "%s%s%s", row.name, *row.value ? "=" : "", row.value);
        // The longest left part, PELLAM_AXTRACE=FIRST[:COUNT], has 28 characters, so the 30-wide
        // column keeps the descriptions aligned.
        fprintf(out, "  %-30s %s\n", left, row.description);
    }
}
