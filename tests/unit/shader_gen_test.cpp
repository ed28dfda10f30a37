// The shader key and the generated programs: the cases that decide what
// shares a program, the texts of a few configurations, and a sweep of random
// register states through the GLSL reference compiler.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "video/gx_fields.h"
#include "video/shader_gen.h"

namespace {

namespace fs = std::filesystem;

struct Regs {
    uint32_t bp[256] = {};
    uint32_t xf[kXfFileWords] = {};
    uint8_t flags = 0;
    std::string key() const { return gx_shader_key(bp, xf, flags); }
    std::string vertex() const {
        std::string v, f;
        gx_shader_gen(bp, xf, flags, v, f);
        return v;
    }
    std::string fragment() const {
        std::string v, f;
        gx_shader_gen(bp, xf, flags, v, f);
        return f;
    }
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ShaderKey, RegistersInKeyOrderAsLittleEndianWords) {
    Regs r;
    r.xf[kXfNumColors] = 0xFFFFFF01;  // masked to 1
    r.flags = 0xFF;                   // only colour 1 counts
    r.bp[kBpGenMode] = 0xFFFFFF & ~(0xFu << 10);  // one TEV stage
    r.bp[kBpFogC] = 0x1FFFFF;                      // fog off: the register stands as 0
    GxShaderReg regs[kMaxShaderRegs];
    int n = gx_shader_regs(r.bp, r.xf, r.flags, regs);
    // 4 leading, 2 channel-0 controls, gen mode, 3 stage registers, 1 order,
    // 8 konst/swap, alpha test, indirect order, destination alpha, fog.
    ASSERT_EQ(n, 4 + 2 + 1 + 3 + 1 + 8 + 4);
    EXPECT_EQ(regs[0].kind, 'x');
    EXPECT_EQ(regs[0].address, kXfNumColors);
    EXPECT_EQ(regs[0].value, 1u);
    EXPECT_EQ(regs[3].kind, 'v');
    EXPECT_EQ(regs[3].value, 2u);
    EXPECT_EQ(regs[6].kind, 'b');
    EXPECT_EQ(regs[6].value, 0x73C0Fu & r.bp[kBpGenMode]);
    EXPECT_EQ(regs[n - 1].address, kBpFogC);
    EXPECT_EQ(regs[n - 1].value, 0u);

    std::string key = r.key();
    ASSERT_EQ(key.size(), size_t(n) * 8);
    const unsigned char first[8] = {0x09, 0x10, 'x', 0, 1, 0, 0, 0};
    EXPECT_EQ(key.substr(0, 8), std::string(reinterpret_cast<const char*>(first), 8));
}

TEST(ShaderKey, FogAddsRangeAdjustmentOnlyWhenOn) {
    Regs r;
    r.bp[kBpFogRange] = 0x400;
    GxShaderReg off[kMaxShaderRegs], on[kMaxShaderRegs];
    int n_off = gx_shader_regs(r.bp, r.xf, 0, off);
    r.bp[kBpFogC] = 2u << 21 | 0x12345;
    int n_on = gx_shader_regs(r.bp, r.xf, 0, on);
    ASSERT_EQ(n_on, n_off + 1);
    EXPECT_EQ(on[n_on - 2].value, 2u << 21);
    EXPECT_EQ(on[n_on - 1].address, kBpFogRange);
    EXPECT_EQ(on[n_on - 1].value, 0x400u);
}

TEST(ShaderKey, AlphaReferencesShareAKeyAndFunctionsDoNot) {
    Regs a, b, c;
    a.bp[kBpAlphaTest] = 4u << 16 | 7u << 19 | 0x10;
    b.bp[kBpAlphaTest] = 4u << 16 | 7u << 19 | 0xC020;
    c.bp[kBpAlphaTest] = 6u << 16 | 7u << 19 | 0x10;
    EXPECT_EQ(a.key(), b.key());
    EXPECT_EQ(a.fragment(), b.fragment());
    EXPECT_NE(a.key(), c.key());
    EXPECT_NE(a.fragment(), c.fragment());
}

TEST(ShaderKey, UnusedStagesAndGeneratorsDoNotCount) {
    Regs a, b;
    b.bp[kBpTevColor0 + 2 * 5] = 0x123456;   // stage 5 of 1
    b.xf[kXfTexGen0 + 3] = 0xABCDEF;         // generator 3 of 0
    b.xf[kXfColorCtrl0] = 0x2;               // no colour channels
    EXPECT_EQ(a.key(), b.key());
    // A generator count above eight reads no registers past the eighth.
    b.xf[kXfNumTexGens] = 15;
    GxShaderReg regs[kMaxShaderRegs];
    int n = gx_shader_regs(b.bp, b.xf, 0, regs);
    int gens = 0;
    for (int i = 0; i < n; i++) gens += regs[i].kind == 'x' && regs[i].address >= kXfTexGen0 && regs[i].address < kXfFileWords;
    EXPECT_EQ(gens, 16);
}

TEST(ShaderText, ColourOneFollowsTheAttributeFlags) {
    Regs r;
    r.xf[kXfNumColors] = 1;
    EXPECT_TRUE(has(r.vertex(), "    v_col1 = v_col0;\n"));
    r.flags = 2;
    EXPECT_TRUE(has(r.vertex(), "    v_col1 = a_col1;\n"));
    r.xf[kXfNumColors] = 0;
    EXPECT_TRUE(has(r.vertex(), "    v_col0 = a_col0;\n    v_col1 = a_col1;\n"));
}

TEST(ShaderText, ColourRowsAsGeneratorSourceReadAConstant) {
    Regs r;
    r.xf[kXfNumTexGens] = 1;
    r.xf[kXfTexGen0] = 2u << 7;
    EXPECT_TRUE(has(r.vertex(), "        vec4 s = vec4(0.0, 0.0, 1.0, 1.0);\n"));
    r.xf[kXfTexGen0] = 6u << 7 | 1u << 1;
    std::string v = r.vertex();
    EXPECT_TRUE(has(v, "        vec4 s = vec4(a_tc01.zw, 1.0, 1.0);\n"));
    EXPECT_TRUE(has(v, "        t = vec3(dot(R(m), s), dot(R(m + 4u), s), dot(R(m + 8u), s));\n"));
}

TEST(ShaderText, IndirectCodeOnlyForStagesBelowTheCount) {
    Regs r;
    r.bp[kBpGenMode] = 1u << 16 | 1;        // one indirect stage, one coordinate
    r.bp[kBpIndCmd0] = 1 | 1u << 9;         // stage 0 uses indirect stage 1: none
    EXPECT_FALSE(has(r.fragment(), "tevcoord = wrapped"));
    r.bp[kBpIndCmd0] = 0 | 1u << 9;         // indirect stage 0
    std::string f = r.fragment();
    EXPECT_TRUE(has(f, "    ivec3 ind0 = S(s0, 0, uv0 >> u_indscale[0].xy).abg;\n"));
    EXPECT_TRUE(has(f, "        ivec2 tr = ivec2(idot(u_indmtx[0].xyz, ic), idot(u_indmtx[1].xyz, ic)) >> 3;\n"));
    EXPECT_TRUE(has(f, "        tevcoord = wrapped + tr;\n"));
}

TEST(ShaderText, AlphaTestCases) {
    struct Case {
        uint32_t f0, f1, logic;
        const char* test;  // null: no test at all
    } cases[] = {
        {7, 7, 0, nullptr},
        {7, 7, 3, nullptr},
        {7, 7, 2, "    if (!((true) != (true))) discard;\n"},
        {1, 6, 0, "    if (!((a < u_alpha.x) && (a >= u_alpha.y))) discard;\n"},
        {0, 4, 1, "    if (!((false) || (a > u_alpha.y))) discard;\n"},
    };
    for (const Case& c : cases) {
        Regs r;
        r.bp[kBpAlphaTest] = c.f0 << 16 | c.f1 << 19 | c.logic << 22;
        std::string f = r.fragment();
        if (c.test) {
            EXPECT_TRUE(has(f, c.test)) << c.f0 << " " << c.f1 << " " << c.logic;
        } else {
            EXPECT_FALSE(has(f, "discard")) << c.f0 << " " << c.f1 << " " << c.logic;
        }
    }
}

TEST(ShaderText, CombinerForms) {
    Regs r;
    // d = ras.rgb, a = b = c = 0, add, clamp: rc is the rasterised colour.
    r.bp[kBpTevColor0] = 0xFFF0 | 10 | 1u << 19;
    std::string f = r.fragment();
    EXPECT_TRUE(has(f, "        ivec3 rc = (((td.rgb) << 0) + ((((ta.rgb << 8) + (tb.rgb - ta.rgb) * (tc.rgb + (tc.rgb >> 7))) << 0) + 128 >> 8));\n"
                       "        rc = clamp(rc, ivec3(0), ivec3(255));\n"));
    // Compare, greater, scale 3.
    r.bp[kBpTevColor0] = 3u << 16 | 1u << 18 | 3u << 20;
    r.bp[kBpTevAlpha0] = 3u << 16 | 3u << 20;
    f = r.fragment();
    EXPECT_TRUE(has(f, "        ivec3 rc = td.rgb + ivec3(greaterThan(ta.rgb, tb.rgb)) * tc.rgb;\n"));
    EXPECT_TRUE(has(f, "        int ra = td.a + ((ta.a == tb.a) ? tc.a : 0);\n"));
    EXPECT_TRUE(has(f, "        ra = clamp(ra, int(-1024), int(1023));\n"));
    // Compare on 24 bits.
    r.bp[kBpTevColor0] = 3u << 16 | 2u << 20;
    EXPECT_TRUE(has(r.fragment(),
                    "        ivec3 rc = td.rgb + (((ta.r | ta.g << 8 | ta.b << 16) == (tb.r | tb.g << 8 | tb.b << 16)) ? tc.rgb : ivec3(0));\n"));
}

// The salt is read once per process, so this runs in a fresh one: the child
// sets it before the first program is generated and reports whether both
// texts end in the salt line.
void generate_salted() {
    setenv("PELLAM_SHADERSALT", "run 2", 1);
    Regs r;
    auto salted = [](const std::string& text) {
        const std::string tail = "}\n// run 2\n";
        return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    };
    fprintf(stderr, salted(r.vertex()) && salted(r.fragment()) ? "SALT-OK" : "SALT-MISSING");
    exit(0);
}

TEST(ShaderTextDeathTest, SaltChangesEveryText) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(generate_salted(), ::testing::ExitedWithCode(0), "SALT-OK");
}

