// Stand-ins for the instrument training window until it is built: nothing
// makes the window, so it is never shown, and stepping through its groups,
// its pitch and its redraw do nothing.
#include "instruments/training_window.h"

#include "platform/toolbox/window.h"

WindowRef TQInstrumentTrainingWin = nullptr;

bool TQInstrumentTrainingShown() {
  return TQInstrumentTrainingWin && tb::IsValidWindowPtr(TQInstrumentTrainingWin) &&
         tb::IsWindowVisible(TQInstrumentTrainingWin);
}
void TQUpdateInstrumentTrainingPitch(int32_t) {}
void TQShowNextPreviousInstrumentHarmonicGroup(int) {}
void TQRedrawInstrumentTrainingWindow() {}
