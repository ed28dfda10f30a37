// The register bus: routing, aliases, the 16-bit blocks, storage, the Wii
// page, the interrupt controller and the access log.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "hw/hw.h"
#include "hw/hw_clock.h"
#include "hw/hw_lock.h"
#include "runtime/console.h"
#include "runtime/ppc_interface.h"

namespace {

// The registers are process-wide and keep their values from test to test, so each test starts by
// putting the interrupt sources and the console kind into a known state.
class RegisterBus : public testing::Test {
protected:
    void SetUp() override {
        // The console kind comes first: on a Wii disc the drive registers are plain storage, and
        // the drive writes below would store their bits instead of clearing interrupts.
        g_gamecube = 1;
        // Quiet every interrupt source the other tests may have left asserted.
        for (uint32_t reg = 0xCC002030; reg <= 0xCC00203C; reg += 4) ppc_mmio_write(reg, 0, 4);
        ppc_mmio_write(0xCD006434, 0x90000000, 4);  // serial: clear both interrupts and their masks
        ppc_mmio_write(0xCD006000, 0x54, 4);        // drive: clear its interrupts, no masks
        ppc_mmio_write(0xCD006004, 0x04, 4);
        ppc_mmio_write(0xCC003004, 0, 4);
        // Last, because writes to the interrupt mask and the serial and drive registers set this
        // flag themselves.
        std::atomic_ref<uint32_t>(g_ppc_pending).store(0);
    }
};

// One bus access; the size is in bytes: 1, 2 or 4.
struct Access {
    uint32_t address;
    int size;
    uint32_t value;
};

// The cases run in order on one bus without a reset between them, so a case with no writes reads
// what earlier ones left. The second mailbox case depends on this: it must directly follow the
// read that took the mail.
struct RoutingCase {
    const char* what;
    std::vector<Access> writes;
    Access read;  // value: what it must give
};

TEST_F(RegisterBus, RoutesEachAccessToItsRegister) {
    // Two values need working out. The cause register reads 0x00010000 after a write of all ones
    // because that bit is the reset switch's state and nothing else is asserted. The drive status
    // gives 0x2B for 0xFF: the bits of 0x54, which a write of 1 clears, and bit 0x80 do not stay
    // set.
    const RoutingCase cases[] = {
        {"32-bit video write: high half first", {{0xCC002010, 4, 0x12345678}}, {0xCC002010, 2, 0x1234}},
        {"32-bit video write: low half second", {{0xCC002010, 4, 0x12345678}}, {0xCC002012, 2, 0x5678}},
        {"8-bit video write keeps the other byte", {{0xCC002014, 2, 0x1234}, {0xCC002015, 1, 0xAB}},
         {0xCC002014, 2, 0x12AB}},
        {"8-bit video read of the odd byte", {{0xCC002014, 2, 0x1234}}, {0xCC002015, 1, 0x34}},
        {"storage is big-endian", {{0xCC004000, 4, 0xA1B2C3D4}}, {0xCC004001, 1, 0xB2}},
        {"storage halves", {{0xCC004000, 4, 0xA1B2C3D4}}, {0xCC004002, 2, 0xC3D4}},
        {"the two pages are apart", {{0xCC004100, 4, 1}, {0xCD004100, 4, 2}}, {0xCC004100, 4, 1}},
        {"audio control through 0xCC006C00", {{0xCC006C00, 4, 0x55}}, {0xCD006C00, 4, 0x55}},
        {"audio control through 0xCD806C00", {{0xCD806C00, 4, 0x44}}, {0xCC006C00, 4, 0x44}},
        {"serial through 0xCC0064xx", {{0xCC006430, 4, 0xF0}}, {0xCD006430, 4, 0xF0}},
        {"console revision", {}, {0xCC00302C, 4, 0x246500B1}},
        {"interrupt mask", {{0xCC003004, 4, 0x1234}}, {0xCC003004, 4, 0x1234}},
        {"cause ignores writes", {{0xCC003000, 4, 0xFFFFFFFF}}, {0xCC003000, 4, 0x00010000}},
        {"drive status takes only its write rule", {{0xCD006000, 4, 0xFF}}, {0xCD006000, 4, 0x2B}},
        {"past the drive's ten registers reads 0", {{0xCD006028, 4, 7}}, {0xCD006028, 4, 0}},
        {"Wii page storage", {{0xCD000100, 4, 0xCAFEF00D}}, {0xCD000102, 2, 0xF00D}},
        {"Wii GPIO latch", {{0xCD0000C0, 4, 0x12345678}}, {0xCD0000C8, 4, 0x4000}},
        // A reset DSP answers its un-halt with 0x8071FEED; reading the low half takes the mail.
        {"32-bit DSP mailbox read: the high half first",
         {{0xCC00500A, 2, 0x0805}, {0xCC00500A, 2, 0x0800}},
         {0xCC005004, 4, 0x8071FEED}},
        {"the 32-bit mailbox read took the mail", {}, {0xCC005004, 4, 0}},
    };
    for (const RoutingCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Access& w : c.writes) ppc_mmio_write(w.address, w.value, w.size);
        EXPECT_EQ(ppc_mmio_read(c.read.address, c.read.size), c.read.value);
    }
}

