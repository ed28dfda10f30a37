// The register bus: decodes 0xCC000000-0xCDFFFFFF and routes each access to
// its block (hw/register_blocks.h), or to plain storage for the registers
// nobody models.
#include <mutex>

#include "gx/gx.h"
#include "hw/gather_pipe.h"
#include "hw/hw_lock.h"
#include "hw/mmio_log.h"
#include "hw/register_blocks.h"
#include "hw/register_storage.h"
#include "hw/registers.h"
#include "runtime/ppc_interface.h"
#include "runtime/time_base.h"

namespace {

// Folds the two aliases: 0xCC006xxx and 0xCD80xxxx both name 0xCD00xxxx.
uint32_t unalias(uint32_t address) {
    if ((address >> 16) == 0xCC00) {
        return ((address >> 12) & 0xF) == 6 ? 0xCD000000 | (address & 0xFFFF) : address;
    }
    if (((address >> 16) & 0xFF) == 0x80) return 0xCD000000 | (address & 0xFFFF);
    return address;
}

uint32_t read_locked(uint32_t address, int size) {
    hw_assert_held("read_locked");
    if (const RegisterBlock* block = register_block_at(address)) return block->read(address - block->base, size);
    return hw_storage_read(address, size);
}

// Returns true when the write must be followed by os_raise.
bool write_locked(uint32_t address, uint32_t value, int size) {
    hw_assert_held("write_locked");
    if (const RegisterBlock* block = register_block_at(address))
        return block->write(address - block->base, value, size);
    hw_storage_write(address, value, size);
    return false;
}

int normal_size(int size) { return size == 1 || size == 2 ? size : 4; }

uint32_t truncate(uint32_t value, int size) { return size == 4 ? value : value & ((1u << (8 * size)) - 1); }

}  // namespace

unsigned ppc_mmio_read(unsigned address, int size) {
    size = normal_size(size);
    uint32_t value;
    {
        std::lock_guard lock(g_hw);
        value = read_locked(unalias(address), size);
    }
    log_access('R', address, size, value);
    return value;
}

void ppc_mmio_write(unsigned address, unsigned value, int size) {
    if (is_gather_pipe(address)) return gather_write(value, size);  // the pipe takes any store size
    size = normal_size(size);
    value = truncate(value, size);
    log_access('W', address, size, value);
    const uint32_t target = unalias(address);
    {
        std::lock_guard lock(g_hw);
        if (write_locked(target, value, size)) os_raise();
    }
    // Command-processor writes may have released held-back graphics work.
    if ((target >> 12) == (kCommandProcessorBase >> 12)) gx_submit_pending();
}
