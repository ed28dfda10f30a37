// The boundary between the host executable and a game module.
//
// A game module is a shared object holding the game's PowerPC code translated
// into host functions. It exports `ppc_module` with C linkage and imports from
// the host exactly the functions and data objects declared below. Every record
// here crosses that boundary, so its layout is fixed; the static_asserts at the
// end of this file pin each offset and size.
#pragma once

#include <cstddef>
#include <cstdint>

// Guest CPU registers. All fields are in host byte order.
struct PPCContext {
    uint32_t r[32];          // r0..r31
    uint64_t f[32];          // f0..f31 as double bit patterns (first paired-single half)
    uint64_t ps1[32];        // second paired-single halves, as double bit patterns
    uint8_t cr[32];          // one byte per CR bit, 0 or 1; cr[0] is the most significant
    uint32_t lr;
    uint32_t ctr;
    uint8_t xer_so;
    uint8_t xer_ov;
    uint8_t xer_ca;
    uint8_t xer_bc;          // byte count for the string instructions (7 bits)
    uint32_t fpscr;
    uint32_t msr;            // 0x8000 is EE, external interrupts enabled
    uint32_t gqr[8];
    uint8_t module_area[4164];  // the module's own; the host only zero-fills and copies it
};

constexpr uint32_t kMsrEE = 0x8000;

// A translated guest function or a host hook standing in for one.
using PPCFunc = void (*)(PPCContext&);

struct PPCFunction {
    uint32_t address;        // guest entry address
    uint32_t pad;
    PPCFunc fn;              // host entry point
};

// A guest function whose calls all go through `slot`, so the host can replace it.
struct PPCHook {
    const char* name;
    uint64_t module_data;    // the module's own; never read by the host
    PPCFunc body;            // the guest function's own translated body
    PPCFunc* slot;           // every call of the function goes through *slot
};

struct PPCSymbol {
    const char* name;
    uint32_t address;
    uint32_t pad;
};

// A relocatable guest module translated as if loaded at `virtual_base`.
struct PPCRsoModule {
    const char* name;
    uint32_t virtual_base;
    uint32_t size;
};

struct PPCModule {
    const PPCFunction* functions;  // sorted by guest address, one entry per address
    uint64_t function_count;
    const PPCHook* hooks;          // ended by an entry whose name is null
    const PPCSymbol* symbols;      // ended by an entry whose name is null
    const PPCRsoModule* rso_modules;
    uint64_t rso_count;
    uint32_t* rso_links;           // one link address per RSO module, written by the host; 0 = not linked
};

// The module's one export.
extern "C" PPCModule* ppc_module();

// What the host exports to the module (C++ linkage: the mangled names of exactly
// these parameter lists are the contract).
void ppc_call_indirect(PPCContext& ctx, unsigned address);
PPCFunc ppc_hook(const char* name, PPCFunc fn);
unsigned ppc_symbol(const char* name);
[[noreturn]] void ppc_unimplemented(PPCContext& ctx, unsigned address, const char* what);
[[noreturn]] void ppc_trap(PPCContext& ctx, unsigned address);
void ppc_syscall(PPCContext& ctx, unsigned address);
unsigned ppc_io_read(unsigned address, int size);
void ppc_io_write(unsigned address, unsigned value, int size);
unsigned ppc_lc_dma(unsigned dmau, unsigned dmal);
void ppc_lswx(PPCContext& ctx, int rd, unsigned address, unsigned count);
void ppc_stswx(PPCContext& ctx, int rs, unsigned address, unsigned count);
unsigned ppc_mmio_read(unsigned address, int size);
void ppc_mmio_write(unsigned address, unsigned value, int size);
void ppc_wpar_write(unsigned value);
unsigned long long ppc_timebase();
void ppc_mttb(int upper, unsigned value);
void ppc_mtdec(unsigned value);
unsigned ppc_mfdec();
void ppc_poll(PPCContext& ctx);
void ppc_idle(PPCContext& ctx);

extern uint8_t* g_mem;             // host address of guest address 0; 4 GiB reserved
extern uint32_t g_ppc_pending;     // non-zero: call ppc_poll soon (read it with relaxed atomic loads)
extern uint32_t g_ppc_spr[1024];   // special registers for the module's own use

static_assert(sizeof(PPCContext) == 4888);
static_assert(offsetof(PPCContext, r) == 0);
static_assert(offsetof(PPCContext, f) == 128);
static_assert(offsetof(PPCContext, ps1) == 384);
static_assert(offsetof(PPCContext, cr) == 640);
static_assert(offsetof(PPCContext, lr) == 672);
static_assert(offsetof(PPCContext, ctr) == 676);
static_assert(offsetof(PPCContext, xer_so) == 680);
static_assert(offsetof(PPCContext, xer_ov) == 681);
static_assert(offsetof(PPCContext, xer_ca) == 682);
static_assert(offsetof(PPCContext, xer_bc) == 683);
static_assert(offsetof(PPCContext, fpscr) == 684);
static_assert(offsetof(PPCContext, msr) == 688);
static_assert(offsetof(PPCContext, gqr) == 692);
static_assert(offsetof(PPCContext, module_area) == 724);

static_assert(sizeof(PPCFunction) == 16);
static_assert(offsetof(PPCFunction, address) == 0);
static_assert(offsetof(PPCFunction, fn) == 8);

static_assert(sizeof(PPCHook) == 32);
static_assert(offsetof(PPCHook, name) == 0);
static_assert(offsetof(PPCHook, module_data) == 8);
static_assert(offsetof(PPCHook, body) == 16);
static_assert(offsetof(PPCHook, slot) == 24);

static_assert(sizeof(PPCSymbol) == 16);
static_assert(offsetof(PPCSymbol, name) == 0);
static_assert(offsetof(PPCSymbol, address) == 8);

static_assert(sizeof(PPCRsoModule) == 16);
static_assert(offsetof(PPCRsoModule, name) == 0);
static_assert(offsetof(PPCRsoModule, virtual_base) == 8);
static_assert(offsetof(PPCRsoModule, size) == 12);

static_assert(sizeof(PPCModule) == 56);
static_assert(offsetof(PPCModule, functions) == 0);
static_assert(offsetof(PPCModule, function_count) == 8);
static_assert(offsetof(PPCModule, hooks) == 16);
static_assert(offsetof(PPCModule, symbols) == 24);
static_assert(offsetof(PPCModule, rso_modules) == 32);
static_assert(offsetof(PPCModule, rso_count) == 40);
static_assert(offsetof(PPCModule, rso_links) == 48);