TEST_F(RegisterBus, DriveRegistersArePlainStorageOnAWiiDisc) {
    g_gamecube = 0;
    // The same write reads back as 0x2B on a GameCube disc; here all eight bits stay.
    ppc_mmio_write(0xCD006000, 0xFF, 4);
    EXPECT_EQ(ppc_mmio_read(0xCD006000, 4), 0xFFu);
    // Leaves the register at zero for the tests that follow.
    ppc_mmio_write(0xCD006000, 0, 4);
}

TEST_F(RegisterBus, MarkedWritesRaiseAnInterruptCheck) {
    // Nearly all the values are irrelevant and written as 0: what counts is which register is
    // written. A change to a mask or a status can make an interrupt due, so those writes ask for a
    // check, while video position, audio control and storage do not.
    struct Case {
        Access write;
        bool raises;
    } cases[] = {
        {{0xCC003004, 4, 0}, true},   {{0xCC005000, 2, 0}, true},  {{0xCD006430, 4, 0}, true},
        {{0xCD006810, 4, 0}, true},   {{0xCD000100, 4, 0}, true},  {{0xCD006008, 4, 0}, true},
        {{0xCC002010, 2, 0}, false},  {{0xCD006C00, 4, 0}, false}, {{0xCC004000, 4, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.write.address);
        // The flag stays set once raised, so without this a raising case would make the next quiet
        // case fail.
        std::atomic_ref<uint32_t>(g_ppc_pending).store(0);
        ppc_mmio_write(c.write.address, c.write.value, c.write.size);
        EXPECT_EQ(std::atomic_ref<uint32_t>(g_ppc_pending).load() != 0, c.raises);
    }
}

TEST_F(RegisterBus, ExternalInterruptNeedsAnUnmaskedSource) {
    // Every source is unmasked, and the reset switch's bit 0x10000 is set in the cause, yet
    // nothing may be pending.
    ppc_mmio_write(0xCC003004, 0xFFFFFFFF, 4);
    EXPECT_FALSE(hw_external_pending()) << "the reset switch alone never interrupts";
    ppc_mmio_write(0xCC002030, 0x1000, 2);  // display interrupt 0 enabled
    // The retrace asserts the display interrupt enabled just above, which adds 0x100 to the cause:
    // 0x10000 + 0x100 = 0x10100.
    hw_vi_retrace();
    EXPECT_EQ(ppc_mmio_read(0xCC003000, 4), 0x00010100u);
    EXPECT_TRUE(hw_external_pending());
    // Only the reset switch stays unmasked. Cause and mask still share 0x10000, so this also shows
    // that the bit is left out of the decision.
    ppc_mmio_write(0xCC003004, 0x10000, 4);
    EXPECT_FALSE(hw_external_pending()) << "masked";
}

TEST_F(RegisterBus, NarrowWriteToTheWiiPageIsAFatalStop) {
    // EXPECT_EXIT runs the write in a child process, so the stop does not end the test run.
    EXPECT_EXIT(ppc_mmio_write(0xCD000030, 1, 2), testing::ExitedWithCode(1),
                "pellam: 16-bit write to Hollywood register CD000030");
    // The mirror at 0xCD80xxxx is folded onto 0xCD00xxxx before the check, hence the different
    // address in the message.
    EXPECT_EXIT(ppc_mmio_write(0xCD800034, 1, 1), testing::ExitedWithCode(1),
                "pellam: 8-bit write to Hollywood register CD000034");
}

TEST_F(RegisterBus, AccessLogNamesEachKindOfAccessOnce) {
    hw_set_mmio_log(true);
    testing::internal::CaptureStderr();
    // Five accesses give three lines: an access is known by its address, direction and width, and
    // a repeat is silent. The 8-bit read adds nothing because the 16-bit read came before it.
    ppc_mmio_read(0xCC00306C, 4);
    ppc_mmio_read(0xCC00306C, 4);
    ppc_mmio_read(0xCC00306C, 2);
    ppc_mmio_read(0xCC00306C, 1);  // shares the 16-bit key
    ppc_mmio_write(0xCC00306C, 0xBEEF, 2);
    const std::string log = testing::internal::GetCapturedStderr();
    hw_set_mmio_log(false);
    EXPECT_EQ(log,
              "mmio R32 CC00306C = 00000000   \n"
              "mmio R16 CC00306C = 00000000   \n"
              "mmio W16 CC00306C = 0000BEEF   \n");
}

TEST_F(RegisterBus, RunLockedHoldsTheHardwareLock) {
    bool held = false;
    hw_run_locked([&] {
        // The attempt has to come from another thread: on the owning thread, try_lock is undefined
        // for a plain mutex and succeeds for a recursive one.
        std::thread other([&] { held = !g_hw.try_lock(); });
        // Joined inside the callback, while the lock is still held, which also makes the write to
        // held visible to the check below.
        other.join();
    });
    EXPECT_TRUE(held);
    // An empty function is called like any other, and its exception reaches the caller.
    EXPECT_THROW(hw_run_locked(nullptr), std::bad_function_call);
}

}  // namespace
