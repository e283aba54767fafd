// Stub of the wave view's pointer hit test (see waveview/hit_testing.h):
// nothing is found under the pointer; the position is only recorded. The
// issue that builds the hit test deletes this file.
#include "waveview/hit_testing.h"

#include "runtime/events.h"
#include "runtime/windows.h"

int32_t g_TQOverBarline = -1;
bool g_TQOverScoreStart = false;
bool g_TQOverNotationDivider = false;
bool g_TQOverInstrument = false;
int32_t g_TQOverTrack = -1;
bool g_TQOverTrackSelectionArea = false;
int32_t g_TQOverJumpButton = 0;
bool g_TQOverEditableRegion = false;
bool g_TQOverNoteLeftEdge = false;
bool g_TQOverNoteRightEdge = false;
bool g_TQOverTwoNotesEdges = false;
int32_t g_TQOverNoiseId = -1;

void updateTimeFreqDisplay(WindowRef window, int32_t x, int32_t y) {
  if (window != waveviewWin) return;
  GMousePosX = x - static_cast<int32_t>(waveviewHScroll);
  GMousePosY = y;
}
