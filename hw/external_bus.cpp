// The external bus: three serial channels with register-driven transfers.
// Channel 0 carries the memory card in slot A (device 0) and the boot ROM
// chip (device 1), which also answers for the clock, the SRAM and the UART.
#include "hw/external_bus.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <utility>

#include "hw/device_clock.h"
#include "hw/hw.h"
#include "hw/exi_registers.h"
#include "hw/hw_lock.h"
#include "hw/memory_card.h"
#include "hw/register_storage.h"
#include "hw/registers.h"
#include "platform/shown_path.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/time_base.h"

namespace {

using namespace exireg;

// A channel's register at `offset` within the channel.
uint32_t exi[kChannels][kChannelStride / 4];
uint32_t& reg(int channel, uint32_t offset) { return exi[channel][offset / 4]; }

constexpr int64_t kCardReadRate = 512'000;  // bytes per second
constexpr int64_t kCardWriteRate = 96'000;

// Boot ROM chip address map.
constexpr uint32_t kRomSize = 0x200000;
constexpr uint32_t kJapaneseFont = 0x1AFF00;
constexpr uint32_t kWesternFont = 0x1FCF00;
constexpr uint32_t kClock = 0x800000;
constexpr uint32_t kSram = 0x800004;
constexpr uint32_t kSramSize = 64;
constexpr uint32_t kUart = 0x800400;
constexpr uint32_t kUartSize = 0x100;
constexpr int64_t kUnixToY2k = 946'684'800;

std::array<uint8_t, kRomSize> rom;
std::array<uint8_t, kSramSize> sram;
uint32_t ipl_cmd = 0;
uint32_t ipl_cursor = 0;
bool ipl_stray_logged = false;  // this command reached an address outside the map
std::string uart_line;

// Never destroyed with the process: the clock thread may still be reading it
// while a stop runs the exit handlers.
MemCard* card = nullptr;
bool card_dma = false;
int64_t card_dma_done = 0;

bool masked_condition_asserted() {
    for (const auto& channel : exi) {
        const uint32_t s = channel[kStatus / 4];
        if ((s & 0x3) == 0x3 || (s & 0xC) == 0xC || (s & 0xC00) == 0xC00) return true;
    }
    return false;
}

// Completes a card DMA whose time has come and latches the card's interrupt.
// Whichever path folds the work in (a register read, the interrupt
// evaluation, the clock) raises the interrupt it newly asserts, or the guest,
// which polls only when asked, might not hear of it until something else rings.
void fold_card_work() {
    if (!card) return;
    const bool before = masked_condition_asserted();
    if (card_dma && device_now() >= card_dma_done) {
        card_dma = false;
        reg(0, kControl) &= ~kStart;
        reg(0, kStatus) |= kTransferComplete;
    }
    if (card->interrupt()) reg(0, kStatus) |= kDeviceInterrupt;
    if (!before && masked_condition_asserted()) os_raise();
}

// The lowest selected device of a channel, -1 when none is.
int selected_device(int channel) {
    const uint32_t select = (reg(channel, kStatus) / kSelectDevice0) & 7;
    if (select & 1) return 0;
    if (select & 2) return 1;
    if (select & 4) return 2;
    return -1;
}

uint8_t clock_byte(uint32_t index) {
    const auto seconds = static_cast<uint32_t>(static_cast<int64_t>(std::time(nullptr)) - kUnixToY2k);
    return static_cast<uint8_t>(seconds >> (24 - 8 * index));
}

void uart_put(uint8_t c) {
    if (c == 0) return;
    if (c == '\r' || c == '\n') {
        if (!uart_line.empty()) rt_log("uart: %s", uart_line.c_str());
        uart_line.clear();
        return;
    }
    uart_line.push_back(static_cast<char>(c));
}

// The boot ROM chip: four command bytes, then data at consecutive addresses.
uint8_t boot_rom_byte(uint8_t out) {
    if (ipl_cursor < 4) {
        ipl_cmd = ipl_cmd << 8 | out;
        ipl_cursor++;
        return 0;
    }
    const bool write = ipl_cmd >> 31;
    const uint32_t addr = ((ipl_cmd >> 6) & 0x1FFFFFF) + ipl_cursor - 4;
    ipl_cursor++;
    if (addr >= kClock && addr < kSram) return write ? 0 : clock_byte(addr & 3);
    if (addr >= kSram && addr < kSram + kSramSize) {
        if (!write) return sram[addr - kSram];
        sram[addr - kSram] = out;
        return 0;
    }
    if (addr >= kUart && addr < kUart + kUartSize) {
        if (write) uart_put(out);
        return 0;
    }
    if (addr < kRomSize) return write ? 0 : rom[addr];
    // Once per command: a DMA there would otherwise log every byte.
    if (!ipl_stray_logged) rt_log("exi: IPL %s at %06X", write ? "write" : "read", addr);
    ipl_stray_logged = true;
    return 0;
}

void write_status(int channel, uint32_t value) {
    uint32_t& status = reg(channel, kStatus);
    const uint32_t old = status;
    if (channel == 0) {
        if ((old & kSelectDevice1) && !(value & kSelectDevice1)) {
            ipl_cmd = ipl_cursor = 0;
            ipl_stray_logged = false;
        }
        if (card && ((old ^ value) & kSelectDevice0)) card->select(value & kSelectDevice0);
    }
    // Device presence is reported on reads, never kept.
    status = ((value & ~kAcknowledged) | (old & ~value & kAcknowledged)) & ~kDevicePresent;
}

void finish_transfer(int channel) {
    reg(channel, kControl) &= ~kStart;
    reg(channel, kStatus) |= kTransferComplete;
}

void dma_transfer(int channel, int device, bool write) {
    const uint32_t address = reg(channel, kDmaAddress);
    const uint32_t length = reg(channel, kDmaLength);
    // The registers' masks keep the range below 0xA4000000, but not inside
    // committed guest memory: a stray DMA is dropped rather than faulting.
    if (length != 0 && !mem_mapped(kMem1Base | address, length)) {
        rt_log("exi: DMA %s outside memory at %08X+%X", write ? "write" : "read", address, length);
        finish_transfer(channel);
        return;
    }
    for (uint32_t i = 0; i < length; i++) {
        const uint32_t guest = kMem1Base | (address + i);
        if (write) exi_byte(channel, device, guest_r8(guest));
        else guest_w8(guest, exi_byte(channel, device, 0));
    }
    if (channel == 0 && device == 0 && card) {
        const int64_t rate = write ? kCardWriteRate : kCardReadRate;
        card_dma = true;
        card_dma_done = device_now() + int64_t{length} * 1'000'000 / rate * 1000;
        return;
    }
    finish_transfer(channel);
}

void immediate_transfer(int channel, int device, bool write) {
    const int n = static_cast<int>((reg(channel, kControl) >> kLengthShift) & 3) + 1;
    const uint32_t data = reg(channel, kData);
    uint32_t result = 0;
    for (int k = 0; k < n; k++) {
        const int shift = 24 - 8 * k;
        result |= uint32_t{exi_byte(channel, device, static_cast<uint8_t>(data >> shift))} << shift;
    }
    if (!write) reg(channel, kData) = result;
    finish_transfer(channel);
}

void write_control(int channel, uint32_t value) {
    reg(channel, kControl) = value;
    if (!(value & kStart)) return;
    const int device = selected_device(channel);
    const bool write = ((value >> kDirectionShift) & 3) == kDirectionWrite;
    if (value & kDma) dma_transfer(channel, device, write);
    else immediate_transfer(channel, device, write);
}

// Reads a font image into the ROM; whatever lies past the ROM's end is cut.
bool load_font(const std::string& path, uint32_t base) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::fread(rom.data() + base, 1, kRomSize - base, file);  // a short file leaves the rest zero
    std::fclose(file);
    return true;
}

}  // namespace

