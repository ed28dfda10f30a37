// The loaded game module and guest calls into it.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/ppc_interface.h"

extern PPCModule* g_ppc_module;

// Loads the game module and takes its tables; false (with a message where one
// is due) when that fails.
bool ppc_module_load(const std::string& path);

// Host entry of a guest address, through linked relocatable modules; nullptr
// when there is none.
PPCFunc ppc_lookup(uint32_t address);

// Must be called whenever a relocatable module is linked or unlinked: earlier
// lookups may be stale.
void ppc_lookup_changed();

