// Lines the game's sound, save and loader parts print, through the OS's
// console writer.
#pragma once

#include "runtime/ppc_interface.h"

void console_line(PPCContext& ctx, const char* text);