uint32_t exi_read(uint32_t offset) {
    offset &= ~3u;
    if (offset >= kModelled) return hw_storage_read(kExternalBusBase + offset, 4);
    const int channel = static_cast<int>(offset / kChannelStride);
    const uint32_t in_channel = offset % kChannelStride;
    if (channel == 0) fold_card_work();
    const uint32_t value = reg(channel, in_channel);
    if (channel == 0 && in_channel == kStatus && card) return value | kDevicePresent;
    return value;
}

void exi_write(uint32_t offset, uint32_t value) {
    offset &= ~3u;
    if (offset >= kModelled) return hw_storage_write(kExternalBusBase + offset, value, 4);
    const int channel = static_cast<int>(offset / kChannelStride);
    switch (offset % kChannelStride) {
    case kStatus: write_status(channel, value); break;
    case kDmaAddress: reg(channel, kDmaAddress) = value & 0x1FFFFFE0; break;
    case kDmaLength: reg(channel, kDmaLength) = value & 0x03FFFFE0; break;
    case kControl: write_control(channel, value); break;
    default: reg(channel, kData) = value; break;
    }
}

bool exi_interrupt_asserted() {
    fold_card_work();
    return masked_condition_asserted();
}

int64_t card_tick() {
    if (!card) return device_now() + kDeviceIdleHorizon;
    fold_card_work();
    const int64_t next = card->next_event();
    return card_dma ? std::min(next, card_dma_done) : next;
}

uint8_t exi_byte(int channel, int device, uint8_t out) {
    if (channel == 0 && device == 0) return card ? card->byte(out) : 0xFF;
    if (channel == 0 && device == 1) return boot_rom_byte(out);
    return 0xFF;  // nothing connected; slot B stays empty
}

void exi_init() {
    // Checksum and inverted checksum of the settings words, and the flags byte.
    sram.fill(0);
    sram[1] = 0x2C;
    sram[2] = 0xFF;
    sram[3] = 0xD0;
    sram[0x13] = 0x2C;
}

bool hw_load_fonts(const std::string& dir) {
    const bool japanese = load_font(dir + "/font_japanese.bin", kJapaneseFont);
    const bool western = load_font(dir + "/font_western.bin", kWesternFont);
    return japanese && western;
}

void hw_attach_card(const std::string& path, bool japanese) {
    std::lock_guard lock(g_hw);
    MemCard* attached = new MemCard(path, japanese);
    delete std::exchange(card, attached);
    static const bool sync_at_quit = std::at_quick_exit([] {
        std::lock_guard held(g_hw);
        if (card) card->sync();
    }) == 0;
    (void)sync_at_quit;
    const std::array<uint8_t, 12> id = card->sram_flash_id();
    uint8_t sum = 0;
    for (size_t i = 0; i < id.size(); i++) {
        sram[0x14 + i] = id[i];
        sum += id[i];
    }
    sram[0x3A] = static_cast<uint8_t>(~sum);
    reg(0, kStatus) |= kInsertion;
    rt_log("card: slot A is %s", shown_path(path).c_str());
}
