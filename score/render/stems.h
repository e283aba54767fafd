// The second half of drawing a chord (chord_drawing.cpp): once its heads
// are drawn, its stem, its flags or its place in the voice's beam store
// (beams.h), and its articulations, which grow the chord's vertical extent
// that becomes its box in the drawn-object index.
#pragma once

#include <cstdint>

#include "score/render/page_walk_state.h"

// What the head drawing leaves for the stem: the record's fields, the
// stave's measures and where the heads went. Document units; y measured
// downward except where said.
struct ChordMeasures {
  const uint8_t* record = nullptr;  // the note record, at least 5 bytes
  int channel = 0;
  int value = 5;            // note value code: 8 breve ... 0 hundred-twenty-eighth
  int voice = 0;            // 0 to 3
  bool stemDown = false;    // and the value has a stem
  bool beamed = false;      // beamed, and short enough to be
  bool groupStart = false;  // starts a new beam group
  bool noTime = false;      // takes no time: the voice's second beam store
  bool grace = false;
  bool tab = false;         // a tablature stave
  bool hideRhythm = false;  // tablature whose rhythm marks are not printed
  bool sameTimeContext = false;
  int lines = 5;    // L
  int g = 6;        // line gap
  double h = 3;     // half gap
  int spacing = 6;  // s
  double w = 8;     // head width
  int base = 0;     // B: y of the top line of the stave drawn on
  double cx = 0;    // centre of the head column
  double stemX = 0;
  int lowY = 0, highY = 0;  // y of the lowest and highest head
  int top = 0, bottom = 0;  // extent of the chord so far
  int colour = 7;           // colour of stems, flags and articulations
};

// Draws the stem, flags or beam-store entry and articulations of the chord
// and grows m.top and m.bottom.
void drawChordStemAndMarks(PageWalkState& state, ChordMeasures& m);
