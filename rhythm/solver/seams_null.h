// seams_null.h - NullRhythmTrack: the track of a program without the song
// and the rhythm stage: no notes, no barlines, no staves; the last bar to
// update stays where it is and no fixed bar is re-solved (-1); for test
// programs. seams_null.cpp installs one in every test program that links
// the rhythm solver; a test installs its own track explicitly and puts this
// one back with RhythmTrack_Install(nullptr).
#pragma once

#include "rhythm/solver/seams.h"

class NullRhythmTrack : public IRhythmTrack {
 public:
  unsigned NumNotes() const override { return 0; }
  bool Note(unsigned, RhythmTrackNote&) override { return false; }
  bool NotePresent(unsigned) const override { return false; }
  unsigned NumBarlines() const override { return 0; }
  float Barline(unsigned) const override { return 0; }
  float ScoreStart() const override { return 0; }
  unsigned NumStaves() const override { return 0; }
  void CalculateLastBarForUpdation(unsigned&) override {}
  int RecalculateFixedBar(unsigned) override { return -1; }
};

// Installs the track that RhythmTrack_Install(nullptr) puts back.
void RhythmTrack_InstallEmpty(IRhythmTrack* track);
