// Keyboard entry in the score window. Every key of the score window and
// the window's Edit-menu commands reach outputKey (score_window_input.h),
// which applies the key to each object of a multiple selection or once to
// the single selection through outputKey2, the key table: selecting by
// object or by bar, moving notes, adding notes to a chord by interval,
// fret numbers on tablature, stems, quick tuplets, the cutting block, undo
// and redo, scrolling, zoom, playback and performance-mode pages. Keys it
// does not know go to outputKeyed, which deletes. Main thread only.
#pragma once

#include <cstdint>

// Applies a key once to the single selection; true when it was taken.
bool outputKey2(int key);
// Deletes the single selection, or the selected notes of a chord, for
// Backspace, Delete and Cut; true when the key was taken.
bool outputKeyed(int key);

// When the last fret digit was typed (Time_Monotonic, centiseconds); two
// digits less than a second apart make one fret number.
extern int64_t digitKeyTimer;
