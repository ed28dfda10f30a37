// What the boot ROM and the apploader leave behind before the game's first
// instruction: the main program, the header blocks and the file-system table
// at the top of main memory, and the OS's low-memory globals.
#include "boot/boot_disc.h"

#include <algorithm>
#include <vector>

#include "boot/disc.h"
#include "hw/hw.h"
#include "platform/byte_order.h"
#include "platform/whole_file.h"
#include "runtime/console.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/os_layout.h"

uint8_t g_gamecube = 0;
// Starts at the Wii's figure and is replaced only when boot_disc finds a GameCube disc. The core
// clock is taken as three times this value, so 243 gives 729 MHz and 162 gives 486 MHz.
uint32_t g_bus_mhz = 243;

namespace {

using namespace os_layout;

// Leaves exactly kBi2MaxSize bytes below 0x81800000, and the file-system table is placed downwards
// from here.
constexpr uint32_t kBi2Address = 0x817FE000;
constexpr size_t kHeaderFstMaxSize = 0x42C;  // in the disc header: the largest file-system table
constexpr uint32_t kGameCubeAramSize = 0x01000000;
constexpr size_t kBi2MaxSize = 0x2000;
constexpr uint32_t kGameCubeBusMhz = 162;

// Guest memory holds big-endian words, so the value is swapped before its bytes are copied.
void put32(uint32_t address, uint32_t value) {
    const uint32_t be = be32(value);
    mem_write(address, &be, 4);
}

// The region letter of the game code decides only when neither the disc's
// country code nor region.bin says anything.
bool disc_is_pal(bool gamecube, const std::vector<uint8_t>& boot, const std::vector<uint8_t>& bi2,
                 std::vector<uint8_t> region) {
    // `region` is a by-value copy, so the GameCube disc's own country word can replace
    // region.bin's bytes here without touching the caller's. A BI2 block too short to hold the
    // word leaves region.bin in charge.
    if (gamecube && bi2.size() >= 0x1C) region.assign(bi2.begin() + 0x18, bi2.begin() + 0x1C);
    if (region.size() >= 4) return load_be32(region.data()) == 2;
    const char letter = char(boot[3]);
    // Letters outside this list count as PAL, so 'P' and 'D' do, and so does an unknown one.
    return letter != 'E' && letter != 'J' && letter != 'K' && letter != 'W';
}

uint32_t ios_version(const std::vector<uint8_t>& tmd) {
    // The last byte used is 0x18B, hence the size test. A missing or short tmd gives the same word
    // as one whose two bytes are 00 38.
    if (tmd.size() < 0x18C) return 0x0038161D;
    return uint32_t(tmd[0x18A]) << 24 | uint32_t(tmd[0x18B]) << 16 | 0x161D;
}

// The second memory bank is split into adjoining ranges: the arena from 0x90000800 to 0x935E0000,
// the IPC buffer up to 0x93600000, then the IOS heap up to 0x93620000. Moving one boundary means
// moving its neighbour, or the guest's arena would overlap memory already promised elsewhere.
void write_wii_globals(uint32_t fst_address, uint32_t ios, const std::vector<uint8_t>& boot) {
    constexpr uint32_t kMem2Size = 0x04000000;
    constexpr uint32_t kMem2ArenaLow = 0x90000800, kIpcBuffer = 0x935E0000, kIosHeap = 0x93600000;
    const struct {
        uint32_t address, value;
    } words[] = {
        {kWiiMem1PhysicalSize, kMem1Size},
        {kWiiMem1SimulatedSize, kMem1Size},
        {kWiiMem1End, kMem1Base + kMem1Size},
        {kWiiMem1ArenaLow, 0},
        {kWiiMem1ArenaHigh, fst_address},
        {kWiiUnused3114, kWiiUnusedWord},
        {kWiiMem2PhysicalSize, kMem2Size},
        {kWiiMem2SimulatedSize, kMem2Size},
        {kWiiMem2End, kIosHeap},
        {kWiiMem2ArenaLow, kMem2ArenaLow},
        {kWiiMem2ArenaHigh, kIpcBuffer},
        {kWiiUnused312C, kWiiUnusedWord},
        {kWiiIpcBufferLow, kIpcBuffer},
        {kWiiIpcBufferHigh, kIosHeap},
        {kWiiHardwareVersion, 0x00000011},
        {kWiiUnused313C, kWiiUnusedWord},
        {kWiiIosVersion, ios},
        {kWiiIosBuildDate, 0x03192009},
        {kWiiIosHeapLow, kIosHeap},
        {kWiiIosHeapHigh, 0x93620000},
        {kWiiUnused3150, kWiiUnusedWord},
        {kWiiUnused3154, kWiiUnusedWord},
        {kWiiMemoryVendor, 0x0000FF16},
        {kWiiBootFlags, 0x80000113},
        {kWiiInitSemaphore, 0},
        {kWiiApplicationType, 0x80000000},
        {kWiiTitleIos, ios},
    };
    for (const auto& w : words) put32(w.address, w.value);
    // The game code is text, so it is copied byte for byte and not through put32.
    mem_write(kWiiGameCode, boot.data(), 4);
    const uint8_t single_layer = 0x80;
    mem_write(kWiiDiscLayers, &single_layer, 1);
}

}  // namespace

