// The score the export benchmarks write: 20 pages, 11 staves, each page two
// systems of four bars on each stave, each bar eight beamed quavers in
// three-note chords, a second voice of crotchets on every other stave, a
// slur over each bar and a dynamic at each system start. InstallScore puts
// it in memory as the score.
#pragma once

#include <vector>

#include "runtime/text.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"

namespace dense_export_score {

inline constexpr int kPages = 20, kStaves = 11, kSystemsPerPage = 2, kBarsPerSystem = 4;

// One bar of stave: a slur, eight beamed three-note quaver chords (and the
// crotchets of voice 2 on odd staves), the barline.
inline void AppendBar(std::vector<uint8_t>& out, int stave, int bar) {
  const uint8_t slur[] = {(kGroupSlur << 3) | kBlockGroup, 112, 0, 0, 0};
  out.insert(out.end(), std::begin(slur), std::end(slur));
  for (int q = 0; q < 8; ++q) {
    const auto step = static_cast<uint8_t>(10 + (q + bar + stave) % 7);
    const uint8_t chord[] = {(3 << 3) | kBlockNote, 4 << 2, 0, 0, static_cast<uint8_t>(q % 4 ? 0x40 : 0xC0), step,
                             static_cast<uint8_t>(step + 2), static_cast<uint8_t>(step + 4)};
    out.insert(out.end(), std::begin(chord), std::end(chord));
    if (stave % 2 == 1 && q % 2 == 0) {
      const uint8_t lower[] = {(1 << 3) | kBlockNote, (5 << 2) | 1, 0, 0, (1 << 3) | 0x20, static_cast<uint8_t>(step - 4)};
      out.insert(out.end(), std::begin(lower), std::end(lower));
    }
  }
  out.push_back(0x00);
}

inline std::vector<uint8_t> Stave(int stave) {
  std::vector<uint8_t> out;
  const uint8_t start[] = {static_cast<uint8_t>(((stave % 3 == 0 ? 7 : 1) << 3) | kBlockClef), 0,
                           (2 << 4) | 8 | kBlockKeySig, (4 << 3) | kBlockTimeSig, 5,
                           (kMiscDynamic << 3) | kBlockMisc, 6, 0, 0, 0, 'm', 0, 'f', 0};
  for (int page = 0; page < kPages; ++page) {
    for (int system = 0; system < kSystemsPerPage; ++system) {
      out.insert(out.end(), std::begin(start), std::end(start));
      for (int bar = 0; bar < kBarsPerSystem; ++bar) AppendBar(out, stave, bar);
      out.push_back(kEndOfSegment);
    }
    out.push_back(kEndOfPage);
  }
  out.push_back(kEndOfScore);
  return out;
}

inline std::vector<uint8_t> BaseStave() {
  std::vector<uint8_t> out;
  for (int page = 0; page < kPages; ++page) {
    out.insert(out.end(), kSystemsPerPage, kEndOfSegment);
    out.push_back(kEndOfPage);
  }
  out.push_back(kEndOfScore);
  return out;
}

inline void InstallScore() {
  CurrentScoreVersion = 5;
  for (int c = 0; c < kChannelSlots; ++c) {
    DisposeManHandle(c);
    manuscriptPtr[c] = 0;
  }
  for (int s = 0; s <= kStaves; ++s) {
    const std::vector<uint8_t> bytes = s ? Stave(s) : BaseStave();
    MoreManMem(s, static_cast<int>(bytes.size()) + 16);
    std::copy(bytes.begin(), bytes.end(), manuscriptArea[s]);
    manuscriptPtr[s] = static_cast<int32_t>(bytes.size());
    Uni_strncpy(StaveInstrument[s], u"Piano", kInstrumentNameUnits);
    StaveNumLines[s] = 5;
  }
  openScan.numStaves = kStaves + 1;
  setPageStats();
}

}  // namespace dense_export_score
