// The table of register blocks and the adapters that give each block's model
// the table's shape (access widths, the registers a block leaves to storage).
#include "hw/register_blocks.h"

#include <array>

#include "gx/gx_bus.h"
#include "gx/gx_registers.h"
#include "hw/audio_dsp.h"
#include "hw/disc_interface.h"
#include "hw/disc_registers.h"
#include "hw/dsp_registers.h"
#include "hw/external_bus.h"
#include "hw/interrupt_controller.h"
#include "hw/register_storage.h"
#include "hw/registers.h"
#include "hw/serial_interface.h"
#include "hw/video_interface.h"
#include "hw/wii_ipc_registers.h"
#include "runtime/console.h"
#include "runtime/log.h"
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
        // Two statements fix the order: inside one expression the compiler could evaluate the
        // operands of | either way round.
        return high << 16 | read(offset + 2);
    }
    // Rounds down to the register's even offset. A byte read at 0x00B fetches the register at
    // 0x00A and returns its low half; at 0x00A it returns the high half, as big-endian order
    // demands.
    const uint16_t r = read(offset & 0xFFE);
    if (size == 1) return offset & 1 ? r & 0xFF : r >> 8;
    return r;
}

void write16(Read16 read, Write16 write, uint32_t offset, uint32_t value, int size) {
    if (size == 4) {
        write(offset, static_cast<uint16_t>(value >> 16));
        write(offset + 2, static_cast<uint16_t>(value));
    } else if (size == 1) {
        // A byte write has to keep its neighbour, so it reads the register first, with whatever
        // side effect that read has. If the register holds 0x1234, writing 0xAB to the odd offset
        // stores 0x12AB and to the even one 0xAB34.
        const uint16_t r = read(offset & 0xFFE);
        const uint16_t merged = offset & 1 ? (r & 0xFF00) | (value & 0xFF) : (r & 0x00FF) | (value & 0xFF) << 8;
        write(offset & 0xFFE, merged);
    } else {
        write(offset, static_cast<uint16_t>(value));
    }
}

// Command processor and pixel engine: the graphics front end's registers.
uint32_t cp_read(uint32_t offset, int size) { return gx_cp_read(offset, size); }
bool cp_write(uint32_t offset, uint32_t value, int size) {
    gx_cp_write(offset, value, size);
    // False means no os_raise follows from this write.
    return false;
}
uint32_t pe_read(uint32_t offset, int size) { return gx_pe_read(offset, size); }
bool pe_write(uint32_t offset, uint32_t value, int size) {
    gx_pe_write(offset, value, size);
    return false;
}

uint32_t vi_block_read(uint32_t offset, int size) { return read16(vi_read, offset, size); }
bool vi_block_write(uint32_t offset, uint32_t value, int size) {
    write16(vi_read, vi_write, offset, value, size);
    return false;
}
// Worked out afresh on every call, so the bit drops as soon as the device stops asserting; nothing
// is latched here.
uint32_t vi_cause() { return vi_interrupt_asserted() ? kCauseVideo : 0; }

// The access size matters just for the fallback to storage; the registers picked out by offset
// answer the same value at any width.
uint32_t pi_read(uint32_t offset, int size) {
    if (offset == kPiCauseOffset) return pi_cause();
    if (offset == kPiMaskOffset) return pi_mask_read();
    if (offset >= pififoreg::kFirst && offset <= pififoreg::kLast) return gx_pi_fifo_read(offset);
    if (offset == kPiRevisionOffset) return kConsoleRevision;
    return hw_storage_read(kProcessorInterfaceBase + offset, size);
}
bool pi_write(uint32_t offset, uint32_t value, int size) {
    if (offset == kPiCauseOffset) return false;  // computed
    if (offset == kPiMaskOffset) {
        pi_mask_write(value);
        // The new mask may uncover a cause that is already asserted, so the interrupt has to be
        // looked at again.
        return true;
    }
    if (offset >= pififoreg::kFirst && offset <= pififoreg::kLast) {
        gx_pi_fifo_write(offset, value);
        return false;
    }
    // Storage is addressed by full bus address, hence the base added back. A write to
    // kPiRevisionOffset also ends here, but reads of it keep returning the constant.
    hw_storage_write(kProcessorInterfaceBase + offset, value, size);
    return false;
}

