#include "runtime/guest_text.h"

#include <cstring>

#include "runtime/ppc_interface.h"

void write_guest_bytes(FILE* stream, uint32_t address, uint32_t length) {
    if (address >= 0xC0000000u && address <= 0xDFFFFFFFu) address -= 0x40000000u;
    char chunk[4096];
    while (length > 0) {
        const uint32_t n = length < sizeof chunk ? length : sizeof chunk;
        memcpy(chunk, g_mem + address, n);
        fwrite(chunk, 1, n, stream);
        address += n;
        length -= n;
    }
}
