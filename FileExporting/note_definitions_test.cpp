// Tests of the spelled pitches: key-note spelling, octaves below the
// reference C, note bytes, intervals and the decoders' two questions.
#include "FileExporting/note_definitions.h"

#include <gtest/gtest.h>

namespace note_definitions_test {

// Checks spelling through tables of named cases and a few hand-worked pitches, comparing letter,
// accidental and octave together so that an octave slip at B or C shows up. Records are small
// local byte arrays, written and read back to pin down the bit layout of note and key-signature
// bytes. Each test builds its own objects, so none depends on another's order or state.
struct Spelled {
  int letter, accidental, octave;
};

void ExpectSpelled(const CNoteDef& n, Spelled s, const char* name) {
  EXPECT_EQ(n.GetNoteLetter(), s.letter) << name;
  EXPECT_EQ(n.GetAccidental(), s.accidental) << name;
  EXPECT_EQ(n.GetOctave(), s.octave) << name;
}

TEST(NoteDef, ValidKeynotes) {
  struct Case {
    const char* name;
    Spelled from, to;
  } cases[] = {
      {"C plus 13 semitones", {0, 13, 1}, {0, 1, 2}},
      {"B sharp", {6, 1, 3}, {0, 0, 4}},
      {"C flat", {0, -1, 4}, {6, 0, 3}},
      {"D sharp", {1, 1, 4}, {2, -1, 4}},
      {"E sharp", {2, 1, 4}, {3, 0, 4}},
      {"G sharp", {4, 1, 4}, {5, -1, 4}},
      {"A sharp", {5, 1, 4}, {6, -1, 4}},
      {"F sharp stays", {3, 1, 4}, {3, 1, 4}},
      {"D flat stays", {1, -1, 4}, {1, -1, 4}},
      {"G double flat", {4, -2, 4}, {3, 0, 4}},
  };
  for (const Case& c : cases) {
    CNoteDef n(c.from.letter, c.from.accidental, c.from.octave, true);
    const int pitch = n.GetInSemitones();
    n.MakeValidKeynote();
    ExpectSpelled(n, c.to, c.name);
    // Respelling may change the letter and octave but must leave the sounding pitch alone.
    EXPECT_EQ(n.GetInSemitones(), pitch) << c.name;
  }
}

TEST(NoteDef, LinesBelowTheReferenceAndNoteBytes) {
  CNoteDef b;
  b.SetFromQLDocValues(-1, 1);
  EXPECT_EQ(b.GetOctave(), -1);
  EXPECT_EQ(b.GetNoteLetter(), 6);
  EXPECT_TRUE(b.IsShown());

  CNoteDef none;
  // Code 7 lies outside 1 to 5, so the note gets no accidental and shows none.
  none.SetFromQLDocValues(20, 7);
  EXPECT_EQ(none.GetAccidental(), 0);
  EXPECT_FALSE(none.IsShown());

  char record[8] = {};
  CNoteDef high(0, 1, 6, true);  // 42 lines up
  high.Write(record, 2, 0);
  EXPECT_EQ(static_cast<unsigned char>(record[5]), (2 << 5) | 31);
  CNoteDef low(0, -1, 0, true);
  low.Write(record, 5, 1);
  EXPECT_EQ(static_cast<unsigned char>(record[6]), (3 << 5) | 1);
  CNoteDef back;
  back.Read(record, 2, 0);
  // The limit loses the real line: 31 plus base 2 reads back as 33, not 42.
  EXPECT_EQ(back.GetNoteLine(), 33);
  EXPECT_EQ(back.GetAccidental(), 1);
}

TEST(NoteDef, IntervalsAndTransposition) {
  const CInterval third = CNoteDef(0, 0, 4, false).GetIntervalTo(CNoteDef(2, -1, 4, false));
  EXPECT_EQ(third.GetNoteCount(), 2);
  EXPECT_EQ(third.GetAccidental(), -1);
  EXPECT_EQ(third.GetInSemitones(), 3);

  CNoteDef d(1, 0, 4, false);
  d.Transpose(third, true);  // D up a minor third: F
  ExpectSpelled(d, {3, 0, 4}, "F");
  CNoteDef e(2, 0, 4, false);
  e.Transpose(third, true);  // E up a minor third: G
  ExpectSpelled(e, {4, 0, 4}, "G");
  CNoteDef b(6, 0, 4, false);
  // B in octave 4 is 59, and 3 semitones up is 62. Two steps cross into octave 5, where D is
  // already 62, so no accidental is needed.
  b.Transpose(third, true);  // B up a minor third: D
  ExpectSpelled(b, {1, 0, 5}, "D");
  // Asking to show accidentals has no effect when the result is a natural.
  EXPECT_FALSE(b.IsShown());
}

TEST(NoteDef, DecodersQuestions) {
  struct Case {
    int semitones, distance, alteration;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {3, 2, -1}, {12, 7, 0}, {23, 13, 0}, {28, 16, 0}};
  for (const Case& c : cases) {
    // Neither -99 is an expected answer, so an output left unwritten fails the comparison.
    int distance = -99, alteration = -99;
    ASSERT_TRUE(NoteDef_SpellPitch(c.semitones, &distance, &alteration)) << c.semitones;
    EXPECT_EQ(distance, c.distance) << c.semitones;
    EXPECT_EQ(alteration, c.alteration) << c.semitones;
  }
  EXPECT_EQ(NoteDef_SemitonesFromQLDocValues(7, 2), 13);  // C sharp an octave up
  // B below C of octave 0 is 11 - 12 = -1, the same value that stands for every lower pitch.
  EXPECT_EQ(NoteDef_SemitonesFromQLDocValues(-1, 1), -1);
}

TEST(KeySig, ReadCountWriteAndTranspose) {
  struct Case {
    int sharps;  // negative: flats
    const char* name;
    int letter, accidental, count;
  } cases[] = {{0, "C", 0, 0, 0},  {1, "G", 4, 0, 1},       {2, "D", 1, 0, 2},      {7, "C sharp", 0, 1, 7},
               {-1, "F", 3, 0, 1}, {-3, "E flat", 2, -1, 3}, {-7, "C flat", 0, -1, 5}};  // counted by pitch class, as B
  for (const Case& c : cases) {
    const int n = c.sharps < 0 ? -c.sharps : c.sharps;
    // The count sits from bit 4 up, 8 marks sharps, and the low bits hold the record kind, 2.
    const char record[1] = {static_cast<char>((n << 4) | (c.sharps > 0 ? 8 : 0) | 2)};
    CKeySig key;
    key.Read(record);
    EXPECT_EQ(key.Get().GetNoteLetter(), c.letter) << c.name;
    EXPECT_EQ(key.Get().GetAccidental(), c.accidental) << c.name;
    EXPECT_EQ(key.GetCount(), c.count) << c.name;
    EXPECT_EQ(key.GetIsSharp(), c.sharps > 0 || (c.sharps == 0)) << c.name;
    char written[1] = {2};
    key.Write(written);
    // C has count 0 and counts as sharp, so its byte is 0x80 + 8 + 2 = 0x8A; the unsigned casts
    // keep that from comparing as negative.
    const unsigned char expected =
        static_cast<unsigned char>((c.count << 4) | (key.GetIsSharp() ? 8 : 0) | (c.count == 0 ? 0x80 : 0) | 2);
    EXPECT_EQ(static_cast<unsigned char>(written[0]), expected) << c.name;
  }
  // D major up a minor third: F major (one flat).
  const char twoSharps[1] = {static_cast<char>((2 << 4) | 8 | 2)};
  CKeySig key;
  key.Read(twoSharps);
  key.Transpose(CInterval(2, -1));
  EXPECT_EQ(key.Get().GetNoteLetter(), 3);
  EXPECT_EQ(key.GetCount(), 1);
  EXPECT_FALSE(key.GetIsSharp());
}

}  // namespace note_definitions_test
