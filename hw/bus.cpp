// The register bus: decodes 0xCC000000-0xCDFFFFFF and routes each access to
// its block, or to plain storage for the registers nobody models.
#include <mutex>

#include "gx/gx.h"
#include "gx/gx_bus.h"
#include "hw/audio_dsp.h"
#include "hw/disc_interface.h"
#include "hw/external_bus.h"
#include "hw/gather_pipe.h"
#include "hw/hw_lock.h"
#include "hw/interrupt_controller.h"
#include "hw/mmio_log.h"
#include "hw/register_storage.h"
#include "hw/serial_interface.h"
#include "hw/video_interface.h"
#include "runtime/console.h"
#include "runtime/log.h"
#include "runtime/ppc_interface.h"
#include "runtime/time_base.h"
#include "wii/ios_ipc.h"

namespace {

constexpr uint32_t kConsoleRevision = 0x246500B1;

using Read16 = uint16_t (*)(uint32_t);
using Write16 = void (*)(uint32_t, uint16_t);

// The video interface and the DSP keep 16-bit registers: wider and narrower
// accesses are split and merged here.
uint32_t read16(Read16 read, uint32_t offset, int size) {
    if (size == 4) {
        // The high half first, as the console reads it: reading the DSP's
        // low mailbox half takes the mail away.
        const uint32_t high = read(offset);
        return high << 16 | read(offset + 2);
    }
    const uint16_t r = read(offset & 0xFFE);
    if (size == 1) return offset & 1 ? r & 0xFF : r >> 8;
    return r;
}

void write16(Read16 read, Write16 write, uint32_t offset, uint32_t value, int size) {
    if (size == 4) {
        write(offset, static_cast<uint16_t>(value >> 16));
        write(offset + 2, static_cast<uint16_t>(value));
    } else if (size == 1) {
        const uint16_t r = read(offset & 0xFFE);
        const uint16_t merged = offset & 1 ? (r & 0xFF00) | (value & 0xFF) : (r & 0x00FF) | (value & 0xFF) << 8;
        write(offset & 0xFFE, merged);
    } else {
        write(offset, static_cast<uint16_t>(value));
    }
}

// The Wii's IPC and GPIO page: 32-bit registers, narrower reads take a lane.
uint32_t gpiob_out;

uint32_t wii_page_read(uint32_t address, int size) {
    const uint32_t offset = address & 0xFFFC;
    uint32_t word;
    if (offset <= 0x0C) word = ios_ipc_read(offset >> 2);
    else if (offset == 0x30) word = ios_irq_flags();
    else if (offset == 0x34) word = ios_irq_mask();
    else if (offset == 0xC0) word = gpiob_out;
    else if (offset == 0xC8) word = gpiob_out & 0x4000;
    else word = hw_storage_read(address & ~3u, 4);
    if (size == 1) return (word >> (24 - 8 * (address & 3))) & 0xFF;
    if (size == 2) return address & 2 ? word & 0xFFFF : word >> 16;
    return word;
}

void wii_page_write(uint32_t address, uint32_t value, int size) {
    if (size != 4) rt_die("%d-bit write to Hollywood register %08X", size * 8, address);
    const uint32_t offset = address & 0xFFFC;
    if (offset <= 0x0C) ios_ipc_write(offset >> 2, value);
    else if (offset == 0x30) ios_irq_flag_clear(value);
    else if (offset == 0x34) ios_irq_mask_write(value);
    else if (offset == 0xC0) gpiob_out = value;
    else hw_storage_write(address, value, 4);
}

// Folds the two aliases: 0xCC006xxx and 0xCD80xxxx both name 0xCD00xxxx.
uint32_t unalias(uint32_t address) {
    if ((address >> 16) == 0xCC00) {
        return ((address >> 12) & 0xF) == 6 ? 0xCD000000 | (address & 0xFFFF) : address;
    }
    if (((address >> 16) & 0xFF) == 0x80) return 0xCD000000 | (address & 0xFFFF);
    return address;
}

bool is_disc_register(uint32_t offset) { return g_gamecube && offset >= 0x6000 && offset < 0x6040; }

uint32_t read_locked(uint32_t address, int size) {
    if ((address >> 16) == 0xCC00) {
        const uint32_t offset = address & 0xFFF;
        switch ((address >> 12) & 0xF) {
        case 0: return gx_cp_read(address & 0xFFFF, size);
        case 1: return gx_pe_read(offset, size);
        case 2: return read16(vi_read, offset, size);
        case 3:
            if (offset == 0x000) return pi_cause();
            if (offset == 0x004) return pi_mask_read();
            if (offset >= 0x00C && offset <= 0x014) return gx_pi_fifo_read(offset);
            if (offset == 0x02C) return kConsoleRevision;
            break;
        case 5: return read16(dsp_read, offset, size);
        }
        return hw_storage_read(address, size);
    }
    const uint32_t offset = address & 0xFFFF;
    if (offset < 0x400) return wii_page_read(address, size);
    if (is_disc_register(offset)) return offset < 0x6028 ? di_read(offset - 0x6000) : 0;
    if (offset >= 0x6400 && offset < 0x6500) return si_read(offset - 0x6400, size);
    if (offset >= 0x6800 && offset < 0x6840) return exi_read(offset - 0x6800);
    if (offset == 0x6C00) return ai_control_read();
    if (offset == 0x6C08) return ai_samples();
    return hw_storage_read(address, size);
}

// Returns true when the write must be followed by os_raise.
bool write_locked(uint32_t address, uint32_t value, int size) {
    if ((address >> 16) == 0xCC00) {
        const uint32_t offset = address & 0xFFF;
        switch ((address >> 12) & 0xF) {
        case 0: gx_cp_write(address & 0xFFFF, value, size); return false;
        case 1: gx_pe_write(offset, value, size); return false;
        case 2: write16(vi_read, vi_write, offset, value, size); return false;
        case 3:
            if (offset == 0x000) return false;  // the cause register is computed
            if (offset == 0x004) {
                pi_mask_write(value);
                return true;
            }
            if (offset >= 0x00C && offset <= 0x014) {
                gx_pi_fifo_write(offset, value);
                return false;
            }
            break;
        case 5: write16(dsp_read, dsp_write, offset, value, size); return true;
        }
        hw_storage_write(address, value, size);
        return false;
    }
    const uint32_t offset = address & 0xFFFF;
    if (offset < 0x400) {
        wii_page_write(address, value, size);
        return true;
    }
    if (is_disc_register(offset)) {
        if (offset < 0x6028) di_write(offset - 0x6000, value);
        return true;
    }
    if (offset >= 0x6400 && offset < 0x6500) {
        si_write(offset - 0x6400, value, size);
        return true;
    }
    if (offset >= 0x6800 && offset < 0x6840) {
        exi_write(offset - 0x6800, value);
        return true;
    }
    if (offset == 0x6C00) {
        ai_control_write(value);
        return false;
    }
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
        std::lock_guard<std::recursive_mutex> lock(g_hw);
        // The disc, serial, external-bus and audio registers answer with their
        // whole 32-bit value whatever the access size.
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
        std::lock_guard<std::recursive_mutex> lock(g_hw);
        if (write_locked(target, value, size)) os_raise();
    }
    // Command-processor writes may have released held-back graphics work.
    if ((target >> 12) == 0xCC000) gx_submit_pending();
}
