// Vertex formats from the CP registers, and the per-draw decoder: a plan of
// one specialised step per present attribute, run over every vertex.
#include "gx/vertex_format.h"

#include <bit>
#include <cstring>
#include <type_traits>

#include "gx/guest_ram.h"
#include "gx/gx_registers.h"

namespace {

// Component types 0-1 take one byte, 2-3 two, the rest are floats.
constexpr unsigned element_size(unsigned type) { return type < cp::kU16 ? 1 : type < cp::kF32 ? 2 : 4; }
// Bytes of a direct colour by format (6 and 7 are not formats: 4 bytes).
constexpr unsigned kColorSize[8] = {2, 3, 4, 2, 3, 4, 4, 4};

// Descriptor modes of an attribute.
constexpr unsigned kAbsent = cp::kAbsent, kDirect = cp::kDirect, kIndex8 = cp::kIndex8;

// Only meaningful for an indexed attribute: any mode other than the 8-bit index counts as two
// bytes, so callers rule out absent and direct first.
unsigned index_size(unsigned mode) { return mode == kIndex8 ? 1 : 2; }

unsigned position_mode(const VtxFmt& f) { return cp::kPositionMode.of(f.desc_lo); }
unsigned normal_mode(const VtxFmt& f) { return cp::kNormalMode.of(f.desc_lo); }
unsigned color_mode(const VtxFmt& f, unsigned c) { return cp::kColor0Mode.next(c, 2).of(f.desc_lo); }
unsigned tex_mode(const VtxFmt& f, unsigned k) { return cp::kTexCoordMode.next(k, 2).of(f.desc_hi); }

unsigned normal_elements(const VtxFmt& f) { return f.nbt ? 9 : 3; }
// With direct data the three vectors simply follow each other in the stream, so the three-index
// flag matters only for indexed modes. The comparison relies on both index modes being numbered
// above kDirect.
bool three_normal_indices(const VtxFmt& f) { return f.nbt && f.nbt3 && normal_mode(f) > kDirect; }

// Copies through memcpy because stream and array data have no alignment guarantee; the byte swap
// takes a little-endian host for granted.
uint16_t load_be16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return __builtin_bswap16(v);
}

uint32_t load_be32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}

// ---- The steps ---------------------------------------------------------

enum class Source { Direct, Index8, Index16 };

// One present attribute: consumes its bytes of the stream and writes its
// fields of the record (`vertex` is a record's bytes: records sit unaligned
// in the record stream).
struct Step {
    using Run = const uint8_t* (*)(const Step&, const uint8_t* in, uint8_t* vertex);
    // Returns the stream position after this attribute, which is where the next step starts
    // reading.
    Run run;
    // Filled in for direct attributes too, but those steps never look at them.
    uint32_t base, stride;  // the attribute's array, when indexed
    float scale;
    uint32_t offset;        // of the first field in the record
};

// Advances the caller's stream pointer through the reference, so the index is consumed whatever
// happens to the lookup that follows.
template <Source S>
uint32_t take_index(const uint8_t*& in) {
    if constexpr (S == Source::Index8) {
        return *in++;
    } else {
        const uint32_t index = load_be16(in);
        in += 2;
        return index;
    }
}

// The attribute's data: in the stream when direct, else through its index.
template <Source S>
const uint8_t* take_data(const Step& s, const uint8_t*& in, uint32_t length) {
    if constexpr (S == Source::Direct) {
        const uint8_t* data = in;
        in += length;
        return data;
    } else {
        // Widening the index makes the whole sum 64-bit, so a high base plus a large offset does
        // not wrap around here. A null result means there is no data to read, and the steps test
        // for it.
        return gx_array_ram(s.base + uint64_t{take_index<S>(in)} * s.stride, length);
    }
}

// Integer types are multiplied by the scale; floats ignore it. For a signed 16-bit normal, bytes
// C0 00 load as -16384, and the scale of 1/16384 gives -1.0.
template <unsigned Type>
float component(const uint8_t* p, float scale) {
    if constexpr (Type == 0) return static_cast<float>(p[0]) * scale;
    if constexpr (Type == 1) return static_cast<float>(static_cast<int8_t>(p[0])) * scale;
    if constexpr (Type == 2) return static_cast<float>(load_be16(p)) * scale;
    if constexpr (Type == 3) return static_cast<float>(static_cast<int16_t>(load_be16(p))) * scale;
    if constexpr (Type == 4) return std::bit_cast<float>(load_be32(p));
}

template <unsigned Type, unsigned N>
void put_vector(const uint8_t* src, float scale, uint8_t* dst) {
    // Built in a local array and copied as bytes because the destination field may be unaligned.
    // Source elements are packed by their own size, while the output is always floats.
    float v[N];
    for (unsigned k = 0; k < N; ++k) v[k] = component<Type>(src + k * element_size(Type), scale);
    std::memcpy(dst, v, sizeof v);
}

