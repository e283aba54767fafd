// The spelling and transposition rules of pitch_spelling.h: pure functions
// over small integers. The stave rewriting that applies them to the
// channels is in stave_respelling.cpp.
#include "score/editor/core/pitch_spelling.h"

#include "score/doc/record_fields.h"
#include "score/doc/score_records.h"
#include "score/editor/core/editor_core_calls.h"

#include <cstdlib>

const int32_t g_TQMajorPerfectTable[7] = {0, 2, 4, 5, 7, 9, 11};
const int32_t g_TQMinorDiminishedTable[7] = {-1, 1, 3, 4, 6, 8, 10};
const int32_t g_TQAugmentedTable[7] = {1, 3, 5, 6, 8, 10, 12};

namespace {

constexpr int kSemitonesPerOctave = 12;
constexpr int kLinesPerOctave = 7;
// A pitch is held in 8 bits; transposed pitches wrap round it.
constexpr int kPitchRange = 256;
constexpr int kMaxKeyAccidentals = 7;
// Line of C in octave 0 is this far below 7 x octave: C4 lies on line 10.
constexpr int kLineOfOctaveZeroC = -18;
// The folding range of a written line.
constexpr int kLowestLine = 1;
constexpr int kHighestLine = 31;

// Letter indices.
constexpr int kC = 0, kD = 1, kE = 2, kF = 3, kG = 4, kA = 5, kB = 6;

// A spelled pitch class: letter, accidental value, and the octave of the
// name against the pitch's own (B#3 for C4 is -1, Cb5 for B4 is +1).
struct Spelling {
  int letter;
  int accidental;
  int octaveShift;
};

// Flat keys spell the black keys as flats except C# in one flat and F# in
// one and two flats; sharp keys as sharps except Bb in one sharp; key 0 as
// C#, Eb, F#, G#, Bb. Many flats reach Cb (from four) and Fb (from five),
// many sharps E# (from three) and B# (from four); the double sharps belong
// to exactly five, six and seven sharps.
Spelling spell(int pitchClass, int key) {
  switch (pitchClass) {
    case 0: return key >= 4 ? Spelling{kB, 1, -1} : Spelling{kC, 0, 0};
    case 1: return key <= -2 ? Spelling{kD, -1, 0} : Spelling{kC, 1, 0};
    case 2: return key == 6 ? Spelling{kC, 2, 0} : Spelling{kD, 0, 0};
    case 3: return key >= 1 ? Spelling{kD, 1, 0} : Spelling{kE, -1, 0};
    case 4: return key <= -5 ? Spelling{kF, -1, 0} : Spelling{kE, 0, 0};
    case 5: return key >= 3 ? Spelling{kE, 1, 0} : Spelling{kF, 0, 0};
    case 6: return key <= -3 ? Spelling{kG, -1, 0} : Spelling{kF, 1, 0};
    case 7: return key == 5 ? Spelling{kF, 2, 0} : Spelling{kG, 0, 0};
    case 8: return key <= -1 ? Spelling{kA, -1, 0} : Spelling{kG, 1, 0};
    case 9: return key == 7 ? Spelling{kG, 2, 0} : Spelling{kA, 0, 0};
    case 10: return key >= 2 ? Spelling{kA, 1, 0} : Spelling{kB, -1, 0};
    default: return key <= -4 ? Spelling{kC, -1, 1} : Spelling{kB, 0, 0};
  }
}

// Lines a clef kind moves a note against the treble clef (kind 2).
int clefLineOffset(int clefKind) { return clefKind >= 1 && clefKind <= 8 ? 2 * (clefKind - 2) : 0; }

int octaveMarkLines(int octaveMark) {
  switch (octaveMark) {
    case 1: return kLinesPerOctave;
    case 2: return -kLinesPerOctave;
    case 3: return 2 * kLinesPerOctave;
    case 4: return -2 * kLinesPerOctave;
    default: return 0;
  }
}

// A line of 0 or less is raised by octaves into 1..7, one of 32 or more
// lowered into 25..31, so that it fits a head's 5 bits with its letter.
int foldLine(int line) {
  if (line < kLowestLine) return ((line - kLowestLine) % kLinesPerOctave + kLinesPerOctave) % kLinesPerOctave + 1;
  if (line > kHighestLine) return kHighestLine - kLinesPerOctave + 1 + (line - (kHighestLine + 1)) % kLinesPerOctave;
  return line;
}

// The pitch classes a key alters, in the order its accidentals are added,
// and the natural pitch classes of the letters it alters.
constexpr int kSharpedClasses[kMaxKeyAccidentals] = {6, 1, 8, 3, 10, 5, 0};      // F# C# G# D# A# E# B#
constexpr int kFlattedClasses[kMaxKeyAccidentals] = {10, 3, 8, 1, 6, 11, 4};     // Bb Eb Ab Db Gb Cb Fb
constexpr int kSharpLetterClasses[kMaxKeyAccidentals] = {5, 0, 7, 2, 9, 4, 11};  // F C G D A E B
constexpr int kFlatLetterClasses[kMaxKeyAccidentals] = {11, 4, 9, 2, 7, 0, 5};   // B E A D G C F

bool firstOfKey(const int* classes, int count, int pitchClass) {
  if (count > kMaxKeyAccidentals) count = kMaxKeyAccidentals;
  for (int i = 0; i < count; ++i)
    if (classes[i] == pitchClass) return true;
  return false;
}

int wrapPitch(int pitch) { return (pitch % kPitchRange + kPitchRange) % kPitchRange; }

bool isBlack(int pitchClass) {
  return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}

// How far a head may move: at most a double sharp or flat, a letter
// either way, within the 5 bits of a head's line.
constexpr int kMostAlteration = 2;
constexpr int kLinesEachSide = 1;
constexpr int kLowestHeadLine = 1, kHighestHeadLine = 31;

// The semitones from the natural of a letter whose natural pitch class is
// `natural` to the natural of the letter next to it, downwards or upwards.
int naturalStepDown(int natural) { return natural == 0 || natural == 5 ? 1 : 2; }  // C to B, F to E
int naturalStepUp(int natural) { return natural == 4 || natural == 11 ? 1 : 2; }   // E to F, B to C

}  // namespace

