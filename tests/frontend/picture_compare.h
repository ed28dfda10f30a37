// Compares a picture with a reference PNG kept in the tests, with a tolerance
// (fonts antialias): a pixel differs when a channel differs by more than
// `channel`; the pictures match when at most `share` of the pixels differ.
// On a mismatch the actual picture and a difference image are written beside
// the test binary. With KESTREL_UPDATE_PICTURES set, the reference is
// rewritten instead (scripts/update-test-pictures).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Empty when the picture matches; otherwise what differed.
std::string compare_with_reference(const std::string& name, const std::vector<uint8_t>& rgba, int width, int height,
                                   int channel = 48, double share = 0.01);
