// Tests of the spelling and transposition rules: every pitch class under
// every key signature, lines under each clef and octave mark and their
// folding into a head's range, agreement with the key, transposed
// accidentals and lines, transposed key signatures, interval sizes and the
// clef dialog's rows.
#include "score/editor/core/pitch_spelling.h"
#include "score/editor/core/editor_core_calls_null.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// The spelled name of each pitch class of the octave from middle C, by key
// signature from seven flats to seven sharps.
const char* const kSpellingByKey[15] = {
    "C4 Db4 D4 Eb4 Fb4 F4 Gb4 G4 Ab4 A4 Bb4 Cb5",    // -7
    "C4 Db4 D4 Eb4 Fb4 F4 Gb4 G4 Ab4 A4 Bb4 Cb5",    // -6
    "C4 Db4 D4 Eb4 Fb4 F4 Gb4 G4 Ab4 A4 Bb4 Cb5",    // -5
    "C4 Db4 D4 Eb4 E4 F4 Gb4 G4 Ab4 A4 Bb4 Cb5",     // -4
    "C4 Db4 D4 Eb4 E4 F4 Gb4 G4 Ab4 A4 Bb4 B4",      // -3
    "C4 Db4 D4 Eb4 E4 F4 F#4 G4 Ab4 A4 Bb4 B4",      // -2
    "C4 C#4 D4 Eb4 E4 F4 F#4 G4 Ab4 A4 Bb4 B4",      // -1
    "C4 C#4 D4 Eb4 E4 F4 F#4 G4 G#4 A4 Bb4 B4",      // 0
    "C4 C#4 D4 D#4 E4 F4 F#4 G4 G#4 A4 Bb4 B4",      // 1
    "C4 C#4 D4 D#4 E4 F4 F#4 G4 G#4 A4 A#4 B4",      // 2
    "C4 C#4 D4 D#4 E4 E#4 F#4 G4 G#4 A4 A#4 B4",     // 3
    "B#3 C#4 D4 D#4 E4 E#4 F#4 G4 G#4 A4 A#4 B4",    // 4
    "B#3 C#4 D4 D#4 E4 E#4 F#4 F##4 G#4 A4 A#4 B4",  // 5
    "B#3 C#4 C##4 D#4 E4 E#4 F#4 G4 G#4 A4 A#4 B4",  // 6
    "B#3 C#4 D4 D#4 E4 E#4 F#4 G4 G#4 G##4 A#4 B4",  // 7
};

struct SpelledName {
  int line;        // treble-clef line of the name
  int accidental;  // its accidental value
};

// A name is a letter, its accidental signs and a one-digit octave, in that order. The octave
// number belongs to the letter and not to the sound, so B#3 is the B below middle C raised to
// pitch 60.
SpelledName parseSpelledName(const std::string& name) {
  static const std::string kLetters = "CDEFGAB";
  const int letter = static_cast<int>(kLetters.find(name[0]));
  int accidental = 0;
  size_t i = 1;
  // The loop stops on the octave digit, which the next statement reads from the same index.
  // Repeated signs add up, so F##4 gives 2.
  for (; name[i] == '#' || name[i] == 'b'; ++i) accidental += name[i] == '#' ? 1 : -1;
  const int octave = name[i] - '0';
  return {7 * octave + letter - 18, accidental};
}

TEST(PitchSpelling, EveryPitchClassUnderEveryKeyIsSpelledAsTheTableGives) {
  for (int key = -7; key <= 7; ++key) {
    // Row 0 of the table is seven flats, so adding 7 turns the key into a row index. The stream
    // then hands out one name per pass of the pitch loop, which is why a row must list its names
    // in rising pitch order.
    std::istringstream names(kSpellingByKey[key + 7]);
    for (int pitch = 60; pitch < 72; ++pitch) {
      std::string name;
      names >> name;
      const SpelledName expected = parseSpelledName(name);
      const auto k = static_cast<int8_t>(key);
      const auto p = static_cast<uint8_t>(pitch);
      EXPECT_EQ(calcAcc(p, k), expected.accidental) << "pitch " << pitch << " key " << key << " " << name;
      // Clef kind 2 is the treble clef, clef code 1 plus one. The unfolded line is checked so that
      // a wrong octave cannot hide behind the folding.
      EXPECT_EQ(calcRawLine(p, k, 2, 0), expected.line) << "pitch " << pitch << " key " << key << " " << name;
      // The spelling repeats in every octave.
      EXPECT_EQ(calcRawLine(static_cast<uint8_t>(pitch + 24), k, 2, 0), expected.line + 14) << pitch << " " << key;
      // Three octaves down, pitches 24 to 35, only the accidental is compared; the line two
      // octaves up is covered by the check before.
      EXPECT_EQ(calcAcc(static_cast<uint8_t>(pitch - 36), k), expected.accidental) << pitch << " " << key;
    }
  }
}