uint32_t dsp_block_read(uint32_t offset, int size) { return read16(dsp_read, offset, size); }
bool dsp_block_write(uint32_t offset, uint32_t value, int size) {
    write16(dsp_read, dsp_write, offset, value, size);
    // True for every register, since this adapter does not tell which offsets touch the interrupt
    // state.
    return true;
}
uint32_t dsp_cause() { return dsp_interrupt_asserted() ? kCauseDsp : 0; }

// The Wii's IPC and GPIO page: 32-bit registers, narrower reads take a lane.
using ipcreg::kGpioEject;
using ipcreg::kGpioIn;
using ipcreg::kGpioOut;
using ipcreg::kIpcLast;
using ipcreg::kIrqFlags;
using ipcreg::kIrqMask;
// Last value written to kGpioOut. Reads of kGpioIn are derived from it too, so both change
// together; it is guarded by g_hw like the rest of the block.
uint32_t gpiob_out;

uint32_t ipc_read(uint32_t offset, int size) {
    // The whole word is fetched first and narrowed at the end, so a byte read has the same side
    // effects as a full one.
    const uint32_t word_offset = offset & ~3u;
    uint32_t word;
    if (word_offset <= kIpcLast) word = ios_ipc_read(word_offset >> 2);
    else if (word_offset == kIrqFlags) word = ios_irq_flags();
    else if (word_offset == kIrqMask) word = ios_irq_mask();
    else if (word_offset == kGpioOut) word = gpiob_out;
    else if (word_offset == kGpioIn) word = gpiob_out & kGpioEject;
    else word = hw_storage_read(kWiiIpcBase + word_offset, 4);
    // Lane 0 is the most significant byte: with a word of 0x11223344, a byte read at lane 1 shifts
    // by 16 and gives 0x22, and a 16-bit read at lane 2 gives 0x3344.
    if (size == 1) return (word >> (24 - 8 * (offset & 3))) & 0xFF;
    if (size == 2) return offset & 2 ? word & 0xFFFF : word >> 16;
    return word;
}
bool ipc_write(uint32_t offset, uint32_t value, int size) {
    // Lanes exist for reads alone. Nothing here merges a narrow value into a word, so such a write
    // is fatal instead of clobbering the other bytes.
    if (size != 4) rt_die("%d-bit write to Hollywood register %08X", size * 8, kWiiIpcBase + offset);
    const uint32_t word_offset = offset & ~3u;
    // The IPC registers are numbered by word, so byte offset 8 is register 2. A write to kGpioIn
    // falls through to storage, where reads of that register do not look.
    if (word_offset <= kIpcLast) ios_ipc_write(word_offset >> 2, value);
    else if (word_offset == kIrqFlags) ios_irq_flag_clear(value);
    else if (word_offset == kIrqMask) ios_irq_mask_write(value);
    else if (word_offset == kGpioOut) gpiob_out = value;
    else hw_storage_write(kWiiIpcBase + offset, value, 4);
    return true;
}
// A flag counts only while its mask bit is set. The & binds tighter than ?:, so one overlapping
// bit is enough: flags 6 with mask 4 assert kCauseIpc.
uint32_t ipc_cause() { return ios_irq_flags() & ios_irq_mask() ? kCauseIpc : 0; }

// The drive's ten registers; the rest of its block reads as zero.
uint32_t di_block_read(uint32_t offset, int) { return offset < direg::kModelled ? di_read(offset) : 0; }
bool di_block_write(uint32_t offset, uint32_t value, int) {
    // Writes beyond the modelled registers are dropped, not stored, which agrees with their
    // reading as zero.
    if (offset < direg::kModelled) di_write(offset, value);
    return true;
}
uint32_t di_cause() { return di_interrupt_asserted() ? kCauseDisc : 0; }
// A function rather than a constant in the table, because the console mode is a run-time variable
// and the table is built at compile time.
bool on_gamecube() { return g_gamecube; }

// The serial and external-bus registers answer with their whole 32-bit
// value whatever the access size.
uint32_t si_block_read(uint32_t offset, int size) { return si_read(offset, size); }
bool si_block_write(uint32_t offset, uint32_t value, int size) {
    si_write(offset, value, size);
    // A control write can complete a transfer before it returns, and that may assert si_cause at
    // once.
    return true;
}
uint32_t si_cause() { return si_interrupt_asserted() ? kCauseSerial : 0; }

