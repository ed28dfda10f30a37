// The process entry.
#include "boot/kestrel.h"

int main(int argc, char** argv) {
    // A developer's start: a disc directory and the runner's options.
    if (argc >= 2 && argv[1][0] != '-') return kestrel_main(argc, argv);
    // The player's start is not built yet: show the runner's usage.
    char* usage_argv[] = {argv[0], nullptr};
    return kestrel_main(1, usage_argv);
}
