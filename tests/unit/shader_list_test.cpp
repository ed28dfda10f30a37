// Shader list lines: the writer's format, the reader's refusals, and the
// round trip from registers to a line and back to the same program texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "video/gx_fields.h"
#include "video/shader_gen.h"
#include "video/shader_list.h"

namespace {

// Feeds register values, text lines and whole files to the shader list code and checks both
// directions against the generator. Random registers go through gx_shader_regs and
// shader_list_line to a line, and list_source must rebuild the same two program texts from it, so
// a register the line lacks shows up as a text difference. The other tests pin line syntax, line
// numbering and the source hash with fixed strings. The fixed seed makes a failing case repeat.
TEST(ShaderList, LinesRoundTripToTheSamePrograms) {
    std::mt19937 rng(77);
    for (int k = 0; k < 300; k++) {
        // Static storage starts at zero, and xf below 0x1000 is never filled, so those words stay
        // zero.
        static uint32_t bp[256], xf[kXfFileWords];
        for (uint32_t& v : bp) v = rng() & 0xFFFFFF;
        for (unsigned a = 0x1000; a < kXfFileWords; a++) xf[a] = rng();
        uint8_t flags = uint8_t(rng() & 15);
        GxShaderReg regs[kMaxShaderRegs];
        std::string line = shader_list_line(regs, gx_shader_regs(bp, xf, flags, regs));
        std::string v, f, v2, f2;
        gx_shader_gen(bp, xf, flags, v, f);
        ASSERT_TRUE(list_source(line, v2, f2)) << line;
        ASSERT_EQ(v, v2) << line;
        ASSERT_EQ(f, f2) << line;
    }
}

TEST(ShaderList, WriterFormat) {
    const GxShaderReg regs[] = {{'x', 0x1009, 1}, {'v', 0, 2}, {'b', 0x05, 0xABC}};
    EXPECT_EQ(shader_list_line(regs, 3), "x1009=1 v=2 b05=ABC");
}

TEST(ShaderList, ReaderAcceptsAndRefuses) {
    struct Case {
        const char* line;
        bool ok;
    } cases[] = {
        {"v=2 x1009=1", true},
        {"x1057=0 b0=1 bFF=FFFFFF", true},
        {"", false},
        {"y10=1", false},
        {"b100=1", false},
        {"x0FFF=1", false},
        {"x1058=1", false},
        {"v=zz", false},
        {"b10", false},
        {"b10=1junk", false},
    };
    for (const Case& c : cases) {
        std::string v, f;
        EXPECT_EQ(list_source(c.line, v, f), c.ok) << c.line;
    }
}

TEST(ShaderList, FileLinesSkipCommentsBlanksAndCarriageReturns) {
    auto lines = shader_list_lines("# header\r\n\r\nv=2 x1009=1\r\n\n#x\nb0=1");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].number, 3u);
    EXPECT_EQ(lines[0].text, "v=2 x1009=1");
    EXPECT_EQ(lines[1].number, 6u);
    EXPECT_EQ(lines[1].text, "b0=1");
}

TEST(ShaderList, SourceHashIsFnv1aOverIdentityThenSource) {
    // FNV-1a of the empty input is the offset basis; of "a" a known value.
    EXPECT_EQ(source_hash("", ""), 0xcbf29ce484222325ull);
    EXPECT_EQ(source_hash("", "a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(source_hash("a", ""), source_hash("", "a"));
    // The explicit length keeps the embedded zero bytes. The literals are split because \0
    // directly followed by 4 would be one octal escape.
    EXPECT_NE(source_hash(std::string("llvmpipe\0" "4.5\0", 14), "x"), source_hash(std::string("llvmpipe\0" "4.6\0", 14), "x"));
}

}  // namespace