uint32_t exi_block_read(uint32_t offset, int) { return exi_read(offset); }
bool exi_block_write(uint32_t offset, uint32_t value, int) {
    exi_write(offset, value);
    return true;
}
uint32_t exi_cause() { return exi_interrupt_asserted() ? kCauseExternal : 0; }

uint32_t ai_read(uint32_t offset, int size) {
    if (offset == aireg::kControl) return ai_control_read();
    if (offset == aireg::kSamples) return ai_samples();
    return hw_storage_read(kAudioInterfaceBase + offset, size);
}
bool ai_write(uint32_t offset, uint32_t value, int size) {
    // The sample counter has no case here: a write to it goes to storage, while reads keep asking
    // ai_samples.
    if (offset == aireg::kControl) ai_control_write(value);
    else hw_storage_write(kAudioInterfaceBase + offset, value, size);
    return false;
}

// Ticks run in this order: IPC replies, audio DMA, ARAM DMA, drive, card.
// Block                 base                     bytes    read            write            cause      tick         on poll  present
constexpr RegisterBlock kBlocks[] = {
    {"Wii IPC", kWiiIpcBase, 0x400, ipc_read, ipc_write, ipc_cause, ios_tick, true, nullptr},
    {"audio interface", kAudioInterfaceBase, 0x20, ai_read, ai_write, nullptr, ai_tick, false, nullptr},
    {"DSP", kDspBase, 0x1000, dsp_block_read, dsp_block_write, dsp_cause, ar_tick, true, nullptr},
    {"disc interface", kDiscInterfaceBase, 0x40, di_block_read, di_block_write, di_cause, di_tick, true, on_gamecube},
    {"external bus", kExternalBusBase, 0x40, exi_block_read, exi_block_write, exi_cause, card_tick, false, nullptr},
    {"command processor", kCommandProcessorBase, 0x1000, cp_read, cp_write, gx_irq, nullptr, false, nullptr},
    {"pixel engine", kPixelEngineBase, 0x1000, pe_read, pe_write, nullptr, nullptr, false, nullptr},
    {"video interface", kVideoInterfaceBase, 0x1000, vi_block_read, vi_block_write, vi_cause, nullptr, false, nullptr},
    {"processor interface", kProcessorInterfaceBase, 0x1000, pi_read, pi_write, nullptr, nullptr, false, nullptr},
    {"serial interface", kSerialInterfaceBase, 0x100, si_block_read, si_block_write, si_cause, nullptr, false, nullptr},
};

// Lookup by 4 KiB page in 0xCC00xxxx and by 1 KiB page in 0xCD00xxxx.
constexpr int kCcSlots = 16, kCdSlots = 64;
// One entry per page, the sixteen 0xCC00 pages first; null where no block starts in that page.
struct Slots {
    std::array<const RegisterBlock*, kCcSlots + kCdSlots> at{};
};

// Expects an address with its aliases already folded, since whatever is not 0xCC00xxxx is taken
// for the 0xCD00 half. 0xCC003004 gives slot 3; 0xCD006400 has page 25 and gives slot 41.
constexpr int slot_of(uint32_t address) {
    return (address >> 16) == 0xCC00 ? static_cast<int>((address >> 12) & 0xF)
                                     : kCcSlots + static_cast<int>((address >> 10) & 0x3F);
}

constexpr Slots make_slots() {
    Slots slots;
    // Just the slot of the base is filled. A new row must therefore start on a page boundary, fit
    // in one page (4 KiB or 1 KiB) and share it with no other row, or the later one silently
    // replaces the earlier.
    for (const RegisterBlock& block : kBlocks) slots.at[slot_of(block.base)] = &block;
    return slots;
}

constexpr Slots kSlots = make_slots();

}  // namespace

std::span<const RegisterBlock> register_blocks() { return kBlocks; }

const RegisterBlock* register_block_at(uint32_t address) {
    const RegisterBlock* block = kSlots.at[slot_of(address)];
    // A block can be shorter than its page: 0xCD006C20 finds the audio interface's slot but lies
    // 0x20 past its base, so it counts as plain storage.
    if (!block || address - block->base >= block->size) return nullptr;
    // Checked at each lookup; an absent block's addresses then behave as plain storage.
    if (block->present && !block->present()) return nullptr;
    return block;
}
