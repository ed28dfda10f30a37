// Log lines on standard error.
#include <gtest/gtest.h>

#include <string>

#include "runtime/log.h"

namespace {

// A line holds at most 2047 characters with its newline. 2046 characters of text just fit; from
// 2047 on, the text is cut to 2035 so that the 12 characters of the mark, newline included, end
// the line at the same length.
TEST(LogLines, LongLineIsCutWithAMarkAndStaysOneLine) {
    const struct {
        size_t length;
        bool cut;
    } cases[] = {{10, false}, {2046, false}, {2047, true}, {100000, true}};
    for (const auto& c : cases) {
        const std::string text(c.length, 'a');
        testing::internal::CaptureStderr();
        rt_log("%s", text.c_str());
        const std::string line = testing::internal::GetCapturedStderr();
        ASSERT_FALSE(line.empty());
        // The first newline must also be the last character, so the cut neither loses the line end
        // nor adds a second one.
        EXPECT_EQ(line.find('\n'), line.size() - 1) << c.length;
        if (c.cut) {
            EXPECT_EQ(line.size(), 2047u) << c.length;
            EXPECT_EQ(line.substr(line.size() - 12), " [line cut]\n") << c.length;
        } else {
            EXPECT_EQ(line, text + "\n");
        }
    }
}

}  // namespace
