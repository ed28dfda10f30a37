// The settings file and the command line, merged as a run starts. The input
// is the settings file, then after a NUL byte the arguments, NUL-separated.
#include <cstring>
#include <vector>

#include "boot/run_options.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* nul = static_cast<const uint8_t*>(memchr(data, 0, size));
    const size_t settings = nul ? size_t(nul - data) : size;
    const std::string ini = fuzz::scratch_dir() + "/tandemry.ini";
    fuzz::write_file(ini, data, settings);

    std::vector<std::string> args{"kestrel", fuzz::scratch_dir(), "--ini", ini};
    if (nul) {
        const std::string rest(reinterpret_cast<const char*>(nul + 1), size - settings - 1);
        for (size_t at = 0; at <= rest.size();) {
            size_t end = rest.find('\0', at);
            if (end == std::string::npos) end = rest.size();
            args.push_back(rest.substr(at, end - at));
            at = end + 1;
        }
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    RunOptions options;
    std::string error;
    parse_run_options(int(args.size()), argv.data(), options, error);
    settings_file_options(ini);
    return 0;
}
