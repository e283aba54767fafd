// Benchmarks of the spectral analysis (filled in below).
#include <benchmark/benchmark.h>
