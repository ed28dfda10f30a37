// The memory card as the console's card library drives it: a flash chip with
// read, page-program and erase commands, busy times, and a device interrupt
// when an operation finishes. The card file holds the raw image; each program
// or erase writes its bytes to the file at once, so a killed process loses at
// most the page being written, and a background thread syncs them to disk.
#include "hw/memory_card.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "hw/device_clock.h"
#include "hw/memory_card_commands.h"
#include "platform/shown_path.h"
#include "runtime/log.h"

namespace {

constexpr uint32_t kNewCardSize = 0x200000;
constexpr uint32_t kMinSize = 0x80000;
constexpr uint32_t kMaxSize = 0x1000000;

using namespace cardcmd;

constexpr int64_t kProgramTime = 100'000;
constexpr int64_t kSectorEraseTime = 500'000;
constexpr int64_t kCardEraseTime = 5'000'000;

// Writes are synced at most this often while the card is being written.
constexpr auto kSyncDelay = std::chrono::milliseconds(100);

// Console time-base ticks per second and the console epoch (2000-01-01) in
// Unix seconds.
constexpr uint64_t kTicksPerSecond = 40'500'000;
constexpr int64_t kConsoleEpoch = 946'684'800;

void put16(std::vector<uint8_t>& image, uint32_t offset, uint16_t value) {
    image[offset] = uint8_t(value >> 8);
    image[offset + 1] = uint8_t(value);
}

// The card library's checksum pair over the big-endian words of [begin, end).
void put_checksum(std::vector<uint8_t>& image, uint32_t at, uint32_t begin, uint32_t end) {
    uint16_t sum = 0, inverse = 0;
    for (uint32_t i = begin; i < end; i += 2) {
        const uint16_t word = uint16_t(image[i] << 8 | image[i + 1]);
        sum = uint16_t(sum + word);
        inverse = uint16_t(inverse + uint16_t(~word));
    }
    put16(image, at, sum == 0xFFFF ? 0 : sum);
    put16(image, at + 2, inverse == 0xFFFF ? 0 : inverse);
}

// An empty 2 MiB card in the layout the card library formats: header,
// directory and block map, each with its backup copy.
std::vector<uint8_t> formatted_card(bool japanese) {
    std::vector<uint8_t> image(kNewCardSize, 0xFF);
    std::random_device random;
    for (int i = 0; i < 12; i++) image[i] = uint8_t(random());
    const uint64_t format_time = uint64_t(int64_t(time(nullptr)) - kConsoleEpoch) * kTicksPerSecond;
    for (int i = 0; i < 8; i++) image[0x0C + i] = uint8_t(format_time >> (56 - 8 * i));
    std::fill(image.begin() + 0x14, image.begin() + 0x22, 0);
    put16(image, 0x22, uint16_t(kNewCardSize >> 17));
    put16(image, 0x24, japanese ? 1 : 0);
    put_checksum(image, 0x1FC, 0x0000, 0x1FC);

    for (uint32_t directory : {0x2000u, 0x4000u}) {
        put16(image, directory + 0x1FFA, 0);
        put_checksum(image, directory + 0x1FFC, directory, directory + 0x1FFC);
    }
    for (uint32_t map : {0x6000u, 0x8000u}) {
        std::fill(image.begin() + map, image.begin() + map + kSectorSize, 0);
        put16(image, map + 6, 251);  // free blocks: all but the five system blocks
        put16(image, map + 8, 4);    // last allocated block
        put_checksum(image, map, map + 4, map + kSectorSize);
    }
    return image;
}

// Moves `length` bytes at `offset` in full, retrying interrupted and partial
// transfers; false when the file refuses or ends.
template <typename Transfer, typename Byte>
bool transfer_all(Transfer transfer, int fd, Byte* data, size_t length, off_t offset) {
    while (length > 0) {
        const ssize_t n = transfer(fd, data, length, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= size_t(n);
        offset += n;
    }
    return true;
}

bool write_all(int fd, const uint8_t* data, size_t length, off_t offset) {
    return transfer_all(pwrite, fd, data, length, offset);
}

bool read_all(int fd, uint8_t* data, size_t length) { return transfer_all(pread, fd, data, length, 0); }

std::string in_use(const std::string& path) {
    return "the memory card " + path + " is in use by another running copy of the game";
}

// Locks the open card file against other copies of the program. False when
// another copy holds it; a filesystem without locks leaves it unlocked.
bool lock_card(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK; }

bool same_file(int fd, const std::string& path) {
    struct stat opened, named;
    return fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// Writes the card to PATH.new, syncs it and only then gives it the card's
// name, so no crash leaves a half-written card behind under that name. The
// temporary file is locked first: of two copies starting together exactly
// one creates the card. Returns the new card, open and locked, or -1 when
// another copy created the card meanwhile. Messages name it `shown`.
int create_card_file(const std::string& path, const std::string& shown, const std::vector<uint8_t>& image) {
    const std::string temp = path + ".new";
    const int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create the memory card " + shown + ": " + strerror(errno));
    if (!lock_card(fd)) {
        close(fd);
        throw std::runtime_error(in_use(shown));
    }
    // What is locked may already be the other copy's finished card (renamed
    // after this open): only a file still named PATH.new is ours to write.
    if (!same_file(fd, temp)) {
        close(fd);
        throw std::runtime_error(in_use(shown));
    }
    if (access(path.c_str(), F_OK) == 0) {
        unlink(temp.c_str());
        close(fd);
        return -1;
    }
    bool written = ftruncate(fd, 0) == 0 && write_all(fd, image.data(), image.size(), 0) && fsync(fd) == 0;
    if (written && renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EINVAL) {
            written = rename(temp.c_str(), path.c_str()) == 0;  // filesystem without no-replace renames
        } else if (errno == EEXIST) {
            unlink(temp.c_str());  // created meanwhile without this lock: use that card
            close(fd);
            return -1;
        } else {
            written = false;
        }
    }
    if (!written) {
        const std::string why = strerror(errno);
        unlink(temp.c_str());
        close(fd);
        throw std::runtime_error("cannot create the memory card " + shown + ": " + why);
    }
    return fd;
}

// Creates the missing folders above the card, naming each one made.
void create_folders(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path p = folder; !p.empty() && !fs::exists(p, error); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!fs::create_directory(*it, error) && error)
            throw std::runtime_error("cannot create the folder " + shown_path(it->string()) + ": " + error.message());
        rt_log("card: created the folder %s", shown_path(it->string()).c_str());
    }
}

}  // namespace

