// training_window.h - the instrument training window: it labels song groups
// with an instrument and style and browses the stored training groups
// (instruments/training_report.h holds the store's operations). The wave
// view steps through the stored groups with its arrow keys and refreshes
// the window after a harmonic selection while the window is open. Nothing
// in this program makes the window yet; until it is built
// TQInstrumentTrainingWin stays null and the calls below after
// TQInstrumentTrainingShown do nothing.
#pragma once

#include <cstdint>

#include "runtime/windows.h"

// The window, null while it does not exist.
extern WindowRef TQInstrumentTrainingWin;

// Whether the window exists and is shown.
bool TQInstrumentTrainingShown();
// Sets the window's pitch from the selected song groups (group -1: all of
// them).
void TQUpdateInstrumentTrainingPitch(int32_t group);
// Steps the shown stored group by step (+1 next, -1 previous).
void TQShowNextPreviousInstrumentHarmonicGroup(int step);
// Redraws the window when it is shown.
void TQRedrawInstrumentTrainingWindow();
