// A song fixture for the note-level tests of this folder: the song's edit
// fixture (one track of 10 ms blocks) with notes whose groups carry chosen
// harmonic amplitudes and fundamentals; the analysis's modes are at their
// start values (groups go straight to notes).
#pragma once

#include <functional>
#include <initializer_list>

#include "song/harmonic_group.h"
#include "song/note_blocks.h"
#include "song/test_song.h"
#include "spectrum/analysis_modes.h"

class NoteGroupTest : public SongEditTest {
 protected:
  void SetUp() override {
    SongEditTest::SetUp();
    TunewrightTrack& t = tunewrightTracks.track[0];
    t.hiresBinSpacing = 2.0f;
    t.nSampleBlocks = 4000;
  }

  // A note over [start, end) seconds at `frequency` whose first harmonics
  // have the given amplitudes at every block (the rest silent).
  NotesFound& toneNote(float start, float end, float frequency, std::initializer_list<double> amplitudes) {
    NotesFound& n = addNote(start, end, frequency);
    HarmonicGroup* g = n.pitch[0].harmonicGroup;
    for (int32_t b = g->startBlock; b < g->endBlock; ++b) {
      for (int h = 0; h < g->nHarmonics; ++h) setHarmonicBlockAmp(g, h, b, 0, 0);
      int h = 0;
      for (double a : amplitudes) setHarmonicBlockAmp(g, h++, b, a, 0);
    }
    return n;
  }

  // Sets the fundamental of every block of a note's group from a function
  // of the group block.
  static void setFundamental(NotesFound& n, const std::function<float(int32_t)>& f) {
    HarmonicGroup* g = n.pitch[0].harmonicGroup;
    for (int32_t b = g->startBlock; b < g->endBlock; ++b) setHarmonicBlockFreq(g, 0, b, f(b));
  }

  // Scales the amplitude of every harmonic of a note's group at a block.
  static void scaleBlock(NotesFound& n, int32_t b, double factor) {
    HarmonicGroup* g = n.pitch[0].harmonicGroup;
    for (int h = 0; h < g->nHarmonics; ++h) setHarmonicBlockAmp(g, h, b, harmonicBlockAmp(g, h, b, 0) * factor, 0);
  }
};
