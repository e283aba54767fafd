// The rhythm-error list's state (see rhythm_errors.h).
#include "score/editor/rhythm_errors.h"

#include "runtime/windows.h"
#include "score/editor/object_visibility.h"
#include "score/editor/selection.h"

BadTimingPos g_BadBarList[kMaxBadBars];
int32_t g_NBadBars = 0;
int32_t g_NBadBarsDrawn = 0;
int32_t g_CurrentBadBar = -1;

void ResetBadBars() {
  g_NBadBarsDrawn = 0;
  g_NBadBars = 0;
  g_CurrentBadBar = -1;
}

bool currentBadBar(int stave, int offset) {
  if (g_CurrentBadBar < 0 || g_CurrentBadBar >= g_NBadBarsDrawn || g_CurrentBadBar >= kMaxBadBars) return false;
  const BadTimingPos& e = g_BadBarList[g_CurrentBadBar];
  return e.stave == stave && e.offset == offset;
}

void pickBadBar(int entry) {
  if (entry < 0 || entry >= g_NBadBarsDrawn || entry >= kMaxBadBars) {
    g_CurrentBadBar = -1;
  } else {
    g_CurrentBadBar = entry;
    const BadTimingPos& e = g_BadBarList[entry];
    const int barline = getrectn(e.stave, e.offset);
    if (barline >= 0) ensureObjectVisible(barline, false, nullptr);
  }
  Window_ForceWholeRedraw(outputWin);
}
