// Which registers shape a program, in the key's order.
#include "video/gx_fields.h"
#include "video/shader_gen.h"

namespace {

struct RegWriter {
    GxShaderReg* out;
    int n = 0;
    void add(char kind, uint16_t address, uint32_t value) { out[n++] = {uint8_t(kind), address, value}; }
    void x(const uint32_t* xf, uint16_t a, uint32_t mask = ~0u) { add('x', a, xf[a] & mask); }
    void b(const uint32_t* bp, uint16_t a, uint32_t mask = ~0u) { add('b', a, bp[a] & mask); }
};

}  // namespace

// Each count is written before the registers it governs, and registers beyond that count are left
// out, so two states that differ only in those give the same list. The caller supplies the room in
// `out`; gx_shader_key passes kMaxShaderRegs entries.
int gx_shader_regs(const uint32_t* bp, const uint32_t* xf, uint8_t flags, GxShaderReg* out) {
    RegWriter r{out};
    r.x(xf, kXfNumColors, xf::kColorChannelCount.mask());
    r.x(xf, kXfNumTexGens, xf::kTexGenCountValue.mask());
    r.x(xf, kXfDualTex, xf::kDualTexTransformEnable.mask());
    // Only bit 1 of the flags enters the key, so flags 2 and 3 give the same one.
    r.add('v', 0, flags & 2);

    unsigned colors = xf::kColorChannelCount.of(xf[kXfNumColors]);
    if (colors >= 1) {
        r.x(xf, kXfColorCtrl0);
        r.x(xf, kXfAlphaCtrl0);
    }
    if (colors >= 2) {
        r.x(xf, kXfColorCtrl0 + 1);
        r.x(xf, kXfAlphaCtrl0 + 1);
    }
    // The generator registers exist for eight coordinates only; a larger
    // count reads no further.
    unsigned gens = xf::kTexGenCountValue.of(xf[kXfNumTexGens]);
    for (unsigned i = 0; i < gens && i < 8; i++) {
        r.x(xf, kXfTexGen0 + i);
        r.x(xf, kXfDualTexGen0 + i, xf::kPostNormalize.mask());
    }

    r.b(bp, kBpGenMode, bp::kTexCoordCount.mask() | bp::kTevStagesMinus1.mask() | bp::kIndirectStageCount.mask());
    unsigned stages = gen_stages(bp[kBpGenMode]);
    // Colour and alpha registers alternate, hence the step of two: stage 3 reads kBpTevColor0 + 6
    // and kBpTevAlpha0 + 6.
    for (unsigned n = 0; n < stages; n++) {
        r.b(bp, kBpTevColor0 + 2 * n);
        r.b(bp, kBpTevAlpha0 + 2 * n);
        r.b(bp, kBpIndCmd0 + n);
    }
    // One order register serves two stages, rounded up: 3 stages need 2 registers.
    for (unsigned k = 0; k < (stages + 1) / 2; k++) r.b(bp, kBpTevOrder0 + k);
    for (unsigned a = kBpKonstSel0; a < kBpKonstSel0 + 8; a++) r.b(bp, a);
    r.b(bp, kBpAlphaTest, bp::kAlphaTestShaderBits);
    r.b(bp, kBpIndOrder);
    r.b(bp, kBpConstAlpha, bp::kConstantAlphaEnable.mask());
    if (bp::kFogType.of(bp[kBpFogC]) != 0) {
        r.b(bp, kBpFogC, bp::kFogOrthographic.mask() | bp::kFogType.mask());
        r.b(bp, kBpFogRange, bp::kFogRangeEnable.mask());
    } else {
        // With fog off, a plain zero stands for the register, so leftover fog bits cannot split
        // one program into several keys.
        r.add('b', kBpFogC, 0);
    }
    return r.n;
}

std::string gx_shader_key(const uint32_t* bp, const uint32_t* xf, uint8_t flags) {
    GxShaderReg regs[kMaxShaderRegs];
    int n = gx_shader_regs(bp, xf, flags, regs);
    std::string key(size_t(n) * 8, '\0');
    char* p = key.data();
    for (int i = 0; i < n; i++) {
        // Address in the low 16 bits, kind above it, then the value. The shifts below write both
        // words low byte first on any host: 'b' (0x62), address 0x28, value 5 becomes 28 00 62 00
        // 05 00 00 00.
        uint32_t words[2] = {uint32_t(regs[i].address) | uint32_t(regs[i].kind) << 16, regs[i].value};
        for (uint32_t word : words)
            for (int byte = 0; byte < 4; byte++) *p++ = char(word >> (8 * byte));
    }
    return key;
}
