// The symbols file (--symbols), then names looked up in what it gave.
#include "fuzz/fuzz_input.h"
#include "runtime/symbols.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::scratch_dir() + "/symbols.tsv";
    fuzz::write_file(path, data, size);
    rt_clear_symbols();
    rt_load_symbols(path.c_str());
    // Addresses around the ones the file is likeliest to name.
    for (uint32_t address : {0x80000000u, 0x80003100u, 0x80004000u, 0x80100000u, 0x817FFFFCu, 0u, 0xFFFFFFFFu})
        rt_name(address);
    return 0;
}
