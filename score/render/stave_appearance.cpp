// The first appearance of a channel among the staves of the shown page (see
// stave_appearance.h): read from the channels, the page table and the
// instrument buttons the page walk filled.
#include "score/render/stave_appearance.h"

#include <algorithm>

#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/render/instrument_buttons.h"
#include "score/render/renderer_state.h"


bool isstartstave(int n) {
  if (n < 0 || n >= kInstrumentButtons) return false;
  const int c = buttstave[n];
  if (c < 0 || c >= openScan.numStaves || c >= std::min(kUsedChannels, kPageTableColumns)) return false;
  if (CurrentPage >= 1 && CurrentPage <= kMaxPages && manuscriptArea[c]) {
    // The markers are one byte long: every byte before the page must be one.
    const int32_t start = std::clamp(PagePtr[CurrentPage - 1][c], 0, std::max(manuscriptPtr[c], 0));
    for (int32_t at = 0; at < start; ++at)
      if (!IsStructuralMarker(static_cast<uint8_t>(manuscriptArea[c][at]))) return false;
  }
  for (int earlier = 0; earlier < n; ++earlier)
    if (buttstave[earlier] == c) return false;
  return true;
}

bool isstartgroup(int n) {
  if (!isstartstave(n)) return false;
  for (int row = n, steps = 0; steps < n && CScoreRenderer::IsStaffJoinedToPreviousStaff(row); --row, ++steps)
    if (!isstartstave(row - 1)) return false;
  const int rows = std::min<int>(pagenstaves, kInstrumentButtons);
  for (int row = n + 1; row < rows && CScoreRenderer::IsStaffJoinedToPreviousStaff(row); ++row)
    if (!isstartstave(row)) return false;
  return true;
}