uint32_t boot_disc(const std::string& path, bool eurgb60) {
    // This has to come first: the magic tests and disc_boot use the header it reads. Its success
    // also guarantees a header of at least 0x440 bytes, which the fixed offsets below rely on.
    if (!disc_open(path)) rt_die("%s: no sys/boot.bin and sys/fst.bin", path.c_str());
    g_gamecube = disc_is_gamecube();
    if (g_gamecube) g_bus_mhz = kGameCubeBusMhz;
    // Every disc without the GameCube magic boots as a Wii disc; a damaged
    // GameCube disc would then wait for ever at its first drive read.
    if (!g_gamecube) {
        rt_log("disc: %s/sys/boot.bin: no GameCube magic at 0x1C: booting as Wii", path.c_str());
        if (!disc_is_wii())
            rt_log("disc: %s/sys/boot.bin: no Wii magic at 0x18 either: the disc may be damaged", path.c_str());
    }
    // Wii discs store offsets and sizes in units of four bytes: a stored 0x1000 means 0x4000
    // bytes.
    const unsigned shift = g_gamecube ? 0 : 2;

    const uint32_t entry = mem_load_dol((path + "/sys/main.dol").c_str());
    if (entry == 0) rt_die("%s/sys/main.dol: cannot load", path.c_str());

    // These three files are optional. When absent they read as empty, and the code below then
    // skips BI2, uses the default IOS version or falls back to the region letter.
    const std::vector<uint8_t> bi2 = read_whole_file(path + "/sys/bi2.bin").value_or(std::vector<uint8_t>{});
    const std::vector<uint8_t> tmd = read_whole_file(path + "/tmd.bin").value_or(std::vector<uint8_t>{});
    const std::vector<uint8_t> region = read_whole_file(path + "/disc/region.bin").value_or(std::vector<uint8_t>{});
    const std::vector<uint8_t>& boot = disc_boot();
    const std::vector<uint8_t>& fst = disc_fst();

    // A table that does not fit below BI2 would be written outside main memory.
    const uint64_t fst_span = (uint64_t(fst.size()) + 31) & ~uint64_t(31);
    if (fst_span > kBi2Address - kMem1Base)
        rt_die("%s/sys/fst.bin: %zu bytes do not fit in main memory", path.c_str(), fst.size());
    // The span is rounded up to 32 so that the table starts on a 32-byte boundary. A table of
    // 0x1234 bytes spans 0x1240 and starts at 0x817FCDC0.
    const uint32_t fst_address = kBi2Address - uint32_t(fst_span);

    // Anything past kBi2MaxSize is cut off, as it would run beyond the end of main memory.
    if (!bi2.empty()) mem_write(kBi2Address, bi2.data(), std::min(bi2.size(), kBi2MaxSize));
    mem_write(fst_address, fst.data(), fst.size());
    mem_write(kLowDiscHeader, boot.data(), 32);

    put32(kLowBootMagic, kBootMagic);
    put32(kLowBootVersion, 1);
    put32(kLowMemorySize, kMem1Size);
    put32(kLowConsoleType, g_gamecube ? kConsoleGameCube : kConsoleWii);
    put32(kLowArenaLow, 0);
    // The arena ends where the table begins, which keeps the guest's heap from overwriting it.
    put32(kLowArenaHigh, fst_address);
    put32(kLowFstAddress, fst_address);
    put32(kLowFstMaxSize, load_be32(&boot[kHeaderFstMaxSize]) << shift);

    const bool pal = disc_is_pal(g_gamecube, boot, bi2, region);
    // The RGB60 preference matters only for a PAL disc on the Wii; a GameCube PAL disc gets plain
    // PAL whatever the setting.
    put32(kLowVideoMode, !pal ? kVideoNtsc : (!g_gamecube && eurgb60) ? kVideoEuRgb60 : kVideoPal);
    hw_vi_preset(pal);

    put32(kLowSimMemorySize, kMem1Size);
    put32(kLowBi2Address, kBi2Address);
    put32(kLowBusClock, g_bus_mhz * 1000000u);
    put32(kLowCpuClock, g_bus_mhz * 3000000u);

    // A GameCube disc stops here, so none of the Wii-only globals are written for it.
    if (g_gamecube) {
        put32(kLowAramSize, kGameCubeAramSize);
        return entry;
    }
    write_wii_globals(fst_address, ios_version(tmd), boot);
    return entry;
}
