/*
 * Walks the function table, the hooks and the relocatable modules in that order and stops at the
 * first bad entry, described in the caller's string. Tables that carry a count have their pointers
 * tested before an entry is read. On success the string is left as it was.
 */
#include "runtime/module_tables_check.h"

#include <cstdio>

namespace {

// The format must take the index as %llu and then the address as %08X.
std::string printed(const char* format, unsigned long long index, unsigned address) {
    char text[160];
    snprintf(text, sizeof text, format, index, address);
    return text;
}

}  // namespace

bool ppc_module_tables_valid(const PPCModule& t, std::string& problem) {
    if (t.function_count > 0 && !t.functions) {
        problem = "the function table is missing";
        return false;
    }
    for (uint64_t i = 0; i < t.function_count; ++i) {
        const PPCFunction& f = t.functions[i];
        if (!f.fn) {
            problem = printed("function %llu (%08X) has no host entry", i, f.address);
            return false;
        }
        // Strictly rising addresses rule out both disorder and repeats.
        if (i > 0 && f.address <= t.functions[i - 1].address) {
            problem = printed("function %llu (%08X) is out of order or repeated", i, f.address);
            return false;
        }
    }
    for (const PPCHook* h = t.hooks; h && h->name; ++h) {
        if (!h->body || !h->slot) {
            problem = "hook " + std::string(h->name) + " has no body or no call slot";
            return false;
        }
    }
    if (t.rso_count > 0 && (!t.rso_modules || !t.rso_links)) {
        problem = "the relocatable-module table or its links are missing";
        return false;
    }
    for (uint64_t i = 0; i < t.rso_count; ++i) {
        const PPCRsoModule& m = t.rso_modules[i];
        // The sum is 32-bit: base F0000000 plus size 20000000 gives 10000000, below the base.
        if (!m.name || m.size == 0 || m.virtual_base + m.size < m.virtual_base) {
            problem = printed("relocatable module %llu (%08X) has no name, no size or wraps", i, m.virtual_base);
            return false;
        }
        for (uint64_t j = 0; j < i; ++j) {
            const PPCRsoModule& o = t.rso_modules[j];
            // Ranges exclude their end, so 80500000 with size 1000 may touch a module at 80501000.
            if (m.virtual_base < o.virtual_base + o.size && o.virtual_base < m.virtual_base + m.size) {
                problem = printed("relocatable module %llu (%08X) overlaps an earlier one", i, m.virtual_base);
                return false;
            }
        }
    }
    return true;
}
