// The guest and clock threads never end: leave with _exit once the tests
// have reported.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "tests/wii/wii_guest.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    wii_test::finish();
    fflush(stdout);
    fflush(stderr);
    _exit(status);
}
