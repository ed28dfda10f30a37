// Disc directories for the test game module, written into scratch folders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sample/disc/disc_builder.h"
#include "tests/support/run_process.h"

struct TestRun {
    uint32_t scenario = 0;
    uint32_t argument = 0;
    uint32_t length = 0;          // the word at kLength
    std::string text;             // the bytes at kText
    std::vector<uint8_t> data_file;  // files/data.bin, when not empty
    std::vector<DiscFile> files;       // more files
    std::vector<std::string> options;  // after the disc directory
    std::vector<std::string> env;
    bool wii = false;             // a Wii disc, PAL, with its ticket and TMD
};

// A disc for the test game under `root`/orig with a symbol file beside it;
// returns the disc directory.
std::string write_test_disc(const ScratchDir& root, const TestRun& run);

// Runs the executable on the test game with the symbol file, --no-video and
// --no-card (a --card option in `run.options` puts a card back).
ProcessResult run_test_game(const TestRun& run);
