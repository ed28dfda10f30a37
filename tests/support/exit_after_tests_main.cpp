// The main of the test binaries whose guest and clock threads never end:
// leave with _exit once the tests have reported, before static destructors
// could run under those threads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    fflush(stdout);
    fflush(stderr);
    _exit(status);
}
