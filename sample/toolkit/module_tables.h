// The tables a game module hands to the host, gathered at start-up.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/ppc_interface.h"

namespace guest {

class ModuleTables {
public:
    // A translated function at a guest address.
    void function(uint32_t address, PPCFunc fn);
    // A hookable function: every call, direct or by address, goes through
    // *Slot, which starts at the function's own body.
    template <PPCFunc* Slot>
    void hookable(const char* name, uint32_t address, PPCFunc body) {
        *Slot = body;
        hooks_.push_back({name, 0, body, Slot});
        function(address, [](PPCContext& ctx) { (*Slot)(ctx); });
        symbol(name, address);
    }
    // Keeps a function from being hookable: its slot stays on its own body.
    void remove_hook(const char* name);
    void symbol(const char* name, uint32_t address);
    void rso_module(const char* name, uint32_t virtual_base, uint32_t size);

    // The finished tables; they stay valid for the process.
    PPCModule* finish();

private:
    std::vector<PPCFunction> functions_;
    std::vector<PPCHook> hooks_;
    std::vector<PPCSymbol> symbols_;
    std::vector<PPCRsoModule> rso_;
    std::vector<uint32_t> rso_links_;
    PPCModule module_{};
};

}  // namespace guest
