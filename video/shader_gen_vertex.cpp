// The vertex program: the XF unit's transforms, projection, lighting of the
// two colour channels and texture coordinate generation.
#include "video/gx_fields.h"
#include "video/shader_text.h"

namespace {

// The XF registers are turned into GLSL text: a fixed prologue transforms position and normal and
// computes the clip position, then come the colour channels and the texture coordinates. Control
// fields decide which statements are written, while matrices, lights and colours are read from the
// `xf4` block when drawing, at the same word addresses the XF memory uses. Colours must be emitted
// before coordinates, since a coordinate can be made from a finished `v_col`. Coordinates go in
// ascending order because one can copy an earlier one.
const char kPrologue[] = R"(#version 450 core
layout(std140, binding = 0) uniform XFMem { uvec4 xf4[0x416]; };
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_nrm;
layout(location = 2) in vec3 a_bin;
layout(location = 3) in vec3 a_tan;
layout(location = 4) in vec4 a_col0;
layout(location = 5) in vec4 a_col1;
layout(location = 6) in vec4 a_tc01;
layout(location = 7) in vec4 a_tc23;
layout(location = 8) in vec4 a_tc45;
layout(location = 9) in vec4 a_tc67;
layout(location = 10) in uvec4 a_mtx0;
layout(location = 11) in uvec4 a_mtx1;
layout(location = 12) in uvec4 a_mtx2;
out vec4 v_col0;
out vec4 v_col1;
out vec3 v_tc[8];
uint XU(uint a) { return xf4[a >> 2][a & 3u]; }
float X(uint a) { return uintBitsToFloat(XU(a)); }
vec4 R(uint a) { return vec4(X(a), X(a + 1u), X(a + 2u), X(a + 3u)); }
vec3 R3(uint a) { return vec3(X(a), X(a + 1u), X(a + 2u)); }
vec4 C(uint a) {
    uint v = XU(a);
    return vec4(v >> 24, (v >> 16) & 255u, (v >> 8) & 255u, v & 255u) / 255.0;
}
vec4 light(uint i, uint attn_fn, uint diff_fn, vec3 pos, vec3 nrm) {
    uint L = 0x600u + 16u * i;
    vec3 cosatt = R3(L + 4u), distatt = R3(L + 7u), lpos = R3(L + 10u), ldir = R3(L + 13u);
    vec3 t = lpos - pos;
    float d = length(t);
    vec3 ld = d > 0.0 ? t / d : nrm;
    float attn = 1.0;
    if (attn_fn == 3u) {
        float c = max(0.0, dot(ld, ldir));
        attn = max(0.0, cosatt.x + cosatt.y * c + cosatt.z * c * c) / dot(distatt, vec3(1.0, d, d * d));
    } else if (attn_fn == 1u) {
        float c = dot(nrm, ld) >= 0.0 ? max(0.0, dot(nrm, ldir)) : 0.0;
        vec3 da = diff_fn == 0u ? distatt : normalize(distatt);
        attn = max(0.0, dot(cosatt, vec3(1.0, c, c * c))) / dot(da, vec3(1.0, c, c * c));
    }
    float f = diff_fn == 0u ? 1.0 : diff_fn == 1u ? dot(ld, nrm) : max(0.0, dot(ld, nrm));
    return attn * f * C(L + 3u);
}
void main() {
    vec4 p = vec4(a_pos, 1.0);
    uint pmi = a_mtx0.x * 4u;
    vec3 pos = vec3(dot(R(pmi), p), dot(R(pmi + 4u), p), dot(R(pmi + 8u), p));
    uint nmi = 0x400u + (a_mtx0.x & 31u) * 3u;
    vec3 nrm = vec3(dot(R3(nmi), a_nrm), dot(R3(nmi + 3u), a_nrm), dot(R3(nmi + 6u), a_nrm));
    if (dot(nrm, nrm) > 0.0) nrm = normalize(nrm);
    float p0 = X(0x1020u), p1 = X(0x1021u), p2 = X(0x1022u), p3 = X(0x1023u), p4 = X(0x1024u), p5 = X(0x1025u);
    vec4 clip = XU(0x1026u) == 0u ? vec4(p0 * pos.x + p1 * pos.z, p2 * pos.y + p3 * pos.z, p4 * pos.z + p5, -pos.z)
                                  : vec4(p0 * pos.x + p1, p2 * pos.y + p3, p4 * pos.z + p5, 1.0);
    clip.z = clip.w * X(0x101Fu) / 16777216.0 + clip.z * X(0x101Cu) / 16777216.0;
    if (X(0x101Au) < 0.0) clip.x = -clip.x;
    if (X(0x101Bu) < 0.0) clip.y = -clip.y;
    gl_Position = clip;
)";

// Texture coordinate i's matrix index.
const char* const kCoordMatrix[8] = {"a_mtx0.y", "a_mtx0.z", "a_mtx0.w", "a_mtx1.x",
                                     "a_mtx1.y", "a_mtx1.z", "a_mtx1.w", "a_mtx2.x"};
// Texture coordinate rows 5-12 of the generator source.
const char* const kCoordRow[8] = {"a_tc01.xy", "a_tc01.zw", "a_tc23.xy", "a_tc23.zw",
                                  "a_tc45.xy", "a_tc45.zw", "a_tc67.xy", "a_tc67.zw"};

// Lighting of one half (colour or alpha) of a channel by control register v.
void lit(std::string& out, uint32_t v, const char* part) {
    // With lighting off, `mat` stays the plain material colour.
    if (!xf::kLightingEnable.of(v)) return;
    w(out, "        {\n        vec4 lacc = %s;\n", xf::kAmbientFromVertex.of(v) ? "vc" : "areg");
    // Joins two 4-bit fields into one mask, bit l for light l: 0b0001 in the low field and 0b0010
    // in the high one give 0x21, lights 0 and 5.
    unsigned lights = xf::kLights0To3.of(v) | xf::kLights4To7.of(v) << 4;
    for (unsigned l = 0; l < 8; l++)
        if (lights >> l & 1) w(out, "        lacc += light(%du, %uu, %uu, pos, nrm);\n", l, xf::kAttenuationFunction.of(v),
                 xf::kDiffuseFunction.of(v));
    // The sum is clamped only after all lights are added, so a light with a negative contribution
    // can still darken the others. Just this half of `mat` is scaled, which lets colour and alpha
    // use different lights.
    w(out, "        mat.%s *= clamp(lacc.%s, 0.0, 1.0);\n        }\n", part, part);
}

void colour_channels(const uint32_t* xf, uint8_t flags, std::string& out) {
    unsigned n = xf::kColorChannelCount.of(xf[kXfNumColors]);
    for (unsigned i = 0; i < n && i < 2; i++) {
        uint32_t cc = xf[kXfColorCtrl0 + i], ac = xf[kXfAlphaCtrl0 + i];
        // The block's braces let both channels reuse the names `vc`, `mreg`, `areg` and `mat`. The
        // register addresses go into the text, their colours do not.
        w(out, "    {\n        vec4 vc = a_col%d, mreg = C(0x%Xu), areg = C(0x%Xu);\n", int(i), kXfMaterial0 + i,
          kXfAmbient0 + i);
        // Colour and alpha choose their material source separately, each from its own control
        // register.
        w(out, "        vec4 mat = vec4(%s.rgb, %s.a);\n", xf::kMaterialFromVertex.of(cc) ? "vc" : "mreg",
          xf::kMaterialFromVertex.of(ac) ? "vc" : "mreg");
        lit(out, cc, "rgb");
        lit(out, ac, "a");
        w(out, "        v_col%d = mat;\n    }\n", int(i));
    }
    if (n == 0) w(out, "    v_col0 = a_col0;\n");
    // Has to follow the write of `v_col0`, which it may copy: with one channel that is the lit
    // colour, with none the vertex colour.
    if (n <= 1) w(out, flags & 2 ? "    v_col1 = a_col1;\n" : "    v_col1 = v_col0;\n");
}

void tex_coord(const uint32_t* xf, unsigned i, std::string& out) {
    uint32_t g = xf[kXfTexGen0 + i];
    w(out, "    {\n        vec4 s = ");
    unsigned row = xf::kTexGenSource.of(g);
    switch (row) {
    case 0: w(out, "vec4(a_pos, 1.0);\n"); break;
    case 1: w(out, "vec4(a_nrm, 1.0);\n"); break;
    case 3: w(out, "vec4(a_tan, 1.0);\n"); break;
    case 4: w(out, "vec4(a_bin, 1.0);\n"); break;
    default:
        // Rows 5 to 12 are the input coordinates, so row 7 reads `a_tc23.xy`. Any other row
        // without a case gets a constant vector.
        if (row >= 5 && row <= 12) w(out, "vec4(%s, 1.0, 1.0);\n", kCoordRow[row - 5]);
        else w(out, "vec4(0.0, 0.0, 1.0, 1.0);\n");
    }
    // With two inputs the third is forced to 1, so the matrix's third column acts as an additional
    // offset.
    if (!xf::kTexGenThreeInputs.of(g)) w(out, "        s.z = 1.0;\n");
    w(out, "        vec3 t;\n");
    unsigned type = xf::kTexGenType.of(g);
    if (type == 1) {
        unsigned source = xf::kTexGenEmbossSource.of(g);
        // Only a lower-numbered coordinate has been written by now; any other source is replaced
        // by coordinate 0.
        w(out, "        t = v_tc[%u];\n", source < i ? source : 0);
    } else if (type >= 2) {
        w(out, "        t = vec3(v_col%d.rg, 1.0);\n", type == 2 ? 0 : 1);
    } else {
        // A matrix index counts rows of four words, so index 30 starts at word 120.
        w(out, "        uint m = %s * 4u;\n", kCoordMatrix[i]);
        if (xf::kTexGenThreeRows.of(g)) w(out, "        t = vec3(dot(R(m), s), dot(R(m + 4u), s), dot(R(m + 8u), s));\n");
        else w(out, "        t = vec3(dot(R(m), s), dot(R(m + 4u), s), 1.0);\n");
        // The second transform works on the result of the first and so must come after it. It
        // applies to this ordinary type only, not to copied or colour coordinates.
        if (xf::kDualTexTransformEnable.of(xf[kXfDualTex])) {
            if (xf::kPostNormalize.of(xf[kXfDualTexGen0 + i])) w(out, "        t = normalize(t);\n");
            // The second matrix's index is read when drawing and limited to 64 rows: index 61
            // starts at 0x500 + 244 = 0x5F4.
            w(out, "        uint pm = 0x500u + (XU(0x%Xu) & 63u) * 4u;\n", kXfDualTexGen0 + i);
            w(out, "        vec4 t4 = vec4(t, 1.0);\n"
                   "        t = vec3(dot(R(pm), t4), dot(R(pm + 4u), t4), dot(R(pm + 8u), t4));\n");
        }
        // The fragment program does not divide when the third component is zero, so `xy` is
        // brought into a bounded range here.
        if (xf::kTexGenThreeRows.of(g)) w(out, "        if (t.z == 0.0) t.xy = clamp(t.xy / 2.0, vec2(-1.0), vec2(1.0));\n");
    }
    w(out, "        v_tc[%u] = t;\n    }\n", i);
}

}  // namespace

void gen_vertex_program(const uint32_t* xf, uint8_t flags, std::string& out) {
    out += kPrologue;
    colour_channels(xf, flags, out);
    // The 4-bit count can exceed 8; the loop bound keeps the table lookups and `v_tc` within their
    // eight entries.
    unsigned gens = xf[kXfNumTexGens] & 0xF;
    for (unsigned i = 0; i < 8; i++) {
        // Unused coordinates are written as well, because the fragment program declares all eight
        // as inputs and would otherwise read undefined values.
        if (i < gens) tex_coord(xf, i, out);
        else w(out, "    v_tc[%u] = vec3(0.0);\n", i);
    }
    w(out, "}\n");
}
