// Benchmark of the MusicXML export of a 20-page, 11-stave score of dense
// piano writing: every page two systems of four bars on each stave, each
// bar eight beamed quavers in three-note chords, with a second voice of
// crotchets on every other stave, a slur over each bar and a dynamic at
// each system start. The export runs on one core and must stay well under
// 300 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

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

constexpr int kPages = 20, kStaves = 11, kSystemsPerPage = 2, kBarsPerSystem = 4;

void Append(std::vector<uint8_t>& r, std::initializer_list<uint8_t> bytes) { r.insert(r.end(), bytes); }

std::vector<uint8_t> PianoStave(int stave) {
  std::vector<uint8_t> r;
  const bool twoVoices = stave % 2 == 1;
  for (int page = 0; page < kPages; ++page) {
    for (int system = 0; system < kSystemsPerPage; ++system) {
      Append(r, {static_cast<uint8_t>(((stave % 3 == 0 ? 7 : 1) << 3) | kBlockClef), 0});
      Append(r, {static_cast<uint8_t>((2 << 4) | 8 | kBlockKeySig)});
      Append(r, {static_cast<uint8_t>((4 << 3) | kBlockTimeSig), 5});
      const std::vector<uint8_t> mf = {static_cast<uint8_t>((kMiscDynamic << 3) | kBlockMisc), 6, 0, 0, 0, 'm', 0, 'f', 0};
      r.insert(r.end(), mf.begin(), mf.end());
      for (int bar = 0; bar < kBarsPerSystem; ++bar) {
        Append(r, {(kGroupSlur << 3) | kBlockGroup, 112, 0, 0, 0});
        for (int q = 0; q < 8; ++q) {
          const uint8_t beam = q % 4 == 0 ? 0xC0 : 0x40;
          const uint8_t step = static_cast<uint8_t>(10 + (q + bar + stave) % 7);
          Append(r, {(3 << 3) | kBlockNote, 4 << 2, 0, 0, beam, step, static_cast<uint8_t>(step + 2),
                     static_cast<uint8_t>(step + 4)});
          if (twoVoices && q % 2 == 0)
            Append(r, {(1 << 3) | kBlockNote, (5 << 2) | 1, 0, 0, (1 << 3) | 0x20, static_cast<uint8_t>(step - 4)});
        }
        r.push_back(0x00);
      }
      r.push_back(kEndOfSegment);
    }
    r.push_back(kEndOfPage);
  }
  r.push_back(kEndOfScore);
  return r;
}

void BuildScore() {
  CurrentScoreVersion = 5;
  for (int c = 0; c < kChannelSlots; ++c) {
    DisposeManHandle(c);
    manuscriptPtr[c] = 0;
  }
  std::vector<uint8_t> base;
  for (int page = 0; page < kPages; ++page) {
    for (int system = 0; system < kSystemsPerPage; ++system) base.push_back(kEndOfSegment);
    base.push_back(kEndOfPage);
  }
  base.push_back(kEndOfScore);
  for (int s = 0; s <= kStaves; ++s) {
    const std::vector<uint8_t> bytes = s == 0 ? base : PianoStave(s);
    MoreManMem(s, static_cast<int>(bytes.size()) + 16);
    std::copy(bytes.begin(), bytes.end(), manuscriptArea[s]);
    manuscriptPtr[s] = static_cast<int32_t>(bytes.size());
    Uni_strncpy(StaveInstrument[s], u"Piano", kInstrumentNameUnits);
    StaveNumLines[s] = 5;
  }
  openScan.numStaves = kStaves + 1;
  setPageStats();
}

void BM_MusicXMLExportOfTwentyPagesElevenStaves(benchmark::State& state) {
  Res_Load();
  LookAhead_InstallReaders(&ExportLookAheadReaders());
  BuildScore();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tw-musicxml-bench";
  std::filesystem::create_directories(dir);
  char16_t path[kPathMax] = {};
  Filename_PosixToSemiPosix((dir / "Score.xml").c_str(), path, kPathMax);
  for (auto _ : state) {
    if (!SaveMusicXMLFile(path)) {
      state.SkipWithError("the MusicXML file was not written");
      break;
    }
  }
  if (std::filesystem::exists(dir / "Score.xml"))
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(dir / "Score.xml"));
  state.counters["pages"] = NumPages;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_MusicXMLExportOfTwentyPagesElevenStaves)->Unit(benchmark::kMillisecond);

}  // namespace
