// Relocatable guest modules: where the guest linked each translated module.
#pragma once

#include <cstdint>

#include "runtime/ppc_interface.h"

// Hooks the guest's link and unlink calls when the game module has
// relocatable modules.
void rso_install();

// The virtual (translated) address for an address inside a linked module's
// loaded copy; 0 when it lies in none.
uint32_t rso_virtual(uint32_t address);

// The module whose virtual range holds the address, or nullptr.
const PPCRsoModule* rso_module_at(uint32_t address);

// The guest functions behind the two hooks.
void hle_RSOLinkListFixed(PPCContext& ctx);
void hle_RSOUnLinkList(PPCContext& ctx);
