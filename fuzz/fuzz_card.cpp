// The memory card's command protocol on the external bus: chip-select
// transactions of bytes, with time passing between them, against a fresh card.
// Each transaction in the input is a length byte, that many bytes, and a byte
// of time to let pass (in 64-microsecond steps).
#include <unistd.h>

#include <memory>

#include "fuzz/fuzz_input.h"
#include "hw/device_clock.h"
#include "hw/memory_card.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr int64_t kStart = 1'000'000'000'000, kStep = 64'000;
    const std::string path = fuzz::scratch_dir() + "/card.raw";
    unlink(path.c_str());
    device_clock_set(kStart);
    int64_t now = kStart;
    {
        MemCard card(path, (size & 1) != 0);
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
