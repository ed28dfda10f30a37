// The sample game's guest parts in-process, each test binary with one guest
// harness of its own. The guest and clock threads never end: leave with _exit
// once the tests have reported, before static destructors could run under them.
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
