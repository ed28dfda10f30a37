// The texture decoders: format, size and palette from the input's first
// bytes, the texels and palette entries from the rest.
#include <vector>

#include "fuzz/fuzz_input.h"
#include "gx/texture_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in(data, size);
    const unsigned format = in.u8() & 15;
    const int width = (in.u8() & 127) + 1;  // up to 128 texels a side keeps runs fast
    const int height = (in.u8() & 127) + 1;
    const unsigned palette_format = in.u8() & 3;
    if (!gxtex_known(format)) return 0;

    // As the texture path does: whole blocks of source, a full palette.
    std::vector<uint8_t> source(gxtex_size(format, width, height));
    std::vector<uint8_t> palette(2 * (gxtex_is_ci(format) ? gxtex_ci_entries(format) : 1));
    const uint8_t* bytes = nullptr;
    size_t n = in.take(palette.size(), bytes);
    std::copy(bytes, bytes + n, palette.begin());
    n = in.take(source.size(), bytes);
    std::copy(bytes, bytes + n, source.begin());

    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    gxtex_decode(format, width, height, source.data(), rgba.data(), palette.data(), palette_format);
    // And back, for the formats an EFB copy writes.
    gxtex_encode(format, width, height, rgba.data(), source.data());
    return 0;
}
