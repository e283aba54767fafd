// Choosing the systems of a page of a generated score. createPage tries up
// to twenty ways of filling the page, each with its lines first filled as
// if they were shorter by a width reduction, which decides how many notes
// each system takes; each system is then spread over the full line by the
// largest spacing factor that keeps exactly those notes (createSystem, a
// bisection). The candidate with the fewest stretched systems, then the
// most even spacing, wins, and renderPage (page_rendering.h) lays it out.
// Every trial works on copies of the layout state; only createPage's
// rendering moves the real one.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "score/generate/layout_state.h"

// Lays out the next page (pageIndex 0, 1, ... in the score); true when the
// last note has been placed. False when no system fits the page.
bool createPage(LayoutVariables* state, unsigned (*skipped)[kSlotVoices], bool* layoutFlag, signed char* transpositions,
                unsigned pageIndex, const AbsolutePageData* oldPage);

// Tries the width reductions and writes the winning candidate's state,
// layout flag, systems (spacing factor, slack) and per page stave heights
// and top spaces; its end flag, false when no candidate was kept.
bool calculateCoefficients(LayoutVariables* state, unsigned (*skipped)[kSlotVoices], bool* layoutFlag,
                           signed char* transpositions, double lineWidth,
                           std::vector<std::pair<double, double>>* systems, int16_t* heights, int16_t* tops,
                           unsigned pageIndex);

// Fills one candidate page with systems laid out at one width reduction
// until the next would pass the bottom margin; the end flag of the last
// system kept.
bool findBestPage(LayoutVariables* state, unsigned (*skipped)[kSlotVoices], bool* layoutFlag,
                  signed char* transpositions, double lineWidth, double reduction,
                  std::vector<std::pair<double, double>>* systems, int16_t* heights, int16_t* tops);

// Fits one system: the notes that fit the line less the reduction at
// natural spacing, spread over the full line. Writes the spacing factor,
// the slack left at the line's end, and the system's stave heights and
// top spaces; true when the system placed the last note.
bool createSystem(LayoutVariables* state, unsigned (*skipped)[kSlotVoices], bool* layoutFlag,
                  signed char* transpositions, double lineWidth, double reduction, double* factor, int16_t* heights,
                  int16_t* tops, double* slack);
