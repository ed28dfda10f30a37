// The main program loader: a DOL file as found on an extracted disc.
#include "fuzz/fuzz_input.h"
#include "runtime/guest_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = mem_init();
    if (!ready) abort();
    const std::string path = fuzz::scratch_dir() + "/main.dol";
    fuzz::write_file(path, data, size);
    mem_load_dol(path.c_str());
    return 0;
}