// Positions, single-index or direct normals, texture coordinates: N
// components. A read outside RAM leaves the blank record's zeros.
template <Source S, unsigned Type, unsigned N>
const uint8_t* vector_step(const Step& s, const uint8_t* in, uint8_t* vertex) {
    // The stream pointer moves inside the condition, so the return value is right even when the
    // data could not be read and nothing is written.
    if (const uint8_t* src = take_data<S>(s, in, N * element_size(Type))) put_vector<Type, N>(src, s.scale, vertex + s.offset);
    return in;
}

// Normal, binormal and tangent with an index each; vector k lies 3k
// elements into the element its index selects.
template <Source S, unsigned Type>
const uint8_t* normal3_step(const Step& s, const uint8_t* in, uint8_t* vertex) {
    constexpr uint32_t size = 3 * element_size(Type);
    for (uint32_t k = 0; k < 3; ++k) {
        // Read before the array lookup, so a vector that cannot be fetched still uses up its index
        // and the remaining ones stay in step.
        const uint32_t index = take_index<S>(in);
        // For 16-bit components size is 6, so the tangent (k = 2) is read 12 bytes into its
        // element and written 24 bytes after the normal.
        if (const uint8_t* src = gx_array_ram(s.base + uint64_t{index} * s.stride + k * size, size))
            put_vector<Type, 3>(src, s.scale, vertex + s.offset + k * 3 * sizeof(float));
    }
    return in;
}

// These expansions map full scale to full scale: 15 * 17 = 255, 31 gives 248 | 7 = 255, and 63
// gives 252 | 3 = 255.
uint8_t expand4(unsigned v) { return static_cast<uint8_t>(v * 17); }
uint8_t expand5(unsigned v) { return static_cast<uint8_t>(v << 3 | v >> 2); }
uint8_t expand6(unsigned v) { return static_cast<uint8_t>(v << 2 | v >> 4); }

template <Source S, unsigned Format>
const uint8_t* color_step(const Step& s, const uint8_t* in, uint8_t* vertex) {
    const uint8_t* p = take_data<S>(s, in, kColorSize[Format]);
    // The colour then keeps the blank record's value, which for a present attribute is all zeros;
    // only absent colours start white.
    if (!p) return in;
    uint8_t* c = vertex + s.offset;
    if constexpr (Format == 0) {  // RGB565
        const unsigned v = load_be16(p);
        c[0] = expand5(v >> 11), c[1] = expand6(v >> 5 & 63), c[2] = expand5(v & 31), c[3] = 255;
    } else if constexpr (Format == 1 || Format == 2) {  // RGB888, RGB888x
        c[0] = p[0], c[1] = p[1], c[2] = p[2], c[3] = 255;
    } else if constexpr (Format == 3) {  // RGBA4444
        c[0] = expand4(p[0] >> 4), c[1] = expand4(p[0] & 15), c[2] = expand4(p[1] >> 4), c[3] = expand4(p[1] & 15);
    } else if constexpr (Format == 4) {  // RGBA6666, R in the top six bits
        // The three bytes form a 24-bit value, so the top field needs no mask. FC 0F FF splits
        // into 63, 0, 63, 63 and expands to 255, 0, 255, 255.
        const unsigned v = unsigned{p[0]} << 16 | unsigned{p[1]} << 8 | p[2];
        c[0] = expand6(v >> 18), c[1] = expand6(v >> 12 & 63), c[2] = expand6(v >> 6 & 63), c[3] = expand6(v & 63);
    } else {  // RGBA8888
        std::memcpy(c, p, 4);
    }
    return in;
}

// ---- Choosing the specialisation of a step ------------------------------

template <auto V>
using Const = std::integral_constant<decltype(V), V>;

// Turns a run-time mode into a compile-time constant by passing f an object whose type carries the
// value. Absent attributes must be filtered out before this, since they would be taken for 16-bit
// indices.
template <class F>
Step::Run with_source(unsigned mode, F f) {
    if (mode == kDirect) return f(Const<Source::Direct>{});
    if (mode == kIndex8) return f(Const<Source::Index8>{});
    return f(Const<Source::Index16>{});
}

// Types above 4 are treated as floats, in agreement with element_size; the two must match or the
// stream would be misread.
template <class F>
Step::Run with_type(unsigned type, F f) {
    switch (type) {
    case 0: return f(Const<0u>{});
    case 1: return f(Const<1u>{});
    case 2: return f(Const<2u>{});
    case 3: return f(Const<3u>{});
    default: return f(Const<4u>{});
    }
}

