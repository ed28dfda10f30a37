// Relocatable-module linking: a game module's tables of translated functions
// and relocatable modules, checked as at load; when they pass, the guest
// links and unlinks modules at addresses of its choosing and calls through
// addresses that translate between the loaded copies and the virtual ranges.
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "runtime/guest_memory.h"
#include "runtime/module.h"
#include "runtime/module_tables_check.h"
#include "runtime/rso.h"

namespace {

void translated(PPCContext&) {}
void guest_link(PPCContext& ctx) { ctx.r[3] = 1; }
void guest_unlink(PPCContext&) {}

// A guest address inside main memory with room for a header or a name.
uint32_t in_memory(uint32_t v) { return kMem1Base + v % (kMem1Size - 0x200); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = mem_init();
    if (!ready) return 0;
    fuzz::Reader in(data, size);

    static const char* const kNames[] = {"a.rso", "b.rso", "c.rso", "d.rso"};
    std::vector<PPCRsoModule> modules(in.u8() % 5);
    for (size_t i = 0; i < modules.size(); ++i) modules[i] = {kNames[i], in.u32(), in.u32()};
    std::vector<PPCFunction> functions(in.u8() % 9);
    for (PPCFunction& f : functions) f = {in.u32(), 0, translated};
    std::vector<uint32_t> links(modules.size());
    PPCFunc link_slot = guest_link, unlink_slot = guest_unlink;
    const PPCHook hooks[] = {
        {"RSOLinkListFixed", 0, guest_link, &link_slot},
        {"RSOUnLinkList", 0, guest_unlink, &unlink_slot},
        {nullptr, 0, nullptr, nullptr},
    };
    PPCModule tables{functions.data(), functions.size(), hooks, nullptr, modules.data(), modules.size(),
                     links.data()};
    std::string problem;
    if (!ppc_module_tables_valid(tables, problem)) return 0;

    g_ppc_module = &tables;
    rso_install();
    ppc_lookup_changed();
    while (!in.empty()) {
        PPCContext ctx{};
        switch (in.u8() % 3) {
        case 0: {  // link: a header naming one of the modules (or a near miss)
            const uint32_t header = in_memory(in.u32());
            const uint32_t name = in_memory(in.u32());
            const char* text = kNames[in.u8() % 4];
            mem_write(name, text, strlen(text));
            guest_w32(header + 16, name);
            guest_w32(header + 20, in.u8());
            ctx.r[3] = header;
            link_slot(ctx);
            break;
        }
        case 1:
            ctx.r[3] = in.u8() & 1 ? in_memory(in.u32()) : (links.empty() ? 0 : links[in.u8() % links.size()]);
            unlink_slot(ctx);
            break;
        default: {
            const uint32_t address = in.u32();
            ppc_lookup(address);
            rso_virtual(address);
            rso_module_at(address);
            break;
        }
        }
    }
    g_ppc_module = nullptr;
    ppc_lookup_changed();
    return 0;
}
