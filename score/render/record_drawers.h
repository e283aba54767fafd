// The drawing of each kind of record of the shown page, as the page walk
// hands them over: barlines and markers, clefs, key and time signatures,
// notes and chords, rests, group records (tuplets, slurs, ties, hairpins),
// and texts and the other miscellaneous records. Each handler draws the
// record at state.startPos[channel] of that channel (or, where the stave is
// not drawn or the pass skips symbols, only gives it its place in the
// drawn-object index), updates the walk state the record leaves behind, and
// advances state.startPos[channel] past the record.
#pragma once

#include "score/render/page_walk_state.h"

void drawBarlineRecord(PageWalkState& state, int channel);  // kind 0
void drawClefRecord(PageWalkState& state, int channel);     // kind 1
void drawKeyRecord(PageWalkState& state, int channel);      // kind 2
void drawTimeRecord(PageWalkState& state, int channel);     // kind 3
void drawChordRecord(PageWalkState& state, int channel);    // kind 4
void drawRestRecord(PageWalkState& state, int channel);     // kind 5
void drawGroupRecord(PageWalkState& state, int channel);    // kind 6
void drawMiscRecord(PageWalkState& state, int channel);     // kind 7
