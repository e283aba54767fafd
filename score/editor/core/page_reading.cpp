// Progress of a page being read and the test that flags a page read with
// too many badly timed bars (see stave_groups.h).
#include "platform/toolbox/event_loop.h"
#include "score/doc/open_queue.h"
#include "score/doc/page_reading_control.h"
#include "score/doc/page_state.h"
#include "score/editor/core/bar_table.h"
#include "score/editor/core/editor_core_calls.h"
#include "score/editor/core/stave_groups.h"

int greyblockn = 0;
int ngreyblocks = 1;

namespace {

constexpr int kExcessiveBadBarsPercent = 30;
constexpr int32_t kScanFlagInaccurate = 0x10;  // the page read has many badly timed bars

}  // namespace

void updateGreyBlocks(int percent) {
  greyblockn = percent == -1 ? greyblockn + 1 : percent * ngreyblocks / 100;
  if (g_OpeningFiles) return;
  tb::EventRef event = tb::CreateEvent(kReaderEventClass, kReaderEventProgress);
  tb::PostEventToQueue(event);
  tb::ReleaseEvent(event);
}

void updateGreyBlocks_HNP(int percent) {
  updateGreyBlocks(g_HNPSLRemovalTimePerc + (100 - g_HNPSLRemovalTimePerc) * percent / 100);
}

bool isExcessiveErrors() {
  IEditorCoreCalls& calls = EditorCore_Calls();
  if (!calls.ShowAccuracyWarning()) return false;
  int bars = 0, badBars = 0;
  bool hasTimeSig = false;
  if (!calls.reportBadTiming(false, &bars, &badBars, &hasTimeSig, readPage, nullptr)) return false;
  if ((!AdvancedCorrection && !hasTimeSig) || bars <= 0) return false;
  if (100 * badBars / bars < kExcessiveBadBarsPercent) return false;
  if (ReadingPage >= 0 && ReadingPage < nScans && ReadingPage < kMaxScans)
    ScanList[ReadingPage].flags |= kScanFlagInaccurate;
  return true;
}
