// Writes the sample game's extracted disc directory: make-sample-disc DIR
#include <cstdio>
#include <string>

#include "sample/game/sample_disc.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make-sample-disc DIR\n");
        return 2;
    }
    std::string error;
    if (!build_disc_directory(argv[1], sample_disc_spec(), &error)) {
        fprintf(stderr, "make-sample-disc: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
