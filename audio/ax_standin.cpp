// Stand-in for the AX mixer until it exists: command lists mix nothing.
#include "audio/audio.h"

bool ax_load_coefs(const std::string&) { return true; }
void ax_command_list(uint32_t) {}
