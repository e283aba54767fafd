// Clef choice and key-signature estimation for score generation.
#pragma once

#include <cstdint>

// A clef: kind 0 none, 1 G clef on line 1, 2 treble, 3-6 C clefs on lines
// 1-4, 7 F clef on line 3, 8 bass, 9 and 10 tablature, 11 percussion, 12 (in
// an instrument's clef list only) treble or bass as the notes choose.
// octave: 0 none, 1 an octave below, 2 above, 3 two octaves below, 4 above.
struct Clef {
  int32_t kind;
  int32_t octave;
};

// The clef in force on a stave and the two clefs the stave may use
// (secondary of kind 0 when there is only one).
struct ClefInfo {
  Clef current;
  Clef primary;
  Clef secondary;
};

// Raw line of pitch 1 in clef b less its raw line in clef a (key 0): 0 when
// the two clefs place notes alike.
int compareClefPitch(Clef a, Clef b);
// The clef for note `note` of the track's stave, given the clef in force
// (info.current), the key and the track's transposition.
Clef calcNextClef(ClefInfo& info, int key, unsigned track, unsigned stave, int8_t transpose, unsigned note);
