// The layout of one system of a generated score: every voice of every stave
// slot walked forward in musical time, clefs, keys, time signatures, notes,
// rests and barlines placed one after another, broken at the last barline
// that fits the line.
#pragma once

#include "score/editor/core/page_objects.h"
#include "score/generate/layout_state.h"

// Lays out one system from `state` and leaves `state` at the first event of
// the next one; true when the end of the score was reached. objects and
// staves are null in a measuring run (render false). Outputs: slack (line
// end less the largest voice x), per slot heights and tops in pixels.
// skipped holds per slot and voice the index of the voice's first note.
bool layoutSystem(LayoutVariables* state, unsigned (*skipped)[kSlotVoices], bool* layoutFlag,
                  signed char* transpositions, QuilloraObjects* objects, stave* staves, double lineWidth, double factor,
                  short* heights, short* tops, double* slack, bool render);
