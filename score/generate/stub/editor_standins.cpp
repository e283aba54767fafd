// Stand-ins for the score editor's pitch spelling and the line accidental
// table (see editor_standins.h); the real helpers replace this file.
#include "score/generate/stub/editor_standins.h"

int SlightShift = 1;

namespace {

// Letters of the scale: C D E F G A B are 0..6.
struct Spelling {
  int letter;
  int alteration;
  int octaveShift;  // B sharp belongs to the octave below, C flat to the one above
};

Spelling spell(int pitchClass, int key) {
  if (key > 7) key = 7;
  if (key < -7) key = -7;
  // Black keys: the sharp spelling's letter below, or the flat spelling's above.
  static const int kSharpLetter[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
  static const int kFlatLetter[12] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
  static const bool kBlack[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
  if (kBlack[pitchClass]) {
    bool sharp;
    if (key > 0) {
      sharp = !(key == 1 && pitchClass == 10);  // B flat in the one-sharp key
    } else if (key < 0) {
      sharp = (pitchClass == 1 && key == -1) || (pitchClass == 6 && key >= -2);
    } else {
      sharp = pitchClass == 1 || pitchClass == 6 || pitchClass == 8;  // C#, F#, G#; E flat and B flat
    }
    return sharp ? Spelling{kSharpLetter[pitchClass], 1, 0} : Spelling{kFlatLetter[pitchClass], -1, 0};
  }
  // White keys respelt in keys with many accidentals.
  if (pitchClass == 11 && key <= -4) return {0, -1, 1};  // C flat
  if (pitchClass == 4 && key <= -5) return {3, -1, 0};   // F flat
  if (pitchClass == 5 && key >= 3) return {2, 1, 0};     // E sharp
  if (pitchClass == 0 && key >= 4) return {6, 1, -1};    // B sharp
  if (pitchClass == 7 && key == 5) return {3, 2, 0};     // F double sharp
  if (pitchClass == 2 && key == 6) return {0, 2, 0};     // C double sharp
  if (pitchClass == 9 && key == 7) return {4, 2, 0};     // G double sharp
  static const int kWhiteLetter[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
  return {kWhiteLetter[pitchClass], 0, 0};
}

}  // namespace

int calcAcc(uint8_t pitch, int8_t key) { return spell(pitch % 12, key).alteration; }

int calcRawLine(uint8_t pitch, int8_t key, int clefKind, int octaveMark) {
  const Spelling s = spell(pitch % 12, key);
  const int octave = pitch / 12 - 1 + s.octaveShift;
  int line = 7 * octave + s.letter - 18;
  if (clefKind == 1) line -= 2;
  if (clefKind >= 3 && clefKind <= 8) line += 2 * (clefKind - 2);
  static const int kOctaveMarkLines[5] = {0, 7, -7, 14, -14};
  if (octaveMark >= 1 && octaveMark <= 4) line += kOctaveMarkLines[octaveMark];
  return line;
}

int calcLine(uint8_t pitch, int8_t key, int clefKind, int octaveMark) {
  int line = calcRawLine(pitch, key, clefKind, octaveMark);
  while (line <= 0) line += 7;
  while (line >= 32) line -= 7;
  return line;
}

void UpdateAccidentals(short* table, int sharps, int count, int clefCode) {
  // Letter of line 0 less 4, by clef code: the treble clef's bottom line
  // (12) is an E, the bass clef's a G.
  static const int kBase[8] = {2, 0, 5, 3, 1, 6, 4, 2};
  const int base = clefCode >= 0 && clefCode <= 7 ? kBase[clefCode] : 0;
  // Order of the sharps (F C G D A E B) and of the flats (B E A D G C F).
  static const int kSharpOrder[7] = {3, 0, 4, 1, 5, 2, 6};
  static const int kFlatOrder[7] = {6, 2, 5, 1, 4, 0, 3};
  if (count < 0) count = 0;
  if (count > 7) count = 7;
  short byLetter[7] = {};
  for (int k = 0; k < count; ++k) byLetter[sharps ? kSharpOrder[k] : kFlatOrder[k]] = sharps ? 1 : -1;
  for (int line = 1; line < 32; ++line) table[line] = byLetter[(base + line + 4) % 7];
}
