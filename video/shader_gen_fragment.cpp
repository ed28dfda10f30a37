// The fragment program: the TEV's combiner stages in integer arithmetic,
// indirect texturing, konst colours, swap tables, alpha test, fog and
// destination alpha.
#include "video/gx_fields.h"
#include "video/shader_text.h"

namespace {

// The BP registers are turned into GLSL text: fixed declarations first, then the texture
// coordinates and indirect samples, one block per TEV stage, and finally alpha test, fog and
// output. Stages communicate through GLSL variables declared outside their blocks: the registers
// `prev` and `c0` to `c2`, plus `tevcoord` and `alphabump`, so they must be emitted in ascending
// order. Register fields read here are fixed in the text, while colours, scales and matrices come
// from the uniform block when drawing. A field newly read here must therefore also be among the
// key registers, or two different programs would share one key.
const char kPrologue[] = R"(#version 450 core
layout(std140, binding = 1) uniform PS {
    ivec4 u_reg[4];
    ivec4 u_konst[4];
    ivec4 u_alpha;
    vec4 u_texdim[8];
    ivec4 u_indscale[4];
    ivec4 u_indmtx[6];
    ivec4 u_fogi;
    vec4 u_fogf;
    vec4 u_fogk[3];
};
layout(binding = 0) uniform sampler2D s0;
layout(binding = 1) uniform sampler2D s1;
layout(binding = 2) uniform sampler2D s2;
layout(binding = 3) uniform sampler2D s3;
layout(binding = 4) uniform sampler2D s4;
layout(binding = 5) uniform sampler2D s5;
layout(binding = 6) uniform sampler2D s6;
layout(binding = 7) uniform sampler2D s7;
in vec4 v_col0;
in vec4 v_col1;
in vec3 v_tc[8];
layout(location = 0, index = 0) out vec4 o_col;
layout(location = 0, index = 1) out vec4 o_blend;
ivec4 S(sampler2D s, int map, ivec2 c) {
    return ivec4(round(texture(s, (vec2(c) + 0.5) * u_texdim[map].xy) * 255.0));
}
int idot(ivec3 a, ivec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
void main() {
    ivec4 prev = u_reg[0], c0 = u_reg[1], c1 = u_reg[2], c2 = u_reg[3];
    ivec4 col0 = ivec4(round(v_col0 * 255.0)), col1 = ivec4(round(v_col1 * 255.0));
    int alphabump = 0;
    ivec2 tevcoord = ivec2(0);
    ivec2 wrapped = ivec2(0);
    ivec4 tex = ivec4(0), ras = ivec4(0), konst = ivec4(0);
)";

const char kRgba[] = "rgba";
const char* const kColorIn[16] = {"prev.rgb", "prev.aaa", "c0.rgb", "c0.aaa", "c1.rgb", "c1.aaa",
                                  "c2.rgb", "c2.aaa", "tex.rgb", "tex.aaa", "ras.rgb", "ras.aaa",
                                  "ivec3(255)", "ivec3(128)", "konst.rgb", "ivec3(0)"};
const char* const kAlphaIn[8] = {"prev.a", "c0.a", "c1.a", "c2.a", "tex.a", "ras.a", "konst.a", "0"};
const char* const kDest[4] = {"prev", "c0", "c1", "c2"};
const int kKonstLevel[8] = {255, 223, 191, 159, 128, 96, 64, 32};

// The swizzle of swap table `table`.
std::string swizzle(const uint32_t* bp, unsigned table) {
    // A table is split over two registers, the first giving the sources of red and green, the
    // second those of blue and alpha. The result is a GLSL suffix such as ".rgba" or ".aaaa".
    uint32_t rg = bp[bp::swap_table_rg(table)], ba = bp[bp::swap_table_ba(table)];
    return {'.', kRgba[bp::kSwapFirst.of(rg)], kRgba[bp::kSwapSecond.of(rg)], kRgba[bp::kSwapFirst.of(ba)],
            kRgba[bp::kSwapSecond.of(ba)]};
}

// One combiner equation: `name` = the colour (ivec3) or alpha (int) result of register v.
void combiner(std::string& out, uint32_t v, bool is_alpha, const char* name) {
    const char* type = is_alpha ? "int" : "ivec3";
    const char* sw = is_alpha ? ".a" : ".rgb";
    unsigned bias = bp::kCombinerBias.of(v), subtract = bp::kCombinerSubtract.of(v);
    unsigned clamp = bp::kCombinerClamp.of(v), scale = bp::kCombinerScale.of(v);
    // A bias of 3 is no bias but selects the comparison form, in which the scale field picks what
    // is compared.
    if (bias != 3) {
        static const char* const kBias[3] = {"", " + 128", " - 128"};
        int shift = scale == 1 ? 1 : scale == 2 ? 2 : 0;
        // Computes d + bias, plus or minus the blend from a to b by c. Adding `tc >> 7` stretches
        // 255 to 256 so that a full weight reaches b exactly: a = 0, b = 255, c = 255 gives (255 *
        // 256 + 128) >> 8 = 255, where a plain 255 would give 254. Scale 3 halves the finished
        // sum, so its shift stays 0.
        w(out,
          "        %s %s = (((td%s%s) << %d) %s ((((ta%s << 8) + (tb%s - ta%s) * (tc%s + (tc%s >> 7))) << %d) + %d >> "
          "8))%s;\n",
          type, name, sw, kBias[bias], shift, subtract ? "-" : "+", sw, sw, sw, sw, sw, shift, subtract ? 127 : 128,
          scale == 3 ? " >> 1" : "");
    } else {
        const char* op = subtract ? ">" : "==";
        // Scale 3 compares each component with its own counterpart, so red may pass where green
        // fails. The other scales make one decision for the whole result.
        if (scale == 3) {
            if (is_alpha) w(out, "        int %s = td.a + ((ta.a %s tb.a) ? tc.a : 0);\n", name, op);
            else
                w(out, "        ivec3 %s = td.rgb + ivec3(%s(ta.rgb, tb.rgb)) * tc.rgb;\n", name,
                  subtract ? "greaterThan" : "equal");
        } else {
            // Packs 8, 16 or 24 bits into one number with the later channel on top: for scale 1, r
            // = 1 and g = 2 give 1 | 2 << 8 = 513. The alpha equation compares these colour
            // channels too.
            static const char* const kPacked[3] = {"%s.r", "(%s.r | %s.g << 8)", "(%s.r | %s.g << 8 | %s.b << 16)"};
            std::string a, b;
            w(a, kPacked[scale], "ta", "ta", "ta");
            w(b, kPacked[scale], "tb", "tb", "tb");
            w(out, "        %s %s = td%s + ((%s %s %s) ? tc%s : %s(0));\n", type, name, sw, a.c_str(), op, b.c_str(), sw,
              type);
        }
    }
    // Without the clamp field a result keeps a signed 11-bit range, so a later stage can receive
    // negative values or values above 255 through its d input.
    if (clamp) w(out, "        %s = clamp(%s, %s(0), %s(255));\n", name, name, type, type);
    else w(out, "        %s = clamp(%s, %s(-1024), %s(1023));\n", name, name, type, type);
}

// The indirect part of stage n with indirect command f, whose coordinate is uv`coord`.
void indirect(std::string& out, uint32_t f, unsigned coord) {
    unsigned stage = bp::kIndStage.of(f), format = bp::kIndFormat.of(f);
    unsigned bump = bp::kIndAlphaBump.of(f);
    // `alphabump` outlives the stage: a later stage with a bump field of 0 still sees the last
    // value written.
    if (bump != 0) {
        static const char* const kBumpMask[4] = {"248", "224", "240", "248"};
        w(out, "        alphabump = ind%u.%c & %s;\n", stage, "xyz"[bump - 1], kBumpMask[format]);
    }
    unsigned m = bp::kIndMatrix.of(f);
    if (m != 0) {
        static const char* const kMask[4] = {"255", "31", "15", "7"};
        w(out, "        ivec3 ic = ind%u & %s;\n", stage, kMask[format]);
        // The bias bits for s, t and u are adjacent. The 8-bit format is centred by -128, so 128
        // becomes 0; the shorter formats add 1 instead.
        for (unsigned c = 0; c < 3; c++)
            if (bp::kIndBiasS.next(c, 1).of(f)) w(out, "        ic.%c += %s;\n", "xyz"[c], format == 0 ? "-128" : "1");
        // Kinds 1 and 2 scale the stage's own coordinate by the first or second indirect component
        // instead of using the matrix rows. The shift below still comes from matrix `m` in either
        // case.
        unsigned dynamic = bp::kIndMatrixKind.of(f);
        if (dynamic == 1) w(out, "        ivec2 tr = (uv%u * ic.xx) >> 8;\n", coord);
        else if (dynamic == 2) w(out, "        ivec2 tr = (uv%u * ic.yy) >> 8;\n", coord);
        else
            w(out, "        ivec2 tr = ivec2(idot(u_indmtx[%u].xyz, ic), idot(u_indmtx[%u].xyz, ic)) >> 3;\n", 2 * m - 2,
              2 * m - 1);
        // Matrix `m` occupies rows 2m - 2 and 2m - 1, so m = 3 uses rows 4 and 5; the first of the
        // two holds the shift. GLSL leaves shifts by a negative amount undefined, hence the two
        // directions.
        w(out, "        int sh = u_indmtx[%u].w;\n        tr = sh >= 0 ? tr >> sh : tr << -sh;\n", 2 * m - 2);
    } else {
        w(out, "        ivec2 tr = ivec2(0);\n");
    }
    for (unsigned c = 0; c < 2; c++) {
        // Coordinates carry 7 fraction bits, so wrap 1 masks with 256 * 128 - 1 = 32767 (256
        // texels) and wrap 5 with 16 * 128 - 1 = 2047 (16 texels). Zero leaves the coordinate
        // alone and 6 or more drops it.
        unsigned wrap = bp::kIndWrapS.next(c, 3).of(f);
        char axis = "xy"[c];
        if (wrap == 0) w(out, "        wrapped.%c = uv%u.%c;\n", axis, coord, axis);
        else if (wrap >= 6) w(out, "        wrapped.%c = 0;\n", axis);
        else w(out, "        wrapped.%c = uv%u.%c & %d;\n", axis, coord, axis, (256 >> (wrap - 1)) * 128 - 1);
    }
    // Adding to the previous value needs `tevcoord` from the stage before, which is why it is
    // declared outside the stage blocks.
    w(out, "        tevcoord %s wrapped + tr;\n", bp::kIndAddPrevious.of(f) ? "+=" : "=");
    // Shifting up and back down keeps 24 bits and extends their sign: 0x800000 becomes -8388608.
    w(out, "        tevcoord = (tevcoord << 8) >> 8;\n");
}

void konst_selection(std::string& out, const uint32_t* bp, unsigned n) {
    uint32_t ks = bp[bp::konst_selection(n)];
    unsigned c = bp::konst_color(n).of(ks), a = bp::konst_alpha(n).of(ks);
    std::string colour, alpha;
    if (c < 8) w(colour, "ivec3(%d)", kKonstLevel[c]);
    else if (c < 12) colour = "ivec3(0)";
    else if (c < 16) w(colour, "u_konst[%u].rgb", c - 12);
    else {
        // From 16 on, the upper bits pick a channel and the low two a register: c = 21 gives (21 -
        // 16) >> 2 = 1 and 21 & 3 = 1, hence `u_konst[1].ggg`.
        char l = kRgba[(c - 16) >> 2];
        w(colour, "u_konst[%u].%c%c%c", c & 3, l, l, l);
    }
    if (a < 8) w(alpha, "%d", kKonstLevel[a]);
    else if (a < 16) alpha = "0";
    else w(alpha, "u_konst[%u].%c", a & 3, kRgba[(a - 16) >> 2]);
    w(out, "        konst = ivec4(%s, %s);\n", colour.c_str(), alpha.c_str());
}

void stage(std::string& out, const uint32_t* bp, unsigned n, unsigned coords, unsigned ind_stages) {
    uint32_t t = bp[bp::tev_order(n)];
    uint32_t f = bp[kBpIndCmd0 + n], cc = bp[kBpTevColor0 + 2 * n], ac = bp[kBpTevAlpha0 + 2 * n];
    unsigned map = bp::tev_order_map(n).of(t), order_coord = bp::tev_order_coord(n).of(t);
    unsigned channel = bp::tev_order_channel(n).of(t);
    bool enabled = bp::tev_order_enable(n).of(t);
    // An order may name a coordinate that is not generated and so has no `uv` variable. The
    // indirect path then uses `uv0`, which is declared even when there are no coordinates; the
    // direct path uses zero.
    bool coord_ok = order_coord < coords;
    unsigned coord = coord_ok ? order_coord : 0;
    std::string sample;
    w(sample, "        tex = S(s%u, %u, tevcoord)%s;\n", map, map, swizzle(bp, bp::kTexSwap.of(ac)).c_str());

    w(out, "    // stage %u\n    {\n", n);
    if (bp::kIndStage.of(f) < ind_stages) {
        // Runs even when the stage samples no texture, because a later stage may add to this
        // `tevcoord` or read `alphabump`.
        indirect(out, f, coord);
        out += enabled ? sample : "        tex = ivec4(0);\n";
    } else if (enabled) {
        if (coord_ok) w(out, "        tevcoord = uv%u;\n", coord);
        else w(out, "        tevcoord = ivec2(0);\n");
        out += sample;
    } else {
        w(out, "        tex = ivec4(0);\n");
    }
    std::string ras_swizzle = swizzle(bp, bp::kRasSwap.of(ac));
    switch (channel) {
    case 0: w(out, "        ras = col0%s;\n", ras_swizzle.c_str()); break;
    case 1: w(out, "        ras = col1%s;\n", ras_swizzle.c_str()); break;
    case 5: w(out, "        ras = ivec4(alphabump);\n"); break;
    case 6: w(out, "        ras = ivec4(alphabump | (alphabump >> 5));\n"); break;
    default: w(out, "        ras = ivec4(0);\n");
    }
    konst_selection(out, bp, n);
    // The four inputs are copied before anything is written, so a destination can also be a
    // source. a, b and c keep only their low 8 bits (-1 becomes 255), while d keeps its sign and
    // full range.
    w(out, "        ivec4 ta = ivec4(%s, %s) & 255;\n", kColorIn[bp::kColorA.of(cc)], kAlphaIn[bp::kAlphaA.of(ac)]);
    w(out, "        ivec4 tb = ivec4(%s, %s) & 255;\n", kColorIn[bp::kColorB.of(cc)], kAlphaIn[bp::kAlphaB.of(ac)]);
    w(out, "        ivec4 tc = ivec4(%s, %s) & 255;\n", kColorIn[bp::kColorC.of(cc)], kAlphaIn[bp::kAlphaC.of(ac)]);
    w(out, "        ivec4 td = ivec4(%s, %s);\n", kColorIn[bp::kColorD.of(cc)], kAlphaIn[bp::kAlphaD.of(ac)]);
    combiner(out, cc, false, "rc");
    combiner(out, ac, true, "ra");
    w(out, "        %s.rgb = rc;\n        %s.a = ra;\n    }\n", kDest[bp::kCombinerDest.of(cc)], kDest[bp::kCombinerDest.of(ac)]);
}

void alpha_test(std::string& out, uint32_t a) {
    unsigned f0 = bp::kAlphaFunc0.of(a), f1 = bp::kAlphaFunc1.of(a), logic = bp::kAlphaLogic.of(a);
    // Two "always" tests pass under the other logics, but logic 2 is exclusive or: true != true is
    // false, so that combination discards every fragment and needs the code below.
    if (f0 == 7 && f1 == 7 && logic != 2) return;
    static const char* const kCompare[8] = {"false", "a < %s", "a == %s", "a <= %s",
                                            "a > %s", "a != %s", "a >= %s", "true"};
    static const char* const kLogic[4] = {"&&", "||", "!=", "=="};
    std::string c0, c1;
    w(c0, kCompare[f0], "u_alpha.x");
    w(c1, kCompare[f1], "u_alpha.y");
    w(out, "    int a = fin.a;\n");
    w(out, "    if (!((%s) %s (%s))) discard;\n", c0.c_str(), kLogic[logic], c1.c_str());
}

void fog(std::string& out, const uint32_t* bp) {
    uint32_t c = bp[kBpFogC];
    unsigned type = bp::kFogType.of(c);
    if (type == 0) return;
    // Recovers a 24-bit integer depth from the window depth; both formulas for the eye distance
    // `ze` start from it.
    w(out, "    {\n        uint zc = uint(clamp(gl_FragCoord.z, 0.0, 1.0) * 16777215.0);\n");
    if (bp::kFogOrthographic.of(c)) w(out, "        float ze = u_fogf.x * float(zc) / 16777215.0;\n");
    else w(out, "        float ze = u_fogf.x * 16777215.0 / float(u_fogi.x - int(zc >> uint(u_fogi.y)));\n");
    if (bp::kFogRangeEnable.of(bp[kBpFogRange])) {
        // The distance from the screen's centre column lengthens the eye
        // distance by the hypotenuse over the interpolated coefficient.
        w(out, "        float off = (gl_FragCoord.x / float(u_fogi.w) - u_fogf.z) / u_fogf.w;\n"
               "        float fi = clamp(9.0 - abs(off) * 9.0, 0.0, 9.0);\n"
               "        int lo = int(floor(fi)), hi = lo + 1;\n"
               "        float k = mix(u_fogk[hi >> 2][hi & 3], u_fogk[lo >> 2][lo & 3], float(hi) - fi);\n"
               "        ze *= sqrt(off * off + k * k) / k;\n");
    }
    w(out, "        float f = clamp(ze - u_fogf.y, 0.0, 1.0);\n");
    static const char* const kCurve[4] = {"        f = 1.0 - exp2(-8.0 * f);\n", "        f = 1.0 - exp2(-8.0 * f * f);\n",
                                          "        f = exp2(-8.0 * (1.0 - f));\n",
                                          "        f = exp2(-8.0 * (1.0 - f) * (1.0 - f));\n"};
    // Types below 4 keep the linear factor; 4 to 7 index the curves above.
    if (type >= 4) out += kCurve[type - 4];
    // A factor of 1.0 becomes 256, which replaces the colour entirely. With f = 0.5, 200 blended
    // towards 100 gives (200 * 128 + 100 * 128) >> 8 = 150. Alpha is left alone.
    w(out, "        int fo = int(f * 256.0);\n"
           "        ivec3 fc = ivec3(u_fogi.z >> 16, u_fogi.z >> 8, u_fogi.z) & 255;\n"
           "        fin.rgb = (fin.rgb * (256 - fo) + fc * fo) >> 8;\n    }\n");
}

}  // namespace

void gen_fragment_program(const uint32_t* bp, std::string& out) {
    // Appended directly because `w` formats into a 1024-byte buffer and would cut the prologue
    // short.
    out += kPrologue;
    uint32_t gen = bp[kBpGenMode];
    unsigned coords = gen_coords(gen), ind_stages = gen_ind_stages(gen), stages = gen_stages(gen);
    // A third component of zero means no division, which also avoids dividing by it. The `zw` of
    // `u_texdim` scales to the integer units the stages work in.
    for (unsigned i = 0; i < coords && i < 8; i++)
        w(out, "    ivec2 uv%u = ivec2(round((v_tc[%u].z == 0.0 ? v_tc[%u].xy : v_tc[%u].xy / v_tc[%u].z) * u_texdim[%u].zw));\n",
          i, i, i, i, i, i);
    if (coords == 0) w(out, "    ivec2 uv0 = ivec2(0);\n");
    for (unsigned j = 0; j < ind_stages && j < 4; j++) {
        uint32_t o = bp[kBpIndOrder];
        unsigned map = bp::ind_order_map(j).of(o), coord = bp::ind_order_coord(j).of(o);
        // The swizzle puts alpha, blue and green into x, y and z, the order in which the indirect
        // code uses them.
        w(out, "    ivec3 ind%u = S(s%u, %u, uv%u >> u_indscale[%u].xy).abg;\n", j, map, map, coord < coords ? coord : 0, j);
    }
    for (unsigned n = 0; n < stages; n++) stage(out, bp, n, coords, ind_stages);
    // The output is taken from `prev` whatever register the last stage wrote, reduced to 8 bits
    // before the alpha test and fog see it.
    w(out, "    ivec4 fin = prev & 255;\n");
    alpha_test(out, bp[kBpAlphaTest]);
    fog(out, bp);
    w(out, "    o_blend = vec4(fin) / 255.0;\n    o_col = o_blend;\n");
    // Only the first output gets the constant alpha; `o_blend` keeps the combiner's alpha as the
    // second blend source.
    if (bp::kConstantAlphaEnable.of(bp[kBpConstAlpha])) w(out, "    o_col.a = float(u_alpha.z) / 255.0;\n");
    w(out, "}\n");
}