int calcAcc(uint8_t pitch, int8_t key) { return spell(pitch % kSemitonesPerOctave, key).accidental; }

int calcRawLine(uint8_t pitch, int8_t key, int clefKind, int octaveMark) {
  const Spelling s = spell(pitch % kSemitonesPerOctave, key);
  const int octave = pitch / kSemitonesPerOctave - 1 + s.octaveShift;
  return kLinesPerOctave * octave + s.letter + kLineOfOctaveZeroC + clefLineOffset(clefKind) +
         octaveMarkLines(octaveMark);
}

int calcLine(uint8_t pitch, int8_t key, int clefKind, int octaveMark) {
  return foldLine(calcRawLine(pitch, key, clefKind, octaveMark));
}

bool accBelongsToKeysig(uint8_t pitch, int altered, int8_t key) {
  const int pitchClass = pitch % kSemitonesPerOctave;
  if (altered != 0) {
    if (key > 0) return firstOfKey(kSharpedClasses, key, pitchClass);
    if (key < 0) return firstOfKey(kFlattedClasses, -key, pitchClass);
    return false;
  }
  if (key > 0) return !firstOfKey(kSharpLetterClasses, key, pitchClass);
  if (key < 0) return !firstOfKey(kFlatLetterClasses, -key, pitchClass);
  return true;
}

void keepHeadsOffOneLine(SpeltHead* heads, int count) {
  for (int pass = 0; pass < count; ++pass) {
    bool moved = false;
    for (int a = 0; a < count; ++a)
      for (int b = 0; b < count; ++b) {
        if (a == b || heads[a].line != heads[b].line || heads[a].pitch >= heads[b].pitch) continue;
        // a is the lower pitch: down a letter, or b up a letter.
        const int lowNatural = (heads[a].pitch - heads[a].alteration + 12) % 12;
        const int highNatural = (heads[b].pitch - heads[b].alteration + 12) % 12;
        const int down = heads[a].alteration + naturalStepDown(lowNatural);
        const int up = heads[b].alteration - naturalStepUp(highNatural);
        const bool downFits = std::abs(down) <= kMostAlteration && heads[a].line - kLinesEachSide >= kLowestHeadLine;
        const bool upFits = std::abs(up) <= kMostAlteration && heads[b].line + kLinesEachSide <= kHighestHeadLine;
        if (downFits && (!upFits || std::abs(down) <= std::abs(up))) {
          heads[a].alteration = down;
          heads[a].line -= kLinesEachSide;
          moved = true;
        } else if (upFits) {
          heads[b].alteration = up;
          heads[b].line += kLinesEachSide;
          moved = true;
        }
      }
    if (!moved) return;
  }
}

int calcTransposedAcc(uint8_t pitch, int accidental, int semitones) {
  if (semitones % kSemitonesPerOctave == 0) return accidental;
  const int target = wrapPitch(pitch + semitones) % kSemitonesPerOctave;

  // Which way the new note is spelled: upwards sharp for 2, 4, 6, 7, 9 and
  // 11 semitones and flat for 1, 3, 5, 8 and 10; downwards the reverse.
  const int rest = semitones % kSemitonesPerOctave;  // -11..11, the sign of semitones
  const int sign = semitones > 0 ? 1 : -1;
  const bool odd = (semitones & 1) != 0;
  const bool nearShift = rest >= -6 && rest <= 6;
  const bool sharpWay = (nearShift == odd ? -sign : sign) > 0;

  enum { kBlack, kCOrF, kEOrB, kDGOrA } group;
  if (isBlack(target))
    group = kBlack;
  else if (target == 0 || target == 5)
    group = kCOrF;
  else if (target == 4 || target == 11)
    group = kEOrB;
  else
    group = kDGOrA;

  // Rows: the old accidental; columns: black, C or F, E or B, D G or A.
  static constexpr int kSharpWay[4][4] = {
      {-1, -2, -1, -2},  // -2
      {-1, 0, -1, 0},    // -1
      {1, 0, 0, 0},      // 0
      {1, 1, 2, 2},      // +1 and +2
  };
  static constexpr int kFlatWay[4][4] = {
      {-1, -2, -1, -2},  // -2 and -1
      {-1, 0, 0, 0},     // 0
      {1, 1, 0, 0},      // +1
      {1, 1, 2, 2},      // +2
  };
  if (accidental < -2 || accidental > 2) return accidental;
  if (sharpWay) {
    const int row = accidental == 2 ? 3 : accidental + 2;
    return kSharpWay[row][group];
  }
  const int row = accidental == -2 ? 0 : accidental + 1;
  return kFlatWay[row][group];
}

