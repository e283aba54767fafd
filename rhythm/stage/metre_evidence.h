// The metre the notes give (metre_evidence.cpp): the tempo and the first
// downbeat of a track's bars taken from the evidence of its notes, before
// the barline search places the bars one by one. A bar is the span the
// track's time signature gives at a tempo; the evidence is how well the
// accented onsets fall on its downbeats, beats and beat divisions, and
// where the music marks its bars: harmony that changes and the lowest notes
// of the bass that start at the downbeats rather than inside the bars.
#pragma once

#include <vector>

#include "rhythm/solver/time_sig.h"

namespace MetreEvidence {

// A note of the track as the evidence sees it: its performed start and end
// (seconds), how strongly its instrument marks beats (0 leaves it out) and
// its MIDI pitch (0 when unknown: its onset counts, its harmony does not).
struct Note {
  float start = 0, end = 0;
  float importance = 0;
  int pitch = 0;
};

// The first bar: its tempo in beats of the metre a minute and its
// downbeat in seconds; tempo 0 when the notes are too few to tell.
struct Opening {
  float tempo = 0;
  float downbeat = 0;
};

// The tempo and downbeat of the bars that the notes (in order of start)
// fit best in the time signature `sig`. The downbeat lies within the first
// bar of the music: from just before the first onset to a bar after it.
Opening openingFromNotes(const std::vector<Note>& notes, const Talvest::CTimeSig& sig);

// The barlines of bars at a known tempo, each placed where the grid of the
// metre (downbeats, beats and their divisions) fits the onsets around it
// best, rather than on the one onset nearest to it: onsets that sound late
// (a slow attack, a chord's lower notes found late) then move a barline
// only as far as most onsets around it agree, and by half of that. The
// tempo is steady: the bars keep the length they open with (`steady`)
// unless the onsets of the last few bars show, beyond their scatter, that
// the tempo has moved; one barline's shift does not change it.
class BarGrid {
 public:
  BarGrid(const std::vector<Note>& notes, const Talvest::CTimeSig& sig, float steady);

  // The barline ending a bar, how far the onsets around it lie from where
  // the bar's length puts it, and the length the next bar should have.
  struct Step {
    float barline = 0;
    float shift = 0;
    float length = 0;
  };

  // The step from the bar that starts at `start` and is `length` long.
  Step barlineAfter(float start, float length) const;

 private:
  struct Onset {
    float time;
    double accent;
  };
  std::vector<Onset> onsets_;
  Talvest::CTimeSig sig_;
  float steady_;
};

}  // namespace MetreEvidence
