// The register blocks on the bus, one row each: the bus's reads and writes,
// the cause register, hw_tick and hw_external_pending all walk this table,
// so a new device is one new row. Every function is called with g_hw held.
#pragma once

#include <cstdint>
#include <span>

struct RegisterBlock {
    const char* name;
    uint32_t base;  // physical address after folding the aliases (hw/registers.h)
    uint32_t size;  // bytes
    // The register at `offset` in the block; registers the block does not
    // model read from plain storage.
    uint32_t (*read)(uint32_t offset, int size);
    // Returns true when an interrupt cause may have changed (os_raise follows).
    bool (*write)(uint32_t offset, uint32_t value, int size);
    // The cause bits the block asserts now; null: none.
    uint32_t (*cause)();
    // Timed work: completes what is due, returns when it next needs to run
    // (device-clock ns); null: none. The clock thread runs every tick; a
    // poll for interrupts also runs those with `tick_on_poll`, whose
    // completions must be seen at once.
    int64_t (*tick)();
    bool tick_on_poll;
    // False where the console has no such block (null: always there).
    bool (*present)();
};

// Every block, in the order their ticks run.
std::span<const RegisterBlock> register_blocks();

// The block holding the (unaliased) address, or null for plain storage.
const RegisterBlock* register_block_at(uint32_t address);
