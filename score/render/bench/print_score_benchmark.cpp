// Benchmark of printing a score of twenty pages to a PDF file: twenty
// copies of the hand-built dense piano page (dense_piano_page.h), each
// page drawn by the page walk onto the pages of a print session whose
// dialog is answered with every page and the file dense_piano_score.pdf
// beside the benchmark program. The set-up checks that the walk indexed
// every record of the last page printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/printing.h"
#include "runtime/graphics/colours.h"
#include "score/doc/bench/dense_piano_page.h"
#include "score/render/drawn_objects.h"
#include "score/render/music_font.h"
#include "score/render/page_walk.h"
#include "score/render/printing.h"
#include "score/render/renderer_state.h"

namespace {

using R = CScoreRenderer;
constexpr int kPages = 20;
constexpr double kScreenZoom = 1.33;
constexpr int kMarkersAfterPage = 3;  // page-end markers the walk indexes after the page's records

// Prints every page of the score into the file at path.
void printScore(const std::string& path) {
  tb::PrintAnswer answer;
  answer.first = 1;
  answer.last = kPages;
  answer.path = path;
  tb::PrintQueueAnswer(answer);
  CPrintSession session(NumPages);
  if (!session.IsAccepted()) {
    std::fprintf(stderr, "print benchmark: the print dialog was not accepted\n");
    std::exit(1);
  }
  CPrintManager::PrintDoc(session);
}

void BM_PrintTwentyPages(benchmark::State& state) {
  PaletteColour[0] = MyColours[0] = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  PaletteColour[kScoreInk] = RGBColor{0, 0, 0};
  CMusicFont::InitSymbols();
  R::m_OutimageHeight1To1 = kNoOutimageStrip;
  R::SetAbsoluteZoomFactor(kScreenZoom, false);
  const dense_piano::BuiltScore score = dense_piano::buildDensePianoScore(kPages);
  CPrintManager::SetPageDrawer(RedrawOutput);
  const std::string pdf =
      (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "dense_piano_score.pdf").string();

  tb::PrintClearAnswers();
  printScore(pdf);
  if (ndrawndata < score.recordsPerPage || ndrawndata > score.recordsPerPage + kMarkersAfterPage) {
    std::fprintf(stderr, "print benchmark: the last page indexed %d records, a page has %d\n", ndrawndata,
                 score.recordsPerPage);
    std::exit(1);
  }
  for (auto _ : state) printScore(pdf);
  std::error_code ec;
  state.counters["pages"] = kPages;
  state.counters["pdf_kib"] = static_cast<double>(std::filesystem::file_size(pdf, ec)) / 1024;
  CPrintManager::SetPageDrawer(nullptr);
  CMusicFont::DeleteSymbols();
}
BENCHMARK(BM_PrintTwentyPages)->Unit(benchmark::kMillisecond);

}  // namespace
