// The quantising cascade's steps, and its helpers shared with rest
// simplification: a bar counter that follows notes in start order, and the
// conversions between times and sixteenth-note positions of a bar
// (quantising.cpp).
#pragma once

#include <cstdint>
#include <vector>

// The steps of the cascade (newRhythmCode runs them in this order). The end
// positions hold one quantised end per note and follow the notes when they
// change places.
// Start order, tuplet marks cleared, positions and end positions, tuplet
// groups.
void TQQuantizeNotesPreamble(std::vector<std::uint32_t>& endPositions);
// One pass at one syncopation level over one stave and voice.
void TQQuantizeNotesViaSyncopation(int level, unsigned char stave, unsigned char voice,
                                   std::vector<std::uint32_t>& endPositions);
// Moves `note`, the notes beside it and those that follow it by `shift`
// units; `note` ends as the last note moved.
void TQQuantizeNotesCascade(unsigned int track, unsigned char stave, unsigned char voice, int& note, int shift,
                            unsigned int unitsPerBar, int step, std::vector<std::uint32_t>& endPositions);
// Times written back from the positions; start order.
void TQQuantizeNotesFinalize(std::vector<std::uint32_t>& endPositions);

// Time of a position counted in U units per bar from the bar that starts at
// barStart and ends at barline firstBar; a position on a later barline is the
// end of the bar before it. Positions past the last barline are measured in
// an extension of the last bar.
float convertPosToTime(unsigned position, unsigned U, float barStart, unsigned firstBar);
// Position of a time in units of a bar: U x (time - barStart) / barLength,
// rounded.
int getBarPosition(float time, unsigned U, float barStart, float barLength);

// The bar holding a time: the index of the barline that ends it and the time
// it starts. Moves forward only, and never past the last barline.
struct BarCounter {
  float barStart = 0;
  unsigned bar = 0;
  void reset(float scoreStart, unsigned firstBar);
  // Moves to the bar of `time` (with strictlyBefore, a time on a barline
  // belongs to the bar it ends); returns the bar's length.
  float advance(float time, bool strictlyBefore);
};
