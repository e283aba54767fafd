// Benchmark of the NIFF export of the dense 20-page, 11-stave score
// (dense_export_score.h). The export runs on one core and must stay well
// under 300 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "FileExporting/bench/dense_export_score.h"
#include "FileExporting/export_lookahead.h"
#include "FileExporting/score_export.h"
#include "platform/resources.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"

namespace {

using dense_export_score::InstallScore;

// Only SaveNIFFFile is timed: the look-ahead readers and the score are installed once beforehand,
// and the iterations share one output path.
void BM_NIFFExportOfTwentyPagesElevenStaves(benchmark::State& state) {
  Res_Load();
  LookAhead_InstallReaders(&ExportLookAheadReaders());
  InstallScore();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tw-niff-bench";
  std::filesystem::create_directories(dir);
  char16_t path[kPathMax] = {};
  Filename_PosixToSemiPosix((dir / "Score.nif").c_str(), path, kPathMax);
  for (auto _ : state) {
    // The break after a failure ends the measuring but not the function, so the temporary folder
    // is still removed.
    if (!SaveNIFFFile(path)) {
      state.SkipWithError("the NIFF file was not written");
      break;
    }
  }
  // After a failed export there may be no file, and this overload of file_size would throw; the
  // test leaves the byte counter out instead.
  if (std::filesystem::exists(dir / "Score.nif"))
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(dir / "Score.nif"));
  state.counters["pages"] = NumPages;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_NIFFExportOfTwentyPagesElevenStaves)->Unit(benchmark::kMillisecond);

}  // namespace
