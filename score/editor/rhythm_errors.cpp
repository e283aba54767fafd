// The rhythm-error list's state (see rhythm_errors.h).
#include "score/editor/rhythm_errors.h"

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
