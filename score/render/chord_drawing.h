// Notes and chords on the page: the page walk's case for a note record
// (drawChordRecord, record_drawers.h) draws the chord's heads, accidentals,
// ledger lines and dots, hands the stem, flags and articulations to
// stems.cpp and the beams to beams.cpp, and gives the record its box in the
// drawn-object index. While the chord is the single selection it tells the
// editor where its heads are. Main thread only.
#pragma once

#include <cstdint>

// Width of an accidental of kind 1-7 (natural ... natural-flat), in screen
// y units; 0 for any other kind.
int accwidth(int kind);

// Where the selected chord's heads are, for the editor (written only while
// the chord drawn is the single selection): the chord's x - 2, the left and
// right ends of its ledger lines, and per staff step 0-31 the left x of
// the head there and the y of the step; -1 where unset.
inline constexpr int kChordSteps = 32;
extern int32_t ednotex, edledgerx1, edledgerx2;
extern int32_t ednotexs[kChordSteps];
extern int32_t ednoteys[kChordSteps];
// Sets the head positions to -1 (the walk does so at the start of a pass).
void clearChordEditorPositions();
