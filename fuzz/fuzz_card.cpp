// The memory card's command protocol on the external bus: chip-select
// transactions of bytes, with time passing between them, against a freshly
// formatted card.
// Each transaction in the input is a length byte, that many bytes, and a byte
// of time to let pass (in 64-microsecond steps).
#include <unistd.h>

#include <vector>

#include "fuzz/fuzz_input.h"
#include "hw/device_clock.h"
#include "hw/memory_card.h"
#include "platform/whole_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr int64_t kStart = 1'000'000'000'000, kStep = 64'000;
    const std::string path = fuzz::scratch_dir() + "/card.raw";
    // Each input starts from the same freshly formatted card, made once.
    static const std::vector<uint8_t> fresh = [&] {
        { MemCard made(path, false); }
        return read_whole_file(path).value();
    }();
    fuzz::write_file(path, fresh.data(), fresh.size());
    device_clock_set(kStart);
    int64_t now = kStart;
    {
        MemCard card(path, false);
        fuzz::Reader in(data, size);
        while (!in.empty()) {
            const uint8_t length = in.u8();
            card.select(true);
            for (int i = 0; i < length && !in.empty(); ++i) card.byte(in.u8());
            card.select(false);
            card.interrupt();
            now += kStep * in.u8();
            device_clock_set(now);
            card.next_event();
        }
        card.sync();
    }
    device_clock_follow_host();
    return 0;
}