TEST(PitchSpelling, LinesFollowTheClefAndTheOctaveMark) {
  struct Case {
    const char* what;
    int pitch, key, clefKind, octaveMark;
    int line, accidental;
  };
  const Case cases[] = {
      {"middle C, no key, treble", 60, 0, 2, 0, 10, 0},
      {"middle C under four sharps is B sharp", 60, 4, 2, 0, 9, 1},
      {"71 under four flats is C flat", 71, -4, 2, 0, 17, -1},
      {"G4 under five sharps is F double sharp", 67, 5, 2, 0, 13, 2},
      {"G4 under six sharps stays G", 67, 6, 2, 0, 14, 0},
      {"G4 under seven sharps stays G", 67, 7, 2, 0, 14, 0},
      {"D4 under six sharps is C double sharp", 62, 6, 2, 0, 10, 2},
      {"D4 under five sharps stays D", 62, 5, 2, 0, 11, 0},
      {"G2 in the bass clef on the bottom line", 43, 0, 8, 0, 12, 0},
      {"G2 in the bass clef with the octave-below mark", 43, 0, 8, 1, 19, 0},
      {"E4 under the G clef on the first line", 64, 0, 1, 0, 10, 0},
      {"C4 in the soprano clef on the bottom line", 60, 0, 3, 0, 12, 0},
      {"A3 in the mezzo-soprano clef on the bottom line", 57, 0, 4, 0, 12, 0},
      {"F3 in the alto clef on the bottom line", 53, 0, 5, 0, 12, 0},
      {"D3 in the tenor clef on the bottom line", 50, 0, 6, 0, 12, 0},
      {"B2 in the baritone clef on the bottom line", 47, 0, 7, 0, 12, 0},
      {"unknown clef kind places notes as treble", 64, 0, 11, 0, 12, 0},
      {"clef kind 0 places notes as treble", 64, 0, 0, 0, 12, 0},
      {"octave-above mark", 76, 0, 2, 2, 12, 0},
      {"two octaves below", 40, 0, 2, 3, 12, 0},
      {"two octaves above", 88, 0, 2, 4, 12, 0},
      {"unknown octave mark adds nothing", 64, 0, 2, 7, 12, 0},
  };
  for (const Case& c : cases) {
    const auto p = static_cast<uint8_t>(c.pitch);
    const auto k = static_cast<int8_t>(c.key);
    EXPECT_EQ(calcRawLine(p, k, c.clefKind, c.octaveMark), c.line) << c.what;
    // The expected lines run from 9 to 19, inside the range of a head, so folding has nothing to
    // do and both functions must agree.
    EXPECT_EQ(calcLine(p, k, c.clefKind, c.octaveMark), c.line) << c.what;
    EXPECT_EQ(calcAcc(p, k), c.accidental) << c.what;
  }
}

TEST(PitchSpelling, LinesOutsideTheHeadsRangeFoldByOctavesKeepingTheLetter) {
  struct Case {
    int pitch;  // treble clef, key 0
    int raw, folded;
  };
  // Folding takes off or adds 7 until the line is within 1..31. D8 needs two steps, 39 to 32 to
  // 25, because 32 is still one too high. Pitch 0 needs four steps upwards, -25 to 3. The rows
  // with 1 and 31 pin both ends of the range as inclusive.
  const Case cases[] = {
      {38, -3, 4},     // D2
      {43, 0, 7},      // G2
      {33, -6, 1},     // A1
      {45, 1, 1},      // A2: in range
      {96, 31, 31},    // C7: in range
      {98, 32, 25},    // D7
      {108, 38, 31},   // C8
      {110, 39, 25},   // D8
      {0, -25, 3},     // C-1
      {255, 124, 26},  // Eb20
  };
  for (const Case& c : cases) {
    const auto p = static_cast<uint8_t>(c.pitch);
    EXPECT_EQ(calcRawLine(p, 0, 2, 0), c.raw) << c.pitch;
    EXPECT_EQ(calcLine(p, 0, 2, 0), c.folded) << c.pitch;
    // A difference that is a multiple of 7 means the same letter in another octave. This checks
    // the rows of the table themselves as well as the rule.
    EXPECT_EQ((c.folded - c.raw) % 7, 0) << c.pitch;
  }
}