MemCard::MemCard(const std::string& path, bool japanese) : path_(path) {
    namespace fs = std::filesystem;
    const std::string shown = shown_path(path);
    const fs::path file(path);
    if (file.has_parent_path()) create_folders(file.parent_path());
    std::error_code error;
    if (fs::is_directory(file, error)) throw std::runtime_error(shown + " is a folder, not a memory card file");

    int fd = -1;
    if (!fs::exists(file, error)) fd = create_card_file(path, shown, formatted_card(japanese));
    if (fd < 0) {
        fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) throw std::runtime_error("cannot open the memory card " + shown + ": " + strerror(errno));
        // A second copy of the program writing the same card would overwrite
        // the first one's saves with its own stale image.
        if (!lock_card(fd)) {
            close(fd);
            throw std::runtime_error(in_use(shown));
        }
    }
    struct stat st;
    const uint64_t size = fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
    if (size < kMinSize || size > kMaxSize || !std::has_single_bit(size)) {
        close(fd);
        throw std::runtime_error(shown + ": not a raw GameCube memory card (" + std::to_string(size) + " bytes)");
    }
    image_.resize(size);
    if (!read_all(fd, image_.data(), image_.size())) {
        close(fd);
        throw std::runtime_error("cannot read " + path);
    }
    fd_ = fd;
    try {
        syncer_ = std::thread([this] { sync_loop(); });
    } catch (...) {
        close(fd);
        throw;
    }
}

MemCard::~MemCard() {
    {
        std::lock_guard lock(sync_mx_);
        stopping_ = true;
    }
    sync_cv_.notify_one();
    syncer_.join();
    fdatasync(fd_);
    close(fd_);
}

void MemCard::select(bool selected) {
    if (selected) {
        count_ = 0;
        write_buffer_.clear();
        return;
    }
    const uint32_t mask = size() - 1;
    switch (command_) {
    case kEraseCard:
        if (count_ >= 3) {
            std::fill(image_.begin(), image_.end(), 0xFF);
            persist(0, size());
            start_busy(kCardEraseTime);
        }
        break;
    case kProgramPage:
        if (!write_buffer_.empty()) {
            const uint32_t page = address_ & mask & ~(kPageSize - 1);
            for (uint32_t i = 0; i < write_buffer_.size(); i++)
                image_[page | ((address_ + i) & (kPageSize - 1))] = write_buffer_[i];
            persist(page, kPageSize);
            start_busy(kProgramTime);
        }
        break;
    case kEraseSector:
        if (count_ >= 3) {
            const uint32_t sector = address_ & mask & ~(kSectorSize - 1);
            std::fill_n(image_.begin() + sector, kSectorSize, 0xFF);
            persist(sector, kSectorSize);
            start_busy(kSectorEraseTime);
        }
        break;
    }
    command_ = 0xFF;
}