// Random register states (seeded) through glslangValidator: every distinct
// program must compile.
TEST(ShaderCompile, RandomRegisterStatesAllCompile) {
    fs::path dir = fs::temp_directory_path() / ("shader_sweep_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::mt19937 rng(20261214);
    std::set<std::string> seen;
    std::vector<std::string> files;
    for (int k = 0; k < 2000; k++) {
        Regs r;
        for (uint32_t& v : r.bp) v = rng() & 0xFFFFFF;
        for (unsigned a = 0x1000; a < kXfFileWords; a++) r.xf[a] = rng();
        // Half the states with few stages, as games mostly draw.
        if (k & 1) r.bp[kBpGenMode] &= ~(0xCu << 10);
        r.flags = uint8_t(rng() & 15);
        std::string v, f;
        gx_shader_gen(r.bp, r.xf, r.flags, v, f);
        for (auto [text, ext] : {std::pair{&v, ".vert"}, std::pair{&f, ".frag"}}) {
            if (!seen.insert(*text).second) continue;
            fs::path file = dir / (std::to_string(files.size()) + ext);
            std::ofstream(file) << *text;
            files.push_back(file.string());
        }
    }
    EXPECT_GT(files.size(), 3000u);
    for (size_t at = 0; at < files.size(); at += 200) {
        std::string command = "glslangValidator";
        for (size_t i = at; i < files.size() && i < at + 200; i++) command += " " + files[i];
        command += " > " + (dir / "log.txt").string() + " 2>&1";
        int status = system(command.c_str());
        std::ifstream log(dir / "log.txt");
        std::string text((std::istreambuf_iterator<char>(log)), {});
        ASSERT_EQ(status, 0) << "glslangValidator (Debian glslang-tools) failed:\n" << text.substr(0, 4000);
    }
    fs::remove_all(dir);
}

}  // namespace
