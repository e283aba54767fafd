// The time signature in force at the top of the shown page: the latest one
// that the staves' records before the page set, so that the renderer and
// the bar timing check start the page with it.
#include <algorithm>

#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"

int32_t Pnbeats = -1, Pbeattype = -1;

namespace {
constexpr uint8_t kSystemSegmentEnd = 0x80;
// Barline types with these bits are markers that do not end a bar.
constexpr int kNotABarTypeBits = 2 | 8;
}  // namespace

void setPTimeSig() {
  Pnbeats = Pbeattype = -1;
  if (CurrentPage <= 1 || CurrentPage > std::min<int32_t>(NumPages, kMaxPages) || openScan.numStaves < 2) return;
  // The position of the time signature taken so far: systems, then bars.
  int bestSystem = 0, bestBars = 0;
  const int staves = std::min<int>(openScan.numStaves, kPageTableColumns);
  for (int c = 1; c < staves && c < kUsedChannels; ++c) {
    const char* area = manuscriptArea[c];
    if (!area) continue;
    const int32_t end = std::clamp(PagePtr[CurrentPage - 1][c], 0, std::max(manuscriptPtr[c], 0));
    int system = 0, bars = 0;
    for (int32_t at = 0; at < end;) {
      const char* r = area + at;
      const int32_t length = getnumbytes(r);
      // A record that would run past the page start ends the walk.
      if (length <= 0 || length > end - at) break;
      const auto b0 = static_cast<uint8_t>(r[0]);
      const int kind = recordKind(r);
      if (kind == kBlockBarline) {
        if (!(barlineRecordType(r) & kNotABarTypeBits)) ++bars;
        if (b0 == kSystemSegmentEnd) {
          ++system;
          bars = 0;
        }
      } else if (kind == kBlockTimeSig && length >= 2 && !timeRecordHidden(r)) {  // a hidden one is not in force
        if ((system == bestSystem && bars >= bestBars) || system > bestSystem) {
          Pnbeats = timeRecordNumerator(r);
          Pbeattype = timeRecordDenominatorCode(r);
          if (system > bestSystem) {
            bestSystem = system;
            bestBars = bars;
          } else {
            bestBars = std::max(bestBars, bars);
          }
        }
      }
      at += length;
    }
  }
}
