// How fast typed values move through the file library, with and without a
// memory buffer: a buffered value should cost a memory copy, no system call.
#include "runtime/files.h"
#include "runtime/paths.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// Times writing and reading a run of 32-bit values through the file library, once with buffer size
// 0 and once with a 16 MiB buffer. Both benchmarks work on a file in the temporary folder whose
// name carries the process id, so that concurrent runs do not collide, and remove it when done.
// The reader first writes the file it needs.
std::u16string benchFile() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string posix = std::string(tmp != nullptr ? tmp : "/tmp") + "/files-bench-" + std::to_string(::getpid());
  char16_t colon[kPathMax];
  Filename_PosixToSemiPosix(posix.c_str(), colon, kPathMax);
  return colon;
}

constexpr int kValues = 1 << 20;  // 32-bit values per round (4 MiB)

void writeValues(benchmark::State& state) {
  const std::u16string path = benchFile();
  const unsigned bufferSize = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    FILE* f = File_Open(path.c_str(), kFileAccessWrite, false, bufferSize);
    for (int i = 0; i < kValues; ++i) File_Write32(f, static_cast<std::uint32_t>(i));
    // Closing belongs to the timed loop, so values still held in the buffer are paid for.
    File_Close(f);
  }
  // Counting values, not rounds, makes the report show values per second.
  state.SetItemsProcessed(state.iterations() * kValues);
  Uni_remove(path.c_str());
}
BENCHMARK(writeValues)->Arg(0)->Arg(kFileBuffer16MiB)->Unit(benchmark::kMillisecond);

void readValues(benchmark::State& state) {
  const std::u16string path = benchFile();
  // Written before the timed loop, and always buffered, so that only reading is measured.
  FILE* f = File_Open(path.c_str(), kFileAccessWrite, false, kFileBuffer16MiB);
  for (int i = 0; i < kValues; ++i) File_Write32(f, static_cast<std::uint32_t>(i));
  File_Close(f);
  const unsigned bufferSize = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    f = File_Open(path.c_str(), kFileAccessRead, false, bufferSize);
    std::uint32_t sum = 0;
    for (int i = 0; i < kValues; ++i) sum += File_Read32(f);
    // Keeps the compiler from dropping the reads as unused.
    benchmark::DoNotOptimize(sum);
    File_Close(f);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
  Uni_remove(path.c_str());
}
BENCHMARK(readValues)->Arg(0)->Arg(kFileBuffer16MiB)->Unit(benchmark::kMillisecond);

}  // namespace
