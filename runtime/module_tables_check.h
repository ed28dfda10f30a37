// What the lookups rely on in the game module's tables, checked once at load.
#pragma once

#include <string>

#include "runtime/ppc_interface.h"

// True when the function table is sorted with one non-null entry per address,
// every hook has its body and slot, and the relocatable modules' translated
// ranges neither wrap nor overlap. Otherwise false, with the first bad entry
// described in `problem`.
bool ppc_module_tables_valid(const PPCModule& tables, std::string& problem);
