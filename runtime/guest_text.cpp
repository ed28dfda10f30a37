/*
 * Copies guest memory to a stdio stream in pieces of at most 4096 bytes, translating the start
 * address once beforehand.
 */
#include "runtime/guest_text.h"

#include <cstring>

#include "runtime/guest_memory.h"

void write_guest_bytes(FILE* stream, uint32_t address, uint32_t length) {
    address = mem_cached_view(address);
    char chunk[4096];
    while (length > 0) {
        const uint32_t n = length < sizeof chunk ? length : sizeof chunk;
        memcpy(chunk, g_mem + address, n);
        fwrite(chunk, 1, n, stream);
        address += n;
        length -= n;
    }
}
