/*
 * Prints a host string by copying it into guest memory, where the OS's console writer reads it.
 */
#include "sample/game/console_line.h"

#include <cstring>

#include "sample/game/sys_layout.h"
#include "sample/toolkit/guest_memory.h"
#include "sample/toolkit/guest_os.h"

void console_line(PPCContext& ctx, const char* text) {
    using namespace sample;
    // Text that would run into the length word at kConsoleLength is cut.
    const uint32_t length = static_cast<uint32_t>(std::min<size_t>(strlen(text), kConsoleLength - kConsoleLine));
    for (uint32_t i = 0; i < length; ++i) guest::w8(kConsoleLine + i, static_cast<uint8_t>(text[i]));
    guest::w32(kConsoleLength, length);
    guest::os::write_console(ctx, kConsoleLine, kConsoleLength);
}
