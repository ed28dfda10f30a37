// --help and --version.
#pragma once

#include <cstdio>

void print_help(FILE* out);
void print_version(FILE* out);
