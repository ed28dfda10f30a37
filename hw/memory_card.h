// The memory card in slot A: a flash chip on the external bus, backed by a
// raw card image file that every program and erase is written through to.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class MemCard {
public:
    // Opens the card file, creating a freshly formatted 2 MiB card when none
    // exists. Throws std::runtime_error (or a filesystem error) on failure.
    MemCard(const std::string& path, bool japanese);
    ~MemCard();
    MemCard(const MemCard&) = delete;
    MemCard& operator=(const MemCard&) = delete;

    // Chip select of the card changed: true on select, false on deselect.
    void select(bool selected);

    // One byte of a transaction; returns the byte shifted back.
    uint8_t byte(uint8_t out);

    // The device interrupt line.
    bool interrupt();

    // Steady-clock time (ns) of the next state change.
    int64_t next_event();

    // The 12 bytes the console keeps in SRAM for this card.
    std::array<uint8_t, 12> sram_flash_id() const;

    // Puts what was written on the disk now (the run is ending).
    void sync();

    // The card's size in bytes.
    uint32_t size() const { return static_cast<uint32_t>(image_.size()); }

private:
    void persist(uint32_t offset, uint32_t length);
    void start_busy(int64_t duration_ns);
    void poll();
    void mark_dirty();
    void sync_loop();

    std::string path_;
    int fd_ = -1;
    std::vector<uint8_t> image_;
    std::vector<uint8_t> write_buffer_;
    uint32_t address_ = 0;
    uint32_t count_ = 0;
    uint8_t command_ = 0xFF;
    uint8_t status_ = 0x41;
    bool interrupts_enabled_ = false;
    bool interrupt_pending_ = false;
    bool busy_ = false;
    int64_t busy_until_ = 0;

    // Writes reach the disk from a background thread, so the register write
    // that saves never waits for the device.
    std::mutex sync_mx_;
    std::condition_variable sync_cv_;
    bool dirty_ = false;
    bool stopping_ = false;
    std::thread syncer_;
};