int calcTransposedLine(uint8_t pitch, int accidental, int semitones, int clefKind, int octaveMark) {
  const int moved = wrapPitch(pitch + semitones);
  const int target = moved % kSemitonesPerOctave;
  const int written = calcTransposedAcc(pitch, accidental, semitones);
  // Key 0 spells the black keys C#, Eb, F#, G#, Bb; a different name moves
  // the head one line.
  int line = calcRawLine(static_cast<uint8_t>(moved), 0, clefKind, octaveMark);
  if (written == 1 && (target == 0 || target == 3 || target == 5 || target == 10))
    --line;  // B#, D#, E#, A#
  else if (written == -1 && (target == 1 || target == 4 || target == 6 || target == 8 || target == 11))
    ++line;  // Db, Fb, Gb, Ab, Cb
  else if (written == 2)
    --line;
  else if (written == -2)
    ++line;
  return foldLine(line);
}

int8_t calcTransposedFromRawKeySig(int8_t key, int8_t semitones, uint8_t invert) {
  const int shift = invert ? -semitones : semitones;
  // A downward shift counts from the top of the octave, so -12 comes out as
  // 12 and changes nothing.
  const int rest = shift >= 0 ? shift % kSemitonesPerOctave : kSemitonesPerOctave - (-shift) % kSemitonesPerOctave;
  const int k = key;
  int result = k;
  switch (rest) {
    case 1: result = k < -1 ? k + 7 : k - 5; break;
    case 2: result = k > 3 ? k - 10 : k + 2; break;
    case 3: result = k < -3 ? k + 9 : k - 3; break;
    case 4: result = k > 1 ? k - 8 : k + 4; break;
    case 5: result = k < -5 ? k + 11 : k > 6 ? k - 13 : k - 1; break;
    case 6: result = k < 0 ? k + 6 : k - 6; break;
    case 7: result = k > 4 ? k - 11 : k + 1; break;
    case 8: result = k < -2 ? k + 8 : k - 4; break;
    case 9: result = k > 2 ? k - 9 : k + 3; break;
    case 10: result = k < -4 ? k + 10 : k - 2; break;
    case 11: result = k > 0 ? k - 7 : k + 5; break;
    default:  // 0 or 12: the same key
      break;
  }
  // Six and seven accidentals have an enharmonic twin: an upward count
  // takes the flats, a downward one the sharps.
  if (semitones > 0) {
    if (result == 6) result = -6;
    if (result == 7) result = -5;
  } else if (semitones < 0) {
    if (result == -6) result = 6;
    if (result == -5) result = 7;
  }
  return static_cast<int8_t>(result);
}

int calcSemitoneShiftForTransposition(bool down, int interval, int quality) {
  const int32_t* table = quality == 0   ? g_TQAugmentedTable
                         : quality == 2 ? g_TQMinorDiminishedTable
                                        : g_TQMajorPerfectTable;
  // Steps below a unison (a negative count) run on down the scale rather
  // than off the table.
  int octaves = interval / kLinesPerOctave;
  int step = interval % kLinesPerOctave;
  if (step < 0) {
    step += kLinesPerOctave;
    --octaves;
  }
  const int semitones = table[step] + kSemitonesPerOctave * octaves;
  return down ? -semitones : semitones;
}

int clefDialogRowForRecord(const char* clefRecord) {
  const int code = clefRecordCode(clefRecord);
  const int mark = clefRecordOctaveMark(clefRecord);
  switch (code) {
    case 0: return 7;
    case 1:  // treble with no mark, 15 above, 8 above, 8 below
      return mark == 0 ? 0 : mark == 4 ? 4 : mark == 2 ? 5 : mark == 1 ? 6 : 0;
    case 2: return 8;
    case 3: return 9;
    case 4: return 1;
    case 5: return mark == 1 ? 10 : 2;
    case 6: return 13;
    case 7:  // bass with no mark, 8 above, 8 below
      return mark == 0 ? 3 : mark == 2 ? 11 : mark == 1 ? 12 : 0;
    case 8: return 15;
    case 9: return 14;
    case 10: return 16;
    default: return 0;
  }
}

void CreateClefDefaultSelection(int& row) {
  int left = 0;
  const char* record = EditorCore_Calls().selectedRecord(&left);
  if (!record || left < 2 || recordKind(record) != kBlockClef) return;
  row = 0;
  row = clefDialogRowForRecord(record);
}
