// The environment diagnostics' table: what --help lists and what the readers
// look up.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "runtime/env_diagnostics.h"

namespace {

// Counts through the enum up to kCount and looks each value up, so the enum and the table are
// checked against each other, not the table alone.
TEST(EnvDiagnostics, EveryRowIsNamedOnceAndDescribed) {
    std::set<std::string> names;
    for (int i = 0; i < static_cast<int>(EnvDiagnostic::kCount); ++i) {
        const EnvDiagnosticInfo& row = env_diagnostic_info(static_cast<EnvDiagnostic>(i));
        EXPECT_EQ(std::string(row.name).rfind("PELLAM_", 0), 0u) << row.name;
        EXPECT_TRUE(names.insert(row.name).second) << row.name << " twice";
        EXPECT_GT(std::string(row.description).size(), 5u) << row.name;
    }
}

TEST(EnvDiagnostics, ListsOneLinePerVariableWithItsValue) {
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    env_diagnostics_print(out);
    // Closing the stream brings text and size up to date. The buffer then belongs to the caller,
    // so it is copied into a string before the free.
    fclose(out);
    const std::string list(text, size);
    free(text);
    int lines = 0;
    for (char c : list) lines += c == '\n';
    EXPECT_EQ(lines, static_cast<int>(EnvDiagnostic::kCount));
    EXPECT_NE(list.find("  PELLAM_AXTRACE=FIRST[:COUNT] "), std::string::npos) << list;
    EXPECT_NE(list.find("  PELLAM_ICALLS "), std::string::npos) << list;
}

TEST(EnvDiagnostics, ReadsTheVariableWhenAsked) {
    // Clears a value inherited from the shell first. The later lookup finds 64 after an earlier
    // null, so the answer cannot be one remembered from the first call.
    unsetenv("PELLAM_TEXDUMP_MIN");
    EXPECT_EQ(env_diagnostic(EnvDiagnostic::kTexDumpMin), nullptr);
    setenv("PELLAM_TEXDUMP_MIN", "64", 1);
    EXPECT_STREQ(env_diagnostic(EnvDiagnostic::kTexDumpMin), "64");
    unsetenv("PELLAM_TEXDUMP_MIN");
}

}  // namespace
