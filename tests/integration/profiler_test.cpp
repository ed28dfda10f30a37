// The sampling profiler on a guest that is busy in one function.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "tests/fixtures/test_game_layout.h"
#include "tests/integration/test_disc.h"

namespace {

TEST(Profiler, BusyGuestFunctionLeadsTheReport) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer holds a signal back until the thread calls into its runtime, and the busy "
                    "guest loop never does: the sampler's requests go unanswered";
#endif
    // The first report comes after 10 s.
    const auto r = run_test_game({.scenario = test_game::kSpinForever,
                                  .options = {"--no-audio", "--quit-after", "10.8"},
                                  .env = {"PELLAM_PROFILE=1"}});
    ASSERT_EQ(r.status, 0) << r.err;

    // The groups are the sample count, the share of samples in modules, and the share of those
    // whose host caller was not found.
    const std::regex summary(R"(profile: (\d+) samples, (\d+\.\d)% in DLLs \((\d+\.\d)% of those not traced back\))");
    const std::regex bucket(R"(profile-raw: [0-9a-f]+ \d+)");
    // The whole line has to match, so a raw line that ends in a module name fits this pattern and
    // not the bare bucket one.
    const std::regex caller(R"(profile-raw: [0-9a-f]+ \d+ test_game\.so)");
    const std::regex guest(R"(profile-guest: ([0-9A-F]{8}) (\d+) (.+))");
    std::istringstream lines(r.err);
    int summaries = 0, callers = 0;
    std::vector<std::string> guest_names;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, summary)) {
            ++summaries;
            EXPECT_GT(std::stoull(m[1]), 1000u) << line;   // about 1000 a second
            EXPECT_GT(std::stod(m[2]), 90.0) << line;      // the module holds the guest's time
            EXPECT_LT(std::stod(m[3]), 10.0) << line;      // and is traced back to its host caller
        } else if (std::regex_match(line, m, caller)) {
            ++callers;
        } else if (std::regex_match(line, m, guest)) {
            guest_names.push_back(m[3]);
        } else if (line.rfind("profile", 0) == 0) {
            // Any other line that starts with "profile" must be a bare bucket, so a changed report
            // format fails here instead of being skipped.
            EXPECT_TRUE(std::regex_match(line, bucket)) << line;
        }
    }
    // The run ends 0.8 s after the first report, and quitting must not add another.
    EXPECT_EQ(summaries, 1) << r.err;
    EXPECT_GE(callers, 1) << r.err;
    ASSERT_FALSE(guest_names.empty()) << r.err;
    // Names are kept in printed order, so this checks that the report puts the busiest function
    // first. The assertion above guards the index.
    EXPECT_EQ(guest_names[0], "spin");
}

}  // namespace
