// The diagnostics switched on from the environment (PELLAM_*): each declared
// once here with its one-line description, so the program can list them
// (--help) and every reader names the same variable. Add a row to the enum
// and to the table in env_diagnostics.cpp together.
#pragma once

#include <cstdio>

enum class EnvDiagnostic {
    kIcalls,
    kDiscLog,
    kViDebug,
    kSiDebug,
    kDiDebug,
    kDspDebug,
    kAudioSummary,
    kAudioDebug,
    kAudioDump,
    kAxTrace,
    kGxTrace,
    kTexDump,
    kTexDumpMin,
    kProfile,
    kPad,
    kOverlay,
    kShaderSalt,
    kShaderDump,
    kDrawLog,
    kGlDebug,
    kEfbDump,
    kEfbDumpEvery,
    kPerf,
    kCount
};

struct EnvDiagnosticInfo {
    const char* name;         // "PELLAM_..."
    const char* value;        // what to set it to, for the list ("" when any value does)
    const char* description;  // one line
};

// The table's row for `which`.
const EnvDiagnosticInfo& env_diagnostic_info(EnvDiagnostic which);

// The variable's value now, or null when it is not set. Callers that read it
// once keep the result in a static.
const char* env_diagnostic(EnvDiagnostic which);

// Writes every variable, one per line ("  PELLAM_X=VALUE  description"), in
// the table's order.
void env_diagnostics_print(FILE* out);
