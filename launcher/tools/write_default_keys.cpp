// Writes the default key file that the install ships beside the program.
#include <cstdio>

#include "video/frontend/key_file.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    FILE* out = fopen(argv[1], "wb");
    if (!out) return 1;
    const bool written = fputs(kDefaultKeys, out) >= 0;
    return fclose(out) == 0 && written ? 0 : 1;
}
