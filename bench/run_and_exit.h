// The main of a benchmark program whose threads never end (guest threads, the
// clock thread): it leaves with _exit once the benchmarks have reported.
#pragma once

#include <unistd.h>

#include <cstdio>

#include <benchmark/benchmark.h>

namespace bench {

inline int run_benchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fflush(stdout);
    fflush(stderr);
    _exit(0);
}

}  // namespace bench
