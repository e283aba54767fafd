// Stand-in for the pitch-spelling helpers (see raw_line.h): spells a pitch
// class by the key's sharps or flats and counts its stave line, and moves a
// key signature round the circle of fifths. Deleted when the score editor's
// pitch spelling is merged.
#include "score/generate/stub/raw_line.h"

namespace {

// How a pitch class is written under a key: letter 0 (C) to 6 (B) and the
// octave of the written name relative to the pitch's own (B#3 for a C, Cb5
// for a B).
struct SpeltName {
  int letter;
  int octaveShift;
};

SpeltName spellPitchClass(int pitchClass, int key) {
  switch (pitchClass) {
    case 0: return key >= 4 ? SpeltName{6, -1} : SpeltName{0, 0};   // B# or C
    case 1: return key <= -2 ? SpeltName{1, 0} : SpeltName{0, 0};   // Db or C#
    case 2: return key == 6 ? SpeltName{0, 0} : SpeltName{1, 0};    // C## or D
    case 3: return key >= 1 ? SpeltName{1, 0} : SpeltName{2, 0};    // D# or Eb
    case 4: return key <= -5 ? SpeltName{3, 0} : SpeltName{2, 0};   // Fb or E
    case 5: return key >= 3 ? SpeltName{2, 0} : SpeltName{3, 0};    // E# or F
    case 6: return key <= -3 ? SpeltName{4, 0} : SpeltName{3, 0};   // Gb or F#
    case 7: return key == 5 ? SpeltName{3, 0} : SpeltName{4, 0};    // F## or G
    case 8: return key <= -1 ? SpeltName{5, 0} : SpeltName{4, 0};   // Ab or G#
    case 9: return key == 7 ? SpeltName{4, 0} : SpeltName{5, 0};    // G## or A
    case 10: return key >= 2 ? SpeltName{5, 0} : SpeltName{6, 0};   // A# or Bb
    default: return key <= -4 ? SpeltName{0, 1} : SpeltName{6, 0};  // Cb or B
  }
}

// Lines a clef kind moves every note against the treble clef.
int clefLineOffset(int clefKind) {
  switch (clefKind) {
    case 1: return -2;
    case 3: return 2;
    case 4: return 4;
    case 5: return 6;
    case 6: return 8;
    case 7: return 10;
    case 8: return 12;
    default: return 0;
  }
}

int octaveMarkLineOffset(int octaveMark) {
  switch (octaveMark) {
    case 1: return 7;
    case 2: return -7;
    case 3: return 14;
    case 4: return -14;
    default: return 0;
  }
}

}  // namespace

int calcRawLine(uint8_t pitch, int8_t key, int clefKind, int octaveMark) {
  const SpeltName name = spellPitchClass(pitch % 12, key);
  const int octave = pitch / 12 - 1 + name.octaveShift;  // MIDI 60 is C4
  return 7 * octave + name.letter - 18 + clefLineOffset(clefKind) + octaveMarkLineOffset(octaveMark);
}

int8_t calcTransposedFromRawKeySig(int8_t key, int8_t semitones, uint8_t invert) {
  const int e = invert ? -semitones : semitones;
  const int r = e >= 0 ? e % 12 : 12 - (-e % 12);
  const int k = key;
  int n = k;
  switch (r) {
    case 1: n = k < -1 ? k + 7 : k - 5; break;
    case 2: n = k > 3 ? k - 10 : k + 2; break;
    case 3: n = k < -3 ? k + 9 : k - 3; break;
    case 4: n = k > 1 ? k - 8 : k + 4; break;
    case 5: n = k < -5 ? k + 11 : (k > 6 ? k - 13 : k - 1); break;
    case 6: n = k < 0 ? k + 6 : k - 6; break;
    case 7: n = k > 4 ? k - 11 : k + 1; break;
    case 8: n = k < -2 ? k + 8 : k - 4; break;
    case 9: n = k > 2 ? k - 9 : k + 3; break;
    case 10: n = k < -4 ? k + 10 : k - 2; break;
    case 11: n = k > 0 ? k - 7 : k + 5; break;
    default: break;  // 0 or 12: the same key
  }
  if (semitones > 0) {
    if (n == 6)
      n = -6;
    else if (n == 7)
      n = -5;
  } else if (semitones < 0) {
    if (n == -6)
      n = 6;
    else if (n == -5)
      n = 7;
  }
  return static_cast<int8_t>(n);
}
