// Copies of the memory card kept beside it, so a save overwritten by mistake
// or a damaged card can be taken back.
#pragma once

#include <string>

// How many copies are kept: PATH.1 (the newest) to PATH.3.
constexpr int kCardBackups = 3;

// Before the card is attached: when the card at `path` differs from PATH.1,
// the copies move one place older (PATH.3 is dropped) and the card becomes
// PATH.1. A card that is missing, or in use by another running copy of the
// game, is left alone. Failures are logged; the card itself is only read.
void card_backup(const std::string& path);