uint8_t MemCard::byte(uint8_t out) {
    const uint32_t d = count_++;
    if (d == 0) {
        command_ = out;
        address_ = 0;
        if (out == kClearStatus) {
            if (busy_ && device_now() >= busy_until_) {
                busy_ = false;
                status_ = (status_ & 0x7E) | kReady;
            }
            status_ &= ~(kProgramError | kEraseError);
            interrupt_pending_ = false;
        }
        return 0xFF;
    }
    switch (command_) {
    case kIdentify:
        return d == 5 ? uint8_t(size() >> 17) : 0;
    case kRead:
    case kEraseSector:
    case kProgramPage:
    case kEraseCard:
        switch (d) {
        case 1: address_ = uint32_t(out & 0x7F) << 17; return 0xFF;
        case 2: address_ |= uint32_t(out) << 9; return 0xFF;
        case 3: address_ |= uint32_t(out & 3) << 7; return 0xFF;
        case 4: address_ |= out & 0x7Fu; return 0xFF;
        }
        if (command_ == kProgramPage && write_buffer_.size() < kPageSize) write_buffer_.push_back(out);
        // Reads answer after four dummy bytes.
        if (command_ == kRead && d >= 9) return image_[(address_ + d - 9) & (size() - 1)];
        return 0xFF;
    case kInterruptEnable:
        if (d == 1) interrupts_enabled_ = out != 0;
        return 0xFF;
    case kReadStatus:
        poll();
        return status_;
    case kChipId:
        return d & 1 ? 0xC2 : 0x22;
    default:
        return 0xFF;
    }
}

bool MemCard::interrupt() {
    poll();
    return interrupts_enabled_ && interrupt_pending_;
}

int64_t MemCard::next_event() { return busy_ ? busy_until_ : device_now() + kDeviceIdleHorizon; }

std::array<uint8_t, 12> MemCard::sram_flash_id() const {
    const auto step = [](uint64_t x) { return (x * 1103515245 + 12345) >> 16; };
    uint64_t x = 0;
    for (int i = 0; i < 8; i++) x = x << 8 | image_[0x0C + i];
    std::array<uint8_t, 12> id;
    for (int i = 0; i < 12; i++) {
        x = step(x);
        id[i] = uint8_t(image_[i] - (x & 0xFF));
        x = step(x) & 0x7FFF;
    }
    return id;
}

void MemCard::persist(uint32_t offset, uint32_t length) {
    if (!write_all(fd_, image_.data() + offset, length, offset)) {
        rt_log("card: cannot write %u bytes at 0x%X to %s", length, offset, path_.c_str());
        status_ |= command_ == kProgramPage ? kProgramError : kEraseError;
    }
    mark_dirty();
}

void MemCard::sync() {
    if (fdatasync(fd_) != 0) rt_log("card: cannot sync %s: %s", path_.c_str(), strerror(errno));
}

void MemCard::start_busy(int64_t duration_ns) {
    busy_ = true;
    status_ = (status_ & 0x7E) | kBusy;
    busy_until_ = device_now() + duration_ns;
}

void MemCard::poll() {
    if (busy_ && device_now() >= busy_until_) {
        status_ = (status_ & 0x7E) | kReady;
        interrupt_pending_ = true;
        busy_ = false;
    }
}

void MemCard::mark_dirty() {
    std::lock_guard lock(sync_mx_);
    if (!dirty_) {
        dirty_ = true;
        sync_cv_.notify_one();
    }
}

// The first write after a sync arms a 100 ms delay; the writes within it (a
// save's erase and page programs come within milliseconds) share one sync.
// The destructor syncs what is left.
void MemCard::sync_loop() {
    std::unique_lock lock(sync_mx_);
    for (;;) {
        sync_cv_.wait(lock, [this] { return dirty_ || stopping_; });
        if (sync_cv_.wait_for(lock, kSyncDelay, [this] { return stopping_; })) return;
        dirty_ = false;
        lock.unlock();
        if (fdatasync(fd_) != 0) rt_log("card: cannot sync %s: %s", path_.c_str(), strerror(errno));
        lock.lock();
    }
}
