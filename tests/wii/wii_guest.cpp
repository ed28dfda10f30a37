/*
 * Builds one Wii guest for the whole test process on first use: a scratch directory, the guest
 * harness, a generated disc with its TMD and ticket, then the IOS on the disc and NAND
 * directories. run() goes through wii_guest(), so no job starts before that is complete. Jobs
 * share this guest, so what one leaves behind is there for the next. finish() deletes the scratch
 * directory but not the guest.
 */
#include "tests/wii/wii_guest.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "boot/disc.h"
#include "runtime/console.h"
#include "sample/disc/disc_builder.h"
#include "sample/toolkit/guest_wpad.h"
#include "wii/wii.h"

namespace wii_test {

namespace {

std::unique_ptr<ScratchDir> g_root;

std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + seed);
    return bytes;
}

WiiGuest* build() {
    g_root = std::make_unique<ScratchDir>();
    const ScratchDir& root = *g_root;
    g_gamecube = 0;  // as the boot sets it: before the harness starts the clock thread that reads it
    WiiGuest* g = new WiiGuest{inprocess::GuestHarness::start({}, guest::wpad::register_functions)};
    g->tmd = pattern(kTmdSize, 3);
    g->ticket = pattern(676, 7);
    // Stores the title big-endian in the ticket: for i = 4 the shift is 24, which puts 0x51, the
    // "Q", at 0x1E0.
    for (int i = 0; i < 8; ++i) g->ticket[0x1DC + i] = static_cast<uint8_t>(kTitle >> (56 - 8 * i));

    DiscSpec spec;
    spec.game_code = "QZKE";
    spec.wii = true;
    spec.tmd_bin = g->tmd;
    spec.ticket_bin = g->ticket;
    spec.dol.sections = {{0x80003100, std::vector<uint8_t>(0x100), true}};
    spec.dol.entry = 0x80003100;
    spec.files = {{"data.bin", pattern(kDiscFileBytes, 11)}};
    g->disc_dir = root.path() + "/orig";
    g->nand_dir = root.path() + "/nand";
    g->outside_dir = root.path() + "/outside";
    std::string error;
    if (!build_disc_directory(g->disc_dir, spec, &error) || !disc_open(g->disc_dir)) {
        fprintf(stderr, "cannot build the Wii disc: %s\n", error.c_str());
        std::exit(1);
    }
    ios_init(g->disc_dir, g->nand_dir);
    return g;
}

}  // namespace

WiiGuest& wii_guest() {
    static WiiGuest* const guest = build();
    return *guest;
}

void finish() { g_root.reset(); }

void run(const inprocess::GuestJob& job) { wii_guest().harness.run(job, 1); }

}  // namespace wii_test
