// Benchmark of opening a 20-page score document through the open queue:
// the dense piano score (dense_piano_page.h) is saved once as a document,
// then each iteration empties the score and opens the file as a dropped or
// named file would be, from the queue to the shown first page.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/resources.h"
#include "runtime/paths.h"
#include "score/doc/bench/dense_piano_page.h"
#include "score/doc/open_queue.h"
#include "score/doc/page_management.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"

namespace {

constexpr int kPages = 20;

// The document, written once into a folder of its own.
const std::string& SavedScore() {
  static const std::string path = [] {
    Res_Load();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tw-open-score-bench";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "Dense.opt").string();
    dense_piano::buildDensePianoScore(kPages);
    char16_t colon[kPathMax] = {};
    if (Filename_PosixToSemiPosix(file.c_str(), colon, kPathMax) != 0 || !SaveManscrptFile(colon, {}, 0, 0)) {
      std::fprintf(stderr, "open score benchmark: could not save %s\n", file.c_str());
      std::exit(1);
    }
    return file;
  }();
  return path;
}

void BM_OpenTwentyPageScore(benchmark::State& state) {
  const std::string& file = SavedScore();
  char16_t colon[kPathMax] = {};
  Filename_PosixToSemiPosix(file.c_str(), colon, kPathMax);
  for (auto _ : state) {
    state.PauseTiming();
    NoManscrpt();
    state.ResumeTiming();
    g_FilesToOpen = {colon};
    g_FileExtensionsToOpen = {u""};
    g_NFilesToOpen = 1;
    OpenNextFile();
    if (NumPages != kPages) {
      state.SkipWithError("the score did not open with its 20 pages");
      break;
    }
  }
  state.counters["pages"] = NumPages;
}
BENCHMARK(BM_OpenTwentyPageScore)->Unit(benchmark::kMillisecond);

}  // namespace
