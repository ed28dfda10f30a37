/*
 * Collects a module's functions, hooks, symbols and RSO records in vectors, then finish() orders
 * and terminates them and returns one struct of raw pointers into them. All adding must come
 * before finish(): a later push could move the storage under those pointers.
 */
#include "sample/toolkit/module_tables.h"

#include <algorithm>
#include <cstring>

namespace guest {

void ModuleTables::function(uint32_t address, PPCFunc fn) { functions_.push_back({address, 0, fn}); }

void ModuleTables::remove_hook(const char* name) {
    std::erase_if(hooks_, [&](const PPCHook& h) { return strcmp(h.name, name) == 0; });
}

void ModuleTables::symbol(const char* name, uint32_t address) { symbols_.push_back({name, address, 0}); }

void ModuleTables::rso_module(const char* name, uint32_t virtual_base, uint32_t size) {
    rso_.push_back({name, virtual_base, size});
    rso_links_.push_back(0);
}

PPCModule* ModuleTables::finish() {
    std::sort(functions_.begin(), functions_.end(),
              [](const PPCFunction& a, const PPCFunction& b) { return a.address < b.address; });
    // Hooks and symbols travel without a count, so a null name ends each.
    hooks_.push_back({nullptr, 0, nullptr, nullptr});
    symbols_.push_back({nullptr, 0, 0});
    module_ = {functions_.data(), functions_.size(), hooks_.data(), symbols_.data(),
               rso_.data(),       rso_.size(),       rso_links_.data()};
    return &module_;
}

}  // namespace guest
