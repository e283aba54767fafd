// Benchmark of the MusicXML export of the dense 20-page, 11-stave score
// (dense_export_score.h). The export runs on one core and must stay well
// under 300 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "FileExporting/bench/dense_export_score.h"
#include "FileExporting/export_lookahead.h"
#include "FileExporting/musicxml_writer.h"
#include "platform/resources.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"

namespace {

// Times SaveMusicXMLFile alone: resources, look-ahead readers, score and folder are prepared once
// before the loop, and each iteration writes to the same path.
void BM_MusicXMLExportOfTwentyPagesElevenStaves(benchmark::State& state) {
  Res_Load();
  LookAhead_InstallReaders(&ExportLookAheadReaders());
  dense_export_score::InstallScore();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tw-musicxml-bench";
  std::filesystem::create_directories(dir);
  char16_t path[kPathMax] = {};
  Filename_PosixToSemiPosix((dir / "Score.xml").c_str(), path, kPathMax);
  for (auto _ : state) {
    // A failed export marks the benchmark as an error and leaves the loop, yet the clean-up below
    // still runs.
    if (!SaveMusicXMLFile(path)) {
      state.SkipWithError("the MusicXML file was not written");
      break;
    }
  }
  // The size is read only if the file exists, because file_size throws on a missing file and a
  // failed first export may leave none.
  if (std::filesystem::exists(dir / "Score.xml"))
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(dir / "Score.xml"));
  state.counters["pages"] = NumPages;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_MusicXMLExportOfTwentyPagesElevenStaves)->Unit(benchmark::kMillisecond);

}  // namespace
