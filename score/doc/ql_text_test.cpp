// Tests of text records, control-code filtering, guitar-chord packing,
// tablature chords and chord-symbol text.
#include <gtest/gtest.h>

#include <string>

#include "score/doc/ql_doc_interface.h"
#include "score/doc/score_test_util.h"

namespace {

// Checks text and chord reading and writing by building small records in memory, passing them to
// the QLDocInterface calls and comparing what comes back with expected values. The record helpers
// take a version argument, while the readers follow the global CurrentScoreVersion, so a test must
// make the two agree before reading. Strings handed back through a char16_t pointer belong to the
// caller; take copies such a string and frees it with delete[], so it must be called once per
// string. The last test also works on the shared channel buffers and page table.
std::u16string take(char16_t* owned) {
  std::u16string s(owned);
  delete[] owned;
  return s;
}

class QLText : public ::testing::Test {
 protected:
  void SetUp() override { CurrentScoreVersion = 5; }
  // Tests change the global version and one fills a channel, so both are put back here. TearDown
  // runs even after a failed assertion, which keeps one test's state out of the next.
  void TearDown() override {
    CurrentScoreVersion = 5;
    emptyAllChannels();
  }
};

TEST_F(QLText, TextRecordsInVersions2And3) {
  struct Case {
    unsigned version;
    int misc;
    std::u16string text;
  } cases[] = {{2, 0, u"allegro"}, {3, 0, u"allegro"}, {5, 1, u"la"}, {2, 21, u"ff"}, {5, 23, u"\u00e9t\u00e9"}};
  for (const Case& c : cases) {
    // The version decides the width of the length field (one byte before version 3, two from it
    // on) and of each character, so the global must match the version the record is built with.
    CurrentScoreVersion = static_cast<uint8_t>(c.version);
    const Bytes r = relativeText(c.misc, encodeSignMagnitude(-7), 5, c.text, c.version);
    EXPECT_EQ(getnumbytes(rec(r)), static_cast<int>(r.size()));
    EXPECT_EQ(QLDocInterface::ReadTextRelativeLength(rec(r)), static_cast<int>(c.text.size()));
    int x, y;
    QLDocInterface::ReadTextPositionRelative(rec(r), &x, &y);
    // The stored offsets come back multiplied by five: -7 gives -35 and 5 gives 25. The minus sign
    // is held as sign and magnitude, not two's complement.
    EXPECT_EQ(x, -35);
    EXPECT_EQ(y, 25);
    char16_t* out = nullptr;
    QLDocInterface::ReadTextString(QLDocInterface::GetTextRelativeStringPtr(rec(r)),
                                   QLDocInterface::ReadTextRelativeLength(rec(r)), &out);
    // 8-bit texts are compared only where they are plain ASCII.
    if (c.version >= 3 || c.text == u"allegro" || c.text == u"ff") {
      EXPECT_EQ(take(out), c.text) << c.version;
    } else {
      delete[] out;
    }
  }
}

TEST_F(QLText, EightBitTextsAreReadInTheSystemEncoding) {
  CurrentScoreVersion = 2;
  // The first two payload bytes are the placement, so a payload of 6 leaves 4 one-byte characters.
  const Bytes r = miscRecord(0, {0, 5, 'c', 'a', 'f', 0x8E}, 2);  // Mac Roman 0x8E is e acute
  char16_t* out;
  QLDocInterface::ReadTextString(QLDocInterface::GetTextRelativeStringPtr(rec(r)),
                                 QLDocInterface::ReadTextRelativeLength(rec(r)), &out);
  EXPECT_EQ(take(out), u"caf\u00e9");
}

TEST_F(QLText, LongLyricInVersion3HasAPositiveCount) {
  const std::u16string hundred(100, u'a');
  const Bytes r = relativeText(1, 0, 0, hundred, 3);
  // The payload is 2 placement bytes plus 100 characters of 2 bytes, 202 in all. As a signed char
  // that byte would be -54, so the length has to be read unsigned to give (202 - 2) / 2 = 100.
  EXPECT_EQ(r[1], 202);
  EXPECT_EQ(r[2], 0);
  CurrentScoreVersion = 3;
  EXPECT_EQ(QLDocInterface::ReadTextRelativeLength(rec(r)), 100);
}

TEST_F(QLText, AbsoluteTexts) {
  CurrentScoreVersion = 5;
  Bytes payload{0x10, 0x02, 0x40, 0x00};
  for (char16_t c : std::u16string(u"Title")) payload.insert(payload.end(), {static_cast<uint8_t>(c), 0});
  const Bytes r = miscRecord(5, payload, 5);
  int x, y;
  QLDocInterface::ReadTextPositionAbsolute(rec(r), &x, &y);
  // Page texts hold two 16-bit little-endian coordinates, so 0x10, 0x02 reads as 0x210. Unlike a
  // note's text, the values come back unscaled.
  EXPECT_EQ(x, 0x210);
  EXPECT_EQ(y, 0x40);
  // The payload is 14 bytes: 4 of position, then 10 that make 5 characters.
  EXPECT_EQ(QLDocInterface::ReadTextAbsoluteLength(rec(r)), 5);
  char16_t* out;
  QLDocInterface::ReadTextString(QLDocInterface::GetTextAbsoluteStringPtr(rec(r)), 5, &out);
  EXPECT_EQ(take(out), u"Title");
  // A length shorter than the position gives no characters, not a negative count.
  const Bytes shortRecord = miscRecord(5, {1}, 5);
  EXPECT_EQ(QLDocInterface::ReadTextAbsoluteLength(rec(shortRecord)), 0);
}

TEST_F(QLText, ControlCodesAreFiltered) {
  // Literals are split after a hex escape because \x takes in every hex digit that follows:
  // unsplit, \x13 before "font" would become the single character 0x13F.
  struct Case {
    std::u16string in, out;
    const char* what;
  } cases[] = {
      {u"ab\x13"
       u"font\x14"
       u"cd",
       u"abcd", "a control sequence is dropped"},
      {u"ab\x15"
       u"xyz",
       u"ab", "an unclosed sequence drops the rest"},
      {u"a\x01"
       u"b\x7f"
       u"c\x9f",
       u"abc", "lone control characters dropped"},
      {u"a\u0113b", u"a\u0113b", "a code with a high byte is not a control"},
      {u"ab\0cd", u"ab", "stops at a zero"},
  };
  for (const Case& c : cases) {
    char16_t* filtered = QLDocInterface::FilterControlCodes(c.in.c_str(), static_cast<int>(c.in.size()));
    EXPECT_EQ(take(filtered), c.out) << c.what;
  }
  char out8[16];
  // Of the 7 input bytes three survive, and the result is 4, one more than the text's length,
  // which fits the closing zero that the string comparison below relies on.
  EXPECT_EQ(QLDocInterface::FilterControlCodes("ab\x13xx\x14"
                                               "c",
                                               out8, 7, true),
            4);
  EXPECT_STREQ(out8, "abc");
  // The cast selects the 8-bit overload; a bare null pointer could not choose between it and the
  // 16-bit one.
  EXPECT_EQ(QLDocInterface::FilterControlCodes(static_cast<const char*>(nullptr), 3), nullptr);
}

TEST_F(QLText, CodaAndSegnoText) {
  const Bytes coda = relativeText(9, 0, 5, u"To Coda", 5);
  short kind;
  char16_t text[16];
  QLDocInterface::ReadCodaSegno(rec(coda), &kind, text);
  EXPECT_EQ(std::u16string(text), u"To Coda");
  EXPECT_EQ(kind, 2);
  const Bytes segno = relativeText(10, 0, 5, u"D.S.", 5);
  QLDocInterface::ReadCodaSegno(rec(segno), &kind, text);
  EXPECT_EQ(kind, 1);
}

// A guitar-chord record with the given payload bytes m+2 .. m+6.
Bytes guitarChord(uint8_t flags, uint8_t s1, uint8_t s2, uint8_t r1, uint8_t r2) {
  return miscRecord(14, {0, 7, flags, s1, s2, r1, r2}, 5);
}

TEST_F(QLText, GuitarChordPackingRoundTrips) {
  // The third case sits at the upper limits: base fret 15 fills its 4 bits, and 6 is the highest
  // fret a string can hold because the 3-bit value 7 marks an unplayed string. Type 48 spans two
  // bytes, its low 3 bits being 0 and its high 3 bits 6.
  struct Case {
    int frets[6];
    bool played[6];
    int base;
    int root, bass, type;
  } cases[] = {
      {{0, 3, 2, 0, 1, 0}, {false, true, true, true, true, true}, 0, 0, 0, 0},  // x32010, C
      {{1, 3, 3, 2, 1, 1}, {true, true, true, true, true, true}, 5, 13, 13, 18},
      {{7 - 1, 0, 0, 0, 0, 6}, {true, false, false, false, false, true}, 15, 16, 4, 48},
  };
  for (const Case& c : cases) {
    // Flags 3 turn on both the diagram (bit 0) and the text (bit 1). The grid writer throws on a
    // record without the diagram bit, as the symbol-only record further down shows.
    Bytes r = guitarChord(3, 0, 0, 0, 0);
    char* block = reinterpret_cast<char*>(r.data());
    QLDocInterface::WriteGuitarGrid(block, c.frets, c.played, c.base);
    QLDocInterface::WriteGuitarChord(block, c.root, c.bass, c.type);
    int frets[6];
    bool played[6];
    int base;
    QLDocInterface::ReadGuitarGrid(block, frets, played, &base);
    EXPECT_EQ(base, c.base);
    for (int s = 0; s < 6; ++s) {
      EXPECT_EQ(played[s], c.played[s]) << s;
      // An unplayed string stores 7 in place of its fret, so the fret passed in is lost and cannot
      // be compared.
      if (c.played[s]) {
        EXPECT_EQ(frets[s], c.frets[s]) << s;
      }
    }
    unsigned root, bass, type;
    QLDocInterface::ReadGuitarChord(block, &root, &bass, &type);
    EXPECT_EQ(int(root), c.root);
    EXPECT_EQ(int(bass), c.bass);
    EXPECT_EQ(int(type), c.type);
    EXPECT_TRUE(QLDocInterface::DoesGuitarChordHaveSymbolInfo(block));
    EXPECT_TRUE(QLDocInterface::DoesGuitarChordHaveFingeringInfo(block));
  }
  // The editor's grid x32010 as its bytes: values 7, 3, 2, 0, 1, 0.
  Bytes editor = guitarChord(1, 0, 0, 0, 0);
  const int frets[6] = {0, 3, 2, 0, 1, 0};
  const bool played[6] = {false, true, true, true, true, true};
  QLDocInterface::WriteGuitarGrid(reinterpret_cast<char*>(editor.data()), frets, played, 0);
  char16_t* text;
  QLDocInterface::ReadGuitarGridAsString(rec(editor), &text);
  EXPECT_EQ(take(text), u"x32010");
  EXPECT_THROW(QLDocInterface::WriteGuitarChord(reinterpret_cast<char*>(editor.data()), 17, 0, 0), CNiffWriterError);
  Bytes symbolOnly = guitarChord(2, 0, 0, 0, 0);
  EXPECT_THROW(QLDocInterface::WriteGuitarGrid(reinterpret_cast<char*>(symbolOnly.data()), frets, played, 0),
               CNiffWriterError);
}

TEST_F(QLText, GridBaseFretAndTextForm) {
  Bytes r = guitarChord(1, 0, 0, 0, 0);
  const int frets[6] = {6, 0, 0, 0, 0, 0};
  const bool played[6] = {true, true, false, false, false, false};
  QLDocInterface::WriteGuitarGrid(reinterpret_cast<char*>(r.data()), frets, played, 5);
  int f[6];
  bool p[6];
  int base;
  QLDocInterface::ReadGuitarGrid(rec(r), f, p, &base);
  // Frets are returned relative to the base, which comes back separately. Only the text form adds
  // them together, and it leaves an open string at 0.
  EXPECT_EQ(f[0], 6);
  EXPECT_EQ(base, 5);
  char16_t* text;
  QLDocInterface::ReadGuitarGridAsString(rec(r), &text);
  EXPECT_EQ(take(text), u";0xxxx") << "6 + base 5 = fret 11, printed as the character after '9', '0' for open";

  // Deleting the grid moves the chord 8 units up and clamps.
  Bytes high = miscRecord(14, {encodeSignMagnitude(-3), encodeSignMagnitude(125), 3, 0, 0, 0, 0}, 5);
  QLDocInterface::DeleteGuitarGrid(reinterpret_cast<char*>(high.data()));
  EXPECT_FALSE(QLDocInterface::DoesGuitarChordHaveFingeringInfo(rec(high)));
  // The version 5 header takes bytes 0-2, so byte 3 is x and byte 4 is y. 125 + 8 = 133 does not
  // fit the 7-bit magnitude and stops at 127.
  EXPECT_EQ(decodeSignMagnitude(high[4]), 127);
  EXPECT_EQ(decodeSignMagnitude(high[3]), -3);
}

TEST_F(QLText, NiffChordSymbols) {
  // A flat is written as @ in this notation, and the slash and bass are left out when the bass
  // equals the root, as with 15 over 15.
  struct Case {
    unsigned root, type, bass;
    std::u16string text;
  } cases[] = {{9, 19, 4, u"G@m7@5/D#"}, {0, 0, 0, u"C"}, {15, 2, 15, u"B@m\\(maj7\\)"}, {13, 48, 10, u"Adim7/G"}};
  for (const Case& c : cases) EXPECT_EQ(QLDocInterface::ConstructNiffGuitarChordSymbol(c.root, c.type, c.bass), c.text);
  // Roots end at 16 and types at 48; one past either end throws instead of reading on.
  EXPECT_THROW(QLDocInterface::ConstructNiffGuitarChordSymbol(17, 0, 17), CNiffWriterError);
  EXPECT_THROW(QLDocInterface::ConstructNiffGuitarChordSymbol(0, 49, 0), CNiffWriterError);
}

TEST_F(QLText, ChordDetails) {
  Bytes r = guitarChord(2, 0, 0, 0, 0);
  QLDocInterface::WriteGuitarChord(reinterpret_cast<char*>(r.data()), 12, 8, 18);  // Abm7/F#
  char16_t rootLetter, bassLetter;
  int rootAlt, bassAlt;
  unsigned type;
  QLDocInterface::ReadGuitarChordDetails(rec(r), &rootLetter, &rootAlt, &bassLetter, &bassAlt, &type);
  EXPECT_EQ(rootLetter, u'A');
  EXPECT_EQ(rootAlt, -1);
  EXPECT_EQ(bassLetter, u'F');
  EXPECT_EQ(bassAlt, 1);
  EXPECT_EQ(type, 18u);
  // The same record has two spellings: the flat is @ in the NIFF form and b in the form shown to
  // the user, while the sharp is # in both.
  char16_t* niff;
  QLDocInterface::ReadGuitarChordAsNiffSymbolString(rec(r), &niff);
  EXPECT_EQ(take(niff), u"A@m7/F#");
  char16_t* shown;
  QLDocInterface::ReadGuitarChordAsString(rec(r), &shown);
  EXPECT_EQ(take(shown), u"Abm7/F#");
}

TEST_F(QLText, ParsingChordSymbolText) {
  // Receives the number of characters matched, so a caller can go on parsing from there: "Bbm7"
  // uses 2 for the key and leaves "m7" for the type.
  int used;
  EXPECT_EQ(isGuitarKey(u"db", &used), -1);
  EXPECT_EQ(used, 0);
  EXPECT_EQ(isGuitarKey(u"c#", &used), 1);
  EXPECT_EQ(used, 2);
  EXPECT_EQ(isGuitarKey(u"Bbm7", &used), 15);
  EXPECT_EQ(used, 2);
  EXPECT_EQ(isGuitarChordType(u"m7", &used), 18);
  EXPECT_EQ(used, 2);
  // The longest match wins: "m7" alone is 18, but with "b5" after it the answer is 19, not 18 with
  // text left over.
  EXPECT_EQ(isGuitarChordType(u"m7b5", &used), 19);
  EXPECT_EQ(isGuitarChordType(u"SUS", &used), 6);
  EXPECT_EQ(isGuitarChordType(u"5(no3rd)", &used), 4);
  EXPECT_EQ(used, 8);
  EXPECT_EQ(isGuitarChordType(u"x", &used), -1);
  for (const char16_t* text : {u"C/G", u"ClG"}) {
    isGuitarKey(text, &used);
    // The start pointer is computed before the call overwrites used. The count of 2 includes the
    // separator, which may be a slash or the letter l, but not a hyphen.
    EXPECT_EQ(isGuitarBassValue(text + used, &used), 10);
    EXPECT_EQ(used, 2);
  }
  EXPECT_EQ(isGuitarBassValue(u"-G", &used), -1);
}

TEST_F(QLText, CorrectingTextReadFromAnImage) {
  // A result of 0 means the text was already a chord, -1 that it is not one. In the corrected
  // cases the result equals the replacements made: "8I." becomes "Bb" by 8 to B and "I." to b,
  // giving 2.
  struct Case {
    std::u16string in;
    int result;
    std::u16string out;
  } cases[] = {
      {u"Am7", 0, u"Am7"},
      {u"8I.", 2, u"Bb"},
      {u"G(S)", 1, u"G5"},
      {u"Otn", 2, u"Dm"},
      {u"hello", -1, u"hello"},
      {u"a", -1, u"a"},
      {u"this is far too long", -1, u""},
  };
  for (const Case& c : cases) {
    char16_t out[32] = {0};
    EXPECT_EQ(couldBeGChordText(c.in.c_str(), 0, 0, 0, 0, out), c.result) << std::string(c.in.begin(), c.in.end());
    // For rejected text the output buffer is not compared, so those rows' out values have no
    // effect.
    if (c.result >= 0) {
      EXPECT_EQ(std::u16string(out), c.out);
    }
  }
  char16_t stripped[16];
  stripControlCodes(
      u"a\tb\x85"
      u"c",
      stripped);
  EXPECT_EQ(std::u16string(stripped), u"abc");
  // The conversion works in place, so it needs a writable array and not a pointer to a literal.
  char16_t lowered[] = u"AbC#";
  BigToSmall(lowered);
  EXPECT_EQ(std::u16string(lowered), u"abc#");
}

TEST_F(QLText, TablatureChords) {
  // Two heads: fret 3 on string 0, fret 2 on string 4.
  const Bytes chord = noteRecord(5, 0, {makeTabNotehead(3, 0), makeTabNotehead(2, 4)});
  int frets[6];
  bool played[6];
  bool ok = true;
  QLDocInterface::ReadTabStaffChord(rec(chord), frets, played, 6, &ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(played[0] && played[4]);
  EXPECT_FALSE(played[1]);
  EXPECT_EQ(frets[4], 2);
  // Both heads lie on strings below 5, so it is the string count of 5 itself that is refused.
  EXPECT_THROW(QLDocInterface::ReadTabStaffChord(rec(chord), frets, played, 5, &ok), CNiffWriterError);

  // Rewriting in place: the chord grows to three heads, later bytes and the
  // next page's start move by one.
  NumPages = 2;
  const Bytes channel =
      cat({{kEndOfSegment}, chord, {kEndOfSegment, kEndOfPage, kEndOfSegment, kEndOfPage, kEndOfScore}});
  setChannel(3, channel);
  PagePtr[1][3] = 11;
  PagePtr[1][4] = 11;
  const int newFrets[6] = {3, 0, 5, 0, 2, 0};
  const bool newPlayed[6] = {true, false, true, false, true, false};
  // The last three arguments are the string count, the number of played strings and the channel,
  // which is needed to shift the bytes behind the chord. Heads are written in string order, so the
  // chord grows from 7 bytes to 8.
  QLDocInterface::WriteTabStaffChord(manuscriptArea[3] + 1, newFrets, newPlayed, 6, 3, 3);
  const Bytes expected = cat({{kEndOfSegment},
                              noteRecord(5, 0, {makeTabNotehead(3, 0), makeTabNotehead(5, 2), makeTabNotehead(2, 4)}),
                              {kEndOfSegment, kEndOfPage, kEndOfSegment, kEndOfPage, kEndOfScore}});
  EXPECT_EQ(channelBytes(3), expected);
  EXPECT_EQ(PagePtr[1][3], 12);
  EXPECT_EQ(PagePtr[1][4], 11) << "other channels keep their pages";

  // Count 0 only marks the chord as having no played string.
  QLDocInterface::WriteTabStaffChord(manuscriptArea[3] + 1, newFrets, newPlayed, 6, 0, 3);
  EXPECT_EQ(NoteRecord(manuscriptArea[3] + 1).headShape(), 1);
  // The channel keeps its size: the old heads are not removed, only the head shape changes.
  EXPECT_EQ(manuscriptPtr[3], static_cast<int>(expected.size()));
  // Set to true again so that the false below must come from this read.
  ok = true;
  QLDocInterface::ReadTabStaffChord(manuscriptArea[3] + 1, frets, played, 6, &ok);
  EXPECT_FALSE(ok);
  // A head count that does not match the played strings is refused.
  EXPECT_THROW(QLDocInterface::WriteTabStaffChord(manuscriptArea[3] + 1, newFrets, newPlayed, 6, 2, 3),
               CNiffWriterError);
}

}  // namespace