TEST(PitchSpelling, NotesAgreeWithTheKeyWhereItsAccidentalsStand) {
  struct Case {
    const char* what;
    int pitch, altered, key;
    bool belongs;
  };
  // The pitch decides by its pitch class, so B sharp is passed as 60 and F flat as 64. Of the
  // altered value only zero or non-zero matters, hence the row with a double sharp. The keys 100
  // and -100 still fit in int8_t, so the cast leaves them beyond seven as intended.
  const Case cases[] = {
      {"F# with a sign under one sharp", 66, 1, 1, true},
      {"C# with a sign under one sharp", 61, 1, 1, false},
      {"C# with a sign under two sharps", 61, 1, 2, true},
      {"B# (pitch class C) under seven sharps", 60, 1, 7, true},
      {"Bb with a sign under one flat", 70, -1, -1, true},
      {"Fb (pitch class E) under seven flats", 64, -1, -7, true},
      {"Eb with a sign under one flat", 63, -1, -1, false},
      {"any sign under no key", 66, 1, 0, false},
      {"a double sharp counts as a sign", 66, 2, 1, true},
      {"plain F under one sharp", 65, 0, 1, false},
      {"plain C under one sharp", 60, 0, 1, true},
      {"plain B under one flat", 71, 0, -1, false},
      {"plain black key under one flat", 61, 0, -1, true},
      {"plain note under no key", 65, 0, 0, true},
      {"keys beyond seven count as seven", 65, 0, 100, false},
      {"flat keys beyond seven count as seven", 64, -1, -100, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(accBelongsToKeysig(static_cast<uint8_t>(c.pitch), c.altered, static_cast<int8_t>(c.key)), c.belongs)
        << c.what;
}

// Heads of one chord on one line move apart by a letter, the lower down or
// the upper up, whichever needs the smaller sign; at the edge of a head's
// lines only the other may move; heads on lines of their own stay.
TEST(PitchSpelling, HeadsOfAChordMoveOffEachOthersLine) {
  struct Case {
    const char* what;
    SpeltHead in[2];
    SpeltHead out[2];
  };
  // In the colliding pairs, pitch minus alteration is the same for both heads, since they share a
  // letter. C moved down becomes B sharp and C sharp moved up would become D flat; both signs have
  // size 1, and the expected result lets the lower head move. D sharp cannot go down to C, which
  // would take three sharps, so there the upper head becomes E.
  const Case cases[] = {
      {"C and C sharp: C becomes B sharp", {{60, 10, 0}, {61, 10, 1}}, {{60, 9, 1}, {61, 10, 1}}},
      {"C flat under C in five flats: B natural", {{59, 10, -1}, {60, 10, 0}}, {{59, 9, 0}, {60, 10, 0}}},
      {"F and F sharp: F becomes E sharp", {{65, 13, 0}, {66, 13, 1}}, {{65, 12, 1}, {66, 13, 1}}},
      {"D sharp under D double sharp: the upper becomes E", {{63, 11, 1}, {64, 11, 2}}, {{63, 11, 1}, {64, 12, 0}}},
      {"on the lowest line the upper moves up", {{60, 1, 0}, {61, 1, 1}}, {{60, 1, 0}, {61, 2, -1}}},
      {"a third apart: unchanged", {{60, 10, 0}, {64, 12, 0}}, {{60, 10, 0}, {64, 12, 0}}},
  };
  for (const Case& c : cases) {
    // keepHeadsOffOneLine rewrites its array, so it works on a copy of the constant case.
    SpeltHead heads[2] = {c.in[0], c.in[1]};
    keepHeadsOffOneLine(heads, 2);
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(heads[k].line, c.out[k].line) << c.what << " head " << k;
      EXPECT_EQ(heads[k].alteration, c.out[k].alteration) << c.what << " head " << k;
    }
  }
}

TEST(PitchSpelling, TransposedNotesKeepTheirChromaticSpelling) {
  struct Case {
    const char* what;
    int pitch, accidental, semitones;
    int newAccidental, line;  // treble clef, no mark
  };
  const Case cases[] = {
      {"C up 1 is D flat", 60, 0, 1, -1, 11},
      {"B up 1 is C", 71, 0, 1, 0, 17},
      {"F# up 2 is G#", 66, 1, 2, 1, 14},
      {"E# up 2 is F##", 65, 1, 2, 2, 13},
      {"A# up 2 is B#", 70, 1, 2, 1, 16},
      {"C up 2 is D", 60, 0, 2, 0, 11},
      {"Bb up 2 is C", 70, -1, 2, 0, 17},
      {"Eb up 5 is Ab", 63, -1, 5, -1, 15},
      {"G up 7 is D", 67, 0, 7, 0, 18},
      {"F# down 1 is E#", 66, 1, -1, 1, 12},
      {"D down 2 is C", 62, 0, -2, 0, 10},
      {"C down 1 is B", 60, 0, -1, 0, 9},
      {"C# up 12 keeps its sharp", 61, 1, 12, 1, 17},
      {"Db down 12 keeps its flat", 61, -1, -12, -1, 4},
      {"Fb up 24 keeps its flat", 64, -1, 24, -1, 27},
      {"B# up 4 is D##", 60, 1, 4, 2, 11},
      {"E# up 6 is A##", 65, 1, 6, 2, 15},
      {"Cb down 2 is Bbb", 71, -1, -2, -2, 16},
      {"an accidental beyond double stays", 60, 3, 2, 3, 11},
  };
  for (const Case& c : cases) {
    const auto p = static_cast<uint8_t>(c.pitch);
    EXPECT_EQ(calcTransposedAcc(p, c.accidental, c.semitones), c.newAccidental) << c.what;
    EXPECT_EQ(calcTransposedLine(p, c.accidental, c.semitones, 2, 0), c.line) << c.what;
  }
  // Under the bass clef with the octave-below mark G#4 lies on line 33,
  // folded to 26.
  EXPECT_EQ(calcTransposedLine(66, 1, 2, 8, 1), 26);
}

TEST(PitchSpelling, TheShiftDecidesBetweenSharpsAndFlats) {
  // A natural moved onto a black key is spelled with a sharp upwards by 2,
  // 4, 6, 7, 9 and 11 semitones and with a flat by 1, 3, 5, 8 and 10;
  // downwards the other way round.
  const bool sharpUp[12] = {false, false, true, false, true, false, true, true, false, true, false, true};
  // Only natural notes are moved here, so the sign in the result comes from the shift alone and
  // not from an accidental the note brought along.
  const int whites[7] = {60, 62, 64, 65, 67, 69, 71};
  for (int shift = 1; shift <= 11; ++shift) {
    for (int direction : {1, -1}) {
      const int semitones = shift * direction;
      for (int white : whites) {
        // Adding 120, ten whole octaves, leaves the pitch class as it is.
        const int target = (white + semitones + 120) % 12;
        // A target on a white key has no choice between sharp and flat, so only the five black
        // pitch classes are checked.
        if (target != 1 && target != 3 && target != 6 && target != 8 && target != 10) continue;
        // D down 1 lands on pitch class 1. The entry for a shift of 1 upwards is false, so the
        // downward answer is a sharp, C sharp.
        const bool sharp = direction > 0 ? sharpUp[shift] : !sharpUp[shift];
        const int accidental = calcTransposedAcc(static_cast<uint8_t>(white), 0, semitones);
        EXPECT_EQ(accidental, sharp ? 1 : -1) << white << " by " << semitones;
        // The line and the accidental name the moved pitch.
        const int line = calcTransposedLine(static_cast<uint8_t>(white), 0, semitones, 2, 0);
        const int natural = calcRawLine(static_cast<uint8_t>(white + semitones - accidental), 0, 2, 0);
        EXPECT_EQ(line, natural) << white << " by " << semitones;
      }
    }
  }
}

// Pitch class of the white key on a treble-clef line (1..31).
int pitchClassOfLine(int line) {
  static const int kWhite[7] = {0, 2, 4, 5, 7, 9, 11};
  return kWhite[(line + 18) % 7];
}

TEST(PitchSpelling, EveryTransposedNoteNamesTheMovedPitch) {
  // Every written note (a letter with an accidental from double flat to
  // double sharp) moved by any shift within two octaves comes out as a
  // letter and accidental that sound the moved pitch.
  const int whites[7] = {60, 62, 64, 65, 67, 69, 71};
  for (int white : whites) {
    for (int accidental = -2; accidental <= 2; ++accidental) {
      // The sounding pitch includes the accidental, so C double flat goes in as 58.
      const auto pitch = static_cast<uint8_t>(white + accidental);
      for (int semitones = -24; semitones <= 24; ++semitones) {
        const int written = calcTransposedAcc(pitch, accidental, semitones);
        const int line = calcTransposedLine(pitch, accidental, semitones, 2, 0);
        EXPECT_EQ((pitchClassOfLine(line) + written + 12) % 12, (pitch + semitones + 48) % 12)
            << "pitch " << int(pitch) << " accidental " << accidental << " by " << semitones;
      }
    }
  }
}

// Pitch class of the major key with this signature.
int tonicOfKey(int key) { return ((7 * key) % 12 + 12) % 12; }

TEST(PitchSpelling, TransposedKeySignaturesNameTheMovedKey) {
  struct Case {
    const char* what;
    int key, semitones, invert, result;
  };
  // The sign of the count as given picks the enharmonic twin, even when invert turns the movement
  // round: -6 with invert moves up a tritone and still yields six sharps. A count of zero keeps
  // the key as it stands, while -12 respells six flats as six sharps.
  const Case cases[] = {
      {"C up a semitone is D flat", 0, 1, 0, -5},
      {"C up a tritone takes six flats", 0, 6, 0, -6},
      {"C down a tritone takes six sharps", 0, -6, 0, 6},
      {"C up a fifth is G", 0, 7, 0, 1},
      {"C up a major second is D", 0, 2, 0, 2},
      {"six flats by -12 become six sharps", -6, -12, 0, 6},
      {"a count of 12 keeps the key", 3, 12, 0, 3},
      {"zero keeps even six flats", -6, 0, 0, -6},
      {"invert moves the other way", 0, 2, 1, -2},
      {"invert keeps the enharmonic choice of the count given", 0, -6, 1, 6},
      {"B down a semitone is B flat", 5, -1, 0, -2},
      {"F# up a semitone is G", 6, 1, 0, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(calcTransposedFromRawKeySig(static_cast<int8_t>(c.key), static_cast<int8_t>(c.semitones),
                                          static_cast<uint8_t>(c.invert)),
              c.result)
        << c.what;

  // Every key moved by every count lands on the key a musician would name,
  // in range, with the enharmonic twin the count's direction asks for.
  for (int key = -7; key <= 7; ++key) {
    for (int semitones = -24; semitones <= 24; ++semitones) {
      const int result = calcTransposedFromRawKeySig(static_cast<int8_t>(key), static_cast<int8_t>(semitones), 0);
      // The added 48 keeps the dividend from going negative for counts down to -24.
      EXPECT_EQ(tonicOfKey(result), (tonicOfKey(key) + semitones + 48) % 12) << key << " by " << semitones;
      EXPECT_GE(result, -7) << key << " by " << semitones;
      EXPECT_LE(result, 7) << key << " by " << semitones;
      // Two signatures in range can share a tonic, such as -6 and 6 or -5 and 7. Ruling out one of
      // each pair leaves a single right answer: an upward move to pitch class 1 must give five
      // flats, a downward one seven sharps. A count of zero is left out since it keeps either
      // twin.
      if (semitones > 0) {
        EXPECT_TRUE(result != 6 && result != 7) << key << " by " << semitones;
      } else if (semitones < 0) {
        EXPECT_TRUE(result != -6 && result != -5) << key << " by " << semitones;
      }
    }
  }
}

TEST(PitchSpelling, IntervalsOfTheTransposeDialogInSemitones) {
  struct Case {
    const char* what;
    bool down;
    int interval, quality, semitones;
  };
  // Steps beyond a seventh are split into octaves and a remainder: 9 steps are an octave and a
  // third, 12 + 4 = 16. The split rounds downwards, so -1 is a seventh one octave lower, 11 - 12 =
  // -1.
  const Case cases[] = {
      {"perfect unison", false, 0, 1, 0},
      {"major second", false, 1, 1, 2},
      {"minor third", false, 2, 2, 3},
      {"augmented fourth", false, 3, 0, 6},
      {"perfect octave", false, 7, 1, 12},
      {"augmented seventh", false, 6, 0, 12},
      {"diminished unison", false, 0, 2, -1},
      {"major tenth", false, 9, 1, 16},
      {"major tenth down", true, 9, 1, -16},
      {"an unknown quality is major or perfect", false, 4, 5, 7},
      {"a step below the unison is a major seventh down an octave", false, -1, 1, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(calcSemitoneShiftForTransposition(c.down, c.interval, c.quality), c.semitones) << c.what;
}

TEST(PitchSpelling, ClefDialogRowsOfClefRecords) {
  struct Case {
    int code, mark, row;
  };
  // Some rows answer to two marks, such as alto with 0 and 3. The result 0 is ambiguous: it is the
  // row of the plain treble clef and also the answer for a pair without a row, such as treble with
  // mark 3.
  const Case cases[] = {
      {1, 0, 0},  {4, 0, 1},  {4, 3, 1},   {5, 0, 2}, {5, 2, 2},  {7, 0, 3},  {1, 4, 4},  {1, 2, 5},
      {1, 1, 6},  {0, 2, 7},  {2, 0, 8},   {3, 1, 9}, {5, 1, 10}, {7, 2, 11}, {7, 1, 12}, {6, 4, 13},
      {9, 0, 14}, {8, 0, 15}, {10, 0, 16}, {1, 3, 0}, {7, 4, 0},  {11, 0, 0}, {31, 0, 0},
  };
  for (const Case& c : cases) {
    // The clef code sits in the upper five bits of the first byte, above the low bits 001, so 31
    // is the largest that fits. The 8 in the second byte sets a bit above the mark, which the
    // lookup has to ignore.
    const char record[2] = {static_cast<char>((c.code << 3) | 1), static_cast<char>(c.mark | 8)};
    EXPECT_EQ(clefDialogRowForRecord(record), c.row) << "clef " << c.code << " mark " << c.mark;
  }
}

// The editor's answer for the selected object, as the clef dialog asks it.
class SelectedRecordCalls : public NullEditorCoreCalls {
 public:
  // The record and the number of bytes left in it are set by the test between calls. A null record
  // stands for an empty selection.
  const char* selectedRecord(int* left) override {
    *left = length;
    return record;
  }
  const char* record = nullptr;
  int length = 0;
};

TEST(PitchSpelling, TheClefDialogStartsOnTheSelectedClef) {
  SelectedRecordCalls calls;
  EditorCore_InstallCalls(&calls);
  // Each starting value differs from 0 and from the row a write would give, so a call that should
  // leave the row alone is told apart from one that sets it.
  int row = 9;
  CreateClefDefaultSelection(row);
  EXPECT_EQ(row, 9) << "nothing selected: the row stays";
  const char bass[2] = {static_cast<char>((7 << 3) | 1), 0};
  calls.record = bass;
  calls.length = 2;
  CreateClefDefaultSelection(row);
  EXPECT_EQ(row, 3);
  const char note[6] = {12, 20, 0, 0, 0, 10};
  calls.record = note;
  calls.length = 6;
  CreateClefDefaultSelection(row);
  EXPECT_EQ(row, 3) << "a selected note leaves the row";
  // Row 3 is still set from the bass clef, so the 0 expected here shows that the row is reset
  // before the lookup.
  const char odd[2] = {static_cast<char>((12 << 3) | 1), 0};
  calls.record = odd;
  calls.length = 2;
  CreateClefDefaultSelection(row);
  EXPECT_EQ(row, 0) << "a clef code the list has no row for";
  // The record is still the clef with code 12; only its length shrinks. One byte cannot hold the
  // octave mark, so even the reset to 0 must not happen.
  calls.length = 1;
  row = 5;
  CreateClefDefaultSelection(row);
  EXPECT_EQ(row, 5) << "a record cut short by the channel's end";
  // The calls object lives on this test's stack, so it has to be taken out before the scope ends.
  EditorCore_InstallCalls(nullptr);
}

}  // namespace
