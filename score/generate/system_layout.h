// The layout of one system of a generated score: every voice of every stave
// slot walked forward in musical time, clefs, keys, time signatures, notes,
// rests and barlines placed one after another, notes that sound together
// kept at one x, and the system broken at the last barline that fits the
// line. The fitting of a system runs it without objects (measuring) with
// different spacing factors; the rendering of the chosen system runs it once
// more with the page object lists. A run leaves the state at the first event
// of the next system.
#pragma once

#include <cstdint>

#include "score/editor/core/page_objects.h"
#include "score/generate/layout_state.h"

// One voice chosen for a layout step: its track, its stave within the track
// and its voice.
struct VoiceToUpdate {
  uint32_t track;
  uint8_t stave;
  uint8_t voice;
};
// Every voice of every stave slot can be chosen at once.
inline constexpr int kMaxVoicesToUpdate = kMaxStaveSlots * kSlotVoices;

// Lays out one system from `state` and leaves `state` at the first event of
// the next one; true when the end of the score was reached. objects and
// staves (the system's stave records, by slot) are null in a measuring run
// (render false). lineWidth is the usable line width in mm and factor the
// spacing factor. skipped holds per slot and voice the index of the voice's
// first note (it recognises the first system); layoutFlag carries between
// systems that the real time signature is still to follow a pickup bar;
// transpositions holds per track the semitones added before spelling.
// Outputs: slack (line end less the largest voice x, mm), per slot heights
// (pixels from the top of the stave's band to the next band) and tops
// (pixels from the band's top to the stave's top line). listsFull, when
// given, is set when a page object list was full, so that objects were left
// out: the rendered system is then incomplete.
bool layoutSystem(LayoutVariables* state, unsigned (*skipped)[kSlotVoices], bool* layoutFlag,
                  signed char* transpositions, QuilloraObjects* objects, stave* staves, double lineWidth, double factor,
                  short* heights, short* tops, double* slack, bool render, bool* listsFull = nullptr);

// Lists the voices whose next event comes earliest in their bar (the
// smallest beat units placed); grace notes go before ordinary notes. The
// number listed; maxX and maxRightEdge (may be null) receive the largest x
// and right edge of the listed voices.
int findVoicesWithEarliestNotes(LayoutVariables* state, double (*rightEdge)[kSlotVoices], VoiceToUpdate* list,
                                double* maxX, double* maxRightEdge);
// The time signature of a pickup of `pickupUnits` beat units in a bar of
// the given denominator: a quarter in 4/4 is 1/4, a dotted quarter in 6/8
// 3/8. barUnits is not used.
void calculateAnacrusis(int barUnits, int pickupUnits, int denominator, int* numerator, int* denominatorOut);