// Nine stands for normal, binormal and tangent read as one run of components.
template <class F>
Step::Run with_count(unsigned n, F f) {
    switch (n) {
    case 1: return f(Const<1u>{});
    case 2: return f(Const<2u>{});
    case 3: return f(Const<3u>{});
    default: return f(Const<9u>{});
    }
}

// Each nested call fixes one template argument, so 3 sources, 5 types and 4 counts give 60
// instantiations, and the choice is made once per draw instead of once per vertex.
Step::Run vector_run(unsigned mode, unsigned type, unsigned n) {
    return with_source(mode, [&](auto s) {
        return with_type(type, [&](auto t) {
            return with_count(n, [](auto c) -> Step::Run { return vector_step<decltype(s)::value, decltype(t)::value, c.value>; });
        });
    });
}

// The direct variant is instantiated as well but not selected, because three_normal_indices
// requires an indexed mode.
Step::Run normal3_run(unsigned mode, unsigned type) {
    return with_source(mode, [&](auto s) {
        return with_type(type, [](auto t) -> Step::Run { return normal3_step<decltype(s)::value, t.value>; });
    });
}

Step::Run color_run(unsigned mode, unsigned format) {
    return with_source(mode, [&](auto s) -> Step::Run {
        switch (format) {
        case 0: return color_step<decltype(s)::value, 0>;
        case 1: return color_step<decltype(s)::value, 1>;
        case 2: return color_step<decltype(s)::value, 2>;
        case 3: return color_step<decltype(s)::value, 3>;
        case 4: return color_step<decltype(s)::value, 4>;
        default: return color_step<decltype(s)::value, 5>;  // 6-7 read four bytes like RGBA8888
        }
    });
}

// ---- The plan of a draw ---------------------------------------------------

struct Plan {
    GVtx blank;  // every vertex starts as this: defaults, zeros, absent colours white
    // The matrix slots that the stream supplies per vertex, in stream order; the other slots keep
    // the defaults held in blank.
    uint8_t matrix_slot[9];
    unsigned matrix_count = 0;
    // Large enough for the fullest vertex: position, normal, two colours and eight texture
    // coordinates make 12.
    Step steps[12];
    unsigned step_count = 0;
    uint8_t flags = 0;

    // Array numbers follow the order of the attributes: 0 position, 1 normal, 2-3 colours, 4-11
    // texture coordinates.
    void add(Step::Run run, unsigned array, float scale, uint32_t offset, const VtxFmt& f) {
        steps[step_count++] = {run, f.array_base[array], f.array_stride[array], scale, offset};
    }
};

// Steps must be added in the order the attributes lie in the stream, because each one starts where
// the previous one stopped. An attribute added or resized here needs the same change in vtx_size.
void make_plan(const VtxFmt& f, Plan& plan) {
    std::memset(&plan.blank, 0, sizeof plan.blank);
    std::memcpy(plan.blank.matrix, f.default_matrix, 9);
    // Bit i stands for matrix slot i. If only bits 0 and 2 are set, the vertex starts with two
    // bytes, which go to slots 0 and 2.
    for (unsigned i = 0; i < 9; ++i)
        if (f.desc_lo >> i & 1) plan.matrix_slot[plan.matrix_count++] = static_cast<uint8_t>(i);

    if (const unsigned mode = position_mode(f))
        plan.add(vector_run(mode, f.pos_type, f.pos_count), 0, f.pos_scale, offsetof(GVtx, pos), f);
    if (const unsigned mode = normal_mode(f)) {
        const Step::Run run = three_normal_indices(f) ? normal3_run(mode, f.normal_type)
                                                      : vector_run(mode, f.normal_type, normal_elements(f));
        plan.add(run, 1, f.normal_scale, offsetof(GVtx, normal), f);
        plan.flags |= f.nbt ? kVtxNormal | kVtxNbt : kVtxNormal;
    }
    for (unsigned c = 0; c < 2; ++c) {
        if (const unsigned mode = color_mode(f, c)) {
            plan.add(color_run(mode, f.color_fmt[c]), 2 + c, 1.0f, offsetof(GVtx, color) + 4 * c, f);
            plan.flags |= c == 0 ? kVtxColor0 : kVtxColor1;
        } else {
            std::memset(plan.blank.color[c], 0xFF, 4);
        }
    }
    // A coordinate takes two floats in the record; with one component, the second stays at the
    // blank's zero. No flag reports these attributes.
    for (unsigned k = 0; k < 8; ++k)
        if (const unsigned mode = tex_mode(f, k))
            plan.add(vector_run(mode, f.tex_type[k], f.tex_count[k]), 4 + k, f.tex_scale[k],
                     offsetof(GVtx, tex) + 8 * k, f);
}

// The shift is the number of fraction bits: 8 gives 1/256, so a stored 384 becomes 1.5.
float shift_scale(unsigned shift) { return 1.0f / static_cast<float>(1u << shift); }

}  // namespace

VtxFmt vtx_fmt_build(const uint32_t regs[256], unsigned format) {
    const uint32_t groups[3] = {regs[cp::vat_a(format)], regs[cp::vat_b(format)], regs[cp::vat_c(format)]};
    const uint32_t a = groups[0];
    VtxFmt f{};
    f.desc_lo = regs[cp::kVcdLow];
    f.desc_hi = regs[cp::kVcdHigh];

    f.pos_count = 2 + cp::kPositionCount.of(a);
    f.pos_type = cp::kPositionType.of(a);
    f.pos_scale = shift_scale(cp::kPositionShift.of(a));
    f.nbt = static_cast<uint8_t>(cp::kNormalNbt.of(a));
    f.normal_type = cp::kNormalType.of(a);
    f.nbt3 = static_cast<uint8_t>(cp::kNormalThreeIndices.of(a));
    // Normals have no shift field of their own here; the scale follows from the type, so a byte of
    // 64 or a 16-bit value of 16384 means 1.0.
    f.normal_scale = f.normal_type < cp::kU16 ? 1.0f / 64 : f.normal_type < cp::kF32 ? 1.0f / 16384 : 1.0f;
    f.color_fmt[0] = cp::kColor0Format.of(a);
    f.color_fmt[1] = cp::kColor1Format.of(a);

    for (unsigned k = 0; k < 8; ++k) {
        // The fields of one coordinate may lie in different register groups, so the layout table
        // names a group for each field.
        const cp::TexCoordLayout& t = cp::kTexCoordLayout[k];
        f.tex_count[k] = 1 + t.count.of(groups[t.count_group]);
        f.tex_type[k] = t.type.of(groups[t.type_group]);
        f.tex_scale[k] = shift_scale(t.shift.of(groups[t.shift_group]));
    }

    // Slot 0 is the position matrix, slots 1-4 come from the first index register and 5-8 from the
    // second. They apply wherever the vertex carries no index itself.
    f.default_matrix[0] = static_cast<uint8_t>(cp::kPositionMatrix.of(regs[cp::kMatrixIndexA]));
    for (unsigned k = 0; k < 4; ++k) {
        f.default_matrix[1 + k] = static_cast<uint8_t>(cp::kTexMatrixA.next(k, 6).of(regs[cp::kMatrixIndexA]));
        f.default_matrix[5 + k] = static_cast<uint8_t>(cp::kTexMatrixB.next(k, 6).of(regs[cp::kMatrixIndexB]));
    }

    for (unsigned i = 0; i < 12; ++i) {
        f.array_base[i] = regs[cp::array_base(i)];
        f.array_stride[i] = regs[cp::array_stride(i)];
    }
    return f;
}

// Must equal the bytes decode_vertices consumes per vertex. A direct position of three 16-bit
// values, a direct four-byte colour and one 8-bit texture coordinate index make 6 + 4 + 1 = 11.
unsigned vtx_size(const VtxFmt& f) {
    unsigned size = std::popcount(cp::kMatrixIndicesPresent.of(f.desc_lo));  // a byte each
    auto attribute = [&](unsigned mode, unsigned direct_size) {
        if (mode == kAbsent) return;
        size += mode == kDirect ? direct_size : index_size(mode);
    };
    attribute(position_mode(f), f.pos_count * element_size(f.pos_type));
    if (three_normal_indices(f))
        size += 3 * index_size(normal_mode(f));
    else
        attribute(normal_mode(f), normal_elements(f) * element_size(f.normal_type));
    for (unsigned c = 0; c < 2; ++c) attribute(color_mode(f, c), kColorSize[f.color_fmt[c] & 7]);
    for (unsigned k = 0; k < 8; ++k) attribute(tex_mode(f, k), f.tex_count[k] * element_size(f.tex_type[k]));
    return size;
}

// The caller provides count whole vertices in data and room for count records in out; neither is
// checked here. The returned flags depend on the format alone.
uint8_t decode_vertices(const VtxFmt& fmt, const uint8_t* data, unsigned count, GVtx* out) {
    Plan plan;
    make_plan(fmt, plan);
    auto* vertex = reinterpret_cast<uint8_t*>(out);
    constexpr size_t kMatrix = offsetof(GVtx, matrix);
    for (unsigned i = 0; i < count; ++i, vertex += sizeof(GVtx)) {
        // Every record must start from the blank, since steps write only the fields they could
        // read.
        std::memcpy(vertex, &plan.blank, sizeof(GVtx));
        for (unsigned m = 0; m < plan.matrix_count; ++m) vertex[kMatrix + plan.matrix_slot[m]] = *data++;
        for (unsigned s = 0; s < plan.step_count; ++s) data = plan.steps[s].run(plan.steps[s], data, vertex);
    }
    return plan.flags;
}
