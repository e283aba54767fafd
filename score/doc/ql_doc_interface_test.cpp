// Tests of the record decoders: markers, signatures, notes, rests, groups.
#include "score/doc/ql_doc_interface.h"

#include <gtest/gtest.h>

#include <string>

#include "score/doc/score_test_util.h"

using FileExporting::CTimeSig;

namespace {

// This test program installs no look-ahead readers, so the look-ahead
// questions never look at the reader; any address stands for one.
const CQLReader& anyReader() {
  static char storage[16];
  return *reinterpret_cast<const CQLReader*>(storage);
}

// Numerator and denominator are compared separately, not as one value, so an unreduced fraction
// differs from its reduced form: a 6/8 time signature that came back as 3/4 would fail.
void expectFraction(const CBeatCounter& c, long n, long d, const std::string& what) {
  EXPECT_EQ(c.GetNumerator(), n) << what;
  EXPECT_EQ(c.GetDenominator(), d) << what;
}

// The cases fit a type code held above the lowest three bits: 8 >> 3 is 1 and 64 >> 3 is 8, while
// 0x80, 0x88 and 0x90 (16, 17, 18) become the markers 9, 10 and 11. Codes in between or beyond,
// such as 72 >> 3 = 9 or 152 >> 3 = 19, read as a plain barline 0.
TEST(QLDecode, BarlineTypes) {
  struct Case {
    uint8_t byte;
    QLBarlineType type;
  } cases[] = {{0, 0},  {8, 1},  {16, 2}, {24, 3},   {32, 4},    {40, 5},    {48, 6},  {56, 7},
               {64, 8}, {72, 0}, {80, 0}, {0x80, 9}, {0x88, 10}, {0x90, 11}, {152, 0}, {0xF8, 0}};
  for (const Case& c : cases) {
    const Bytes b{c.byte};
    EXPECT_EQ(QLDocInterface::ReadBarlineType(rec(b)), c.type) << int(c.byte);
    // Types 9 to 11 end a segment, a page or the score, so they must not count as the end of a
    // bar.
    EXPECT_EQ(QLDocInterface::SignifiesEndOfBar(c.type), c.type < 9) << int(c.byte);
  }
  // Types without a style or repeat must give an empty string, not null, because EXPECT_STREQ
  // tells the two apart. Type 12 has a repeat direction but no style of its own.
  struct Style {
    QLBarlineType type;
    const char* style;
    const char* repeat;
  } styles[] = {{0, "", ""},
                {1, "light-light", ""},
                {2, "heavy-light", "forward"},
                {3, "light-heavy", "backward"},
                {4, "heavy-heavy", "backward"},
                {5, "light-heavy", ""},
                {6, "light-light", ""},
                {7, "light-heavy", ""},
                {8, "light-light", ""},
                {9, "", ""},
                {12, "", "forward"}};
  for (const Style& s : styles) {
    EXPECT_STREQ(QLDocInterface::GetMXMLBarlineStyleFromQuilloraBarlineType(s.type), s.style) << s.type;
    EXPECT_STREQ(QLDocInterface::GetMXMLRepeatDirFromQuilloraBarlineType(s.type), s.repeat) << s.type;
  }
}

// The expected keys fit this reading: 26 >> 3 is 3, whose low bit is set, so the count 3 >> 1
// gives 1; 18 >> 3 is 2 with the low bit clear, so the count 1 is raised by 7 to 8. Bit 7 of the
// byte adds 64, which turns the 8 of byte 18 into the 72 of byte 146.
TEST(QLDecode, KeySignatures) {
  struct Case {
    uint8_t byte;
    int key;
  } cases[] = {{2, 0}, {26, 1}, {18, 8}, {146, 72}, {122, 7}, {114, 14}, {130, 64}};
  for (const Case& c : cases) {
    const Bytes b{c.byte};
    // No case expects -1, so a decoder that left the key unset would fail.
    int8_t key = -1;
    QLDocInterface::ReadKeySig(rec(b), &key);
    EXPECT_EQ(key, c.key) << int(c.byte);
  }
}

// The numerator is the first byte >> 3 (51 gives 6), and the low three bits of the second byte
// divide 128: code 4 gives 128 >> 4 = 8, code 0 gives 128. In the second byte 32 goes with the
// symbol, 8 with invisible and 128 with hidden, so 45 is 32 + 8 + 5, an unprinted common time.
TEST(QLDecode, TimeSignatures) {
  struct Case {
    Bytes bytes;
    long n, d;
    bool symbol, hidden, invisible;
  } cases[] = {
      {{35, 37}, 4, 4, true, false, false},    // common time as the editor makes it
      {{35, 45}, 4, 4, true, false, true},     // common time, not printed
      {{19, 38}, 2, 2, true, false, false},    // cut time
      {{51, 4}, 6, 8, false, false, false},    // 6/8 keeps its form
      {{3, 128}, 0, 128, false, true, false},  // hidden placeholder
  };
  for (const Case& c : cases) {
    CTimeSig sig;
    bool hidden = false, invisible = false;
    QLDocInterface::ReadTimeSig(rec(c.bytes), &hidden, &sig, &invisible);
    expectFraction(sig, c.n, c.d, "time signature");
    EXPECT_EQ(sig.GetSymbol(), c.symbol);
    EXPECT_EQ(hidden, c.hidden);
    EXPECT_EQ(invisible, c.invisible);
  }
}

// The clef type is the first byte >> 3, so 0x39 is type 7 and 0x51 type 10. The second byte is the
// octave mark. The number of stave lines matters too: the percussion clef sits on step 0 of one
// line but on step 4, the middle, of five.
TEST(QLDecode, ClefsAndShapeTables) {
  struct Case {
    Bytes bytes;
    int lines;
    int shape, step, octave;
  } cases[] = {
      {{0x09, 0}, 5, 1, 2, 0},  // treble
      {{0x39, 0}, 5, 2, 6, 0},  // bass (type 7)
      {{0x29, 0}, 5, 3, 6, 0},  // tenor (type 5)
      {{0x09, 1}, 5, 1, 2, 2},  // treble an octave below
      {{0x09, 4}, 5, 1, 2, 3},  // two octaves above
      {{0x51, 0}, 1, 4, 0, 0},  // percussion on one line
      {{0x51, 0}, 5, 4, 4, 0},  // percussion on five lines
  };
  for (const Case& c : cases) {
    uint8_t shape = 0, octave = 0;
    int8_t step = 0;
    QLDocInterface::ReadClef(rec(c.bytes), &shape, &step, &octave, c.lines);
    EXPECT_EQ(shape, c.shape);
    EXPECT_EQ(step, c.step);
    EXPECT_EQ(octave, c.octave);
  }
  const Bytes badClef{0x59, 0};  // type 11
  uint8_t s, o;
  int8_t st;
  // Both a type past the known clefs and a line count of 7 must be refused by an exception, not
  // mapped to some default shape.
  EXPECT_THROW(QLDocInterface::ReadClef(rec(badClef), &s, &st, &o, 5), CNiffWriterError);
  EXPECT_THROW(QLDocInterface::ReadClef(rec(Bytes{0x09, 0}), &s, &st, &o, 7), CNiffWriterError);
}

// The round trip stops at type 5 because types 6 and up are written as two shapes. Type 6 becomes
// {7, 4}, and reading that pair back gives 2, the type of its second shape, so these types do not
// survive the trip.
TEST(QLDecode, AccidentalsBothWays) {
  for (int type = 0; type < 6; ++type) {
    uint8_t shapes[2];
    QLDocInterface::GetNiffAccidentalShapesFromQuilloraAccidentalType(shapes, type);
    EXPECT_EQ(QLDocInterface::GetQuilloraAccidentalTypeFromNiffAccidentalShapes(shapes), type);
  }
  // A pair is read back from its second shape; a lone 7 or 6 is the pair's type.
  const uint8_t naturalSharp[2] = {7, 4}, lone7[2] = {7, 0}, lone6[2] = {6, 0};
  EXPECT_EQ(QLDocInterface::GetQuilloraAccidentalTypeFromNiffAccidentalShapes(naturalSharp), 2);
  EXPECT_EQ(QLDocInterface::GetQuilloraAccidentalTypeFromNiffAccidentalShapes(lone7), 6);
  EXPECT_EQ(QLDocInterface::GetQuilloraAccidentalTypeFromNiffAccidentalShapes(lone6), 7);
  uint8_t shapes[2];
  QLDocInterface::GetNiffAccidentalShapesFromQuilloraAccidentalType(shapes, 6);
  EXPECT_EQ(shapes[0], 7);
  EXPECT_EQ(shapes[1], 4);
  QLDocInterface::GetNiffAccidentalShapesFromNoteDef(shapes, -2);
  EXPECT_EQ(shapes[0], 1);
  // The array still holds the 1 of the call before, so the 3 found afterwards shows that the
  // natural is written before the check throws.
  EXPECT_THROW(QLDocInterface::GetNiffAccidentalShapesFromNoteDef(shapes, 3), CNiffWriterError);
  EXPECT_EQ(shapes[0], 3) << "a failed check leaves a natural";
}

// Code c stands for 2^c / 128, and each dot adds half of the previous addition: code 5 is 32/128 =
// 1/4, and with two dots 1/4 + 1/8 + 1/16 = 7/16. Code 8, the double whole note, is the last one
// accepted.
TEST(QLDecode, Durations) {
  struct Case {
    int code, dots;
    long n, d;
  } cases[] = {{5, 0, 1, 4}, {5, 1, 3, 8}, {5, 2, 7, 16}, {0, 0, 1, 128}, {7, 0, 1, 1}, {8, 0, 2, 1}, {8, 3, 15, 4}};
  for (const Case& c : cases)
    expectFraction(QLDocInterface::GetDuration(c.code, c.dots), c.n, c.d, std::to_string(c.code));
  EXPECT_THROW(QLDocInterface::GetDuration(9, 0), CNiffWriterError);
}

// The first byte >> 3 is the head count (0x1C gives 3). The second byte holds the voice in its top
// two bits, the duration code above bit 1 and the dots in its lowest two. The heads follow the
// five header bytes, each with its position in the low five bits and its accidental type in the
// top three.
TEST(QLDecode, ChordHeaderAndNoteheads) {
  // Three heads stored low to high: positions 12 (sharp), 16, 20 (flat);
  // dotted eighth, voice 1, stem down, grace and small, cross heads.
  const Bytes chord{
      0x1C,         static_cast<uint8_t>(0x40 | (4 << 2) | 1), 0, 0x80, 0x01 | 0x04 | 0x08 | 0x20, 12 | (2 << 5), 16,
      20 | (3 << 5)};
  int voice, code, dots, heads;
  bool same, down, small, grace;
  uint8_t shape;
  CBeatCounter duration;
  QLDocInterface::ReadNoteBlock(rec(chord), 1, &voice, &duration, &shape, &code, &dots, &heads, &same, &down, &small,
                                &grace);
  EXPECT_EQ(voice, 1);
  EXPECT_EQ(code, 4);
  EXPECT_EQ(dots, 1);
  EXPECT_EQ(heads, 3);
  EXPECT_TRUE(same && down && small && grace);
  EXPECT_EQ(shape, 7) << "cross head, short note";
  expectFraction(duration, 3, 16, "dotted eighth");

  // Stave 1 is marked as an ordinary stave, so the head bytes are read as positions and not as
  // strings and frets. The staff step is the position less 12: 20, 16 and 12 give 8, 4 and 0.
  TabStave[1] = 0;
  NiffNotehead out[3];
  QLDocInterface::ReadAllNoteheads(rec(chord), 1, 3, 1, anyReader(), out, true);
  EXPECT_EQ(out[0].staffStep, 8) << "highest first";
  EXPECT_EQ(out[1].staffStep, 4);
  EXPECT_EQ(out[2].staffStep, 0);
  EXPECT_EQ(out[2].accidentalShapes[0], 4) << "the sharp stays with its head";
  EXPECT_EQ(out[0].accidentalShapes[0], 2);
  EXPECT_EQ(out[0].string, 255);
  EXPECT_FALSE(out[0].tied);

  const Bytes empty{0x04, 0x14, 0, 0, 0};
  QLDocInterface::ReadAllNoteheads(rec(empty), 1, 0, 0, anyReader(), out, false);  // nothing to read

  const Bytes badCode{0x04, 9 << 2, 0, 0, 0};
  EXPECT_THROW(QLDocInterface::ReadNoteBlock(rec(badCode), 1, &voice, &duration, &shape, &code, &dots, &heads, &same,
                                             &down, &small, &grace),
               CNiffWriterError);
}

// For an ordinary rest bits 4-6 of the first byte are the duration code. A low half of 13 marks a
// multi-bar rest, whose count takes its low four bits from the first byte and six more from the
// second: 15 + (63 << 4) = 1023. Its duration is that of a single bar, so 1023 bars of 6/8 give
// 3/4.
TEST(QLDecode, Rests) {
  struct Case {
    Bytes bytes;
    CTimeSig bar;
    long n, d;
    int shape, barCount, voice;
    const char* what;
  } cases[] = {
      {{0x75, 0}, CTimeSig(4, 4, false), 1, 1, 2, 0, 0, "whole rest in 4/4"},
      {{0x75, 0}, CTimeSig(3, 4, false), 3, 4, 2, 0, 0, "whole rest fills a 3/4 bar"},
      {{0x75, 0}, CTimeSig(2, 4, false), 1, 1, 2, 0, 0, "whole rest in 2/4 keeps 1/1"},
      {{85, 0x41}, CTimeSig(4, 4, false), 3, 8, 4, 0, 1, "dotted quarter rest, voice 1"},
      {{(12 << 4) | 13, 0x80}, CTimeSig(4, 4, false), 1, 1, 12, 12, 2, "12 bars"},
      {{(0xF << 4) | 13, 0x3F}, CTimeSig(6, 8, false), 3, 4, 12, 1023, 0, "1023 bars of 6/8"},
  };
  for (const Case& c : cases) {
    int voice, dots, barCount;
    bool same;
    uint8_t shape;
    CBeatCounter duration;
    QLDocInterface::ReadRest(rec(c.bytes), &voice, &duration, &shape, &dots, &same, c.bar, &barCount);
    expectFraction(duration, c.n, c.d, c.what);
    EXPECT_EQ(shape, c.shape) << c.what;
    EXPECT_EQ(barCount, c.barCount) << c.what;
    EXPECT_EQ(voice, c.voice) << c.what;
  }
  // A multi-bar rest's bits 4-7 are bar count, not a duration or same-time flag.
  const Bytes multi{0xFD, 0};
  int voice, dots, barCount;
  // Preset to true, so that the false below must come from the decoder.
  bool same = true;
  uint8_t shape;
  CBeatCounter duration;
  QLDocInterface::ReadRest(rec(multi), &voice, &duration, &shape, &dots, &same, CTimeSig(4, 4, false), &barCount);
  EXPECT_FALSE(same);
  EXPECT_EQ(barCount, 15);
}

// The top three bits of the third byte are a mark code and the low seven of the fourth are
// separate flags; bit 7 of the fourth adds nothing, so {5 << 5, 0x80} gives the same 8 as {5 << 5,
// 0}.
TEST(QLDecode, ArticulationsOrnamentsPedals) {
  struct Case {
    uint8_t b2, b3;
    int flags;
  } cases[] = {{1 << 5, 0, 128}, {5 << 5, 0, 8}, {6 << 5, 0, 2048}, {7 << 5, 0, 0},
               {0, 0x01, 2},     {0, 0x02, 1},   {0, 0x7F, 0x0477}, {5 << 5, 0x80, 8}};
  for (const Case& c : cases) {
    const Bytes chord{0x04, 0x14, c.b2, c.b3, 0};
    int flags = -1;
    QLDocInterface::ReadArticulation(rec(chord), &flags);
    EXPECT_EQ(flags, c.flags) << int(c.b2) << "," << int(c.b3);
  }
  const short ornaments[5] = {7, 2, 1, 5, 6};
  for (int o = 0; o < 5; ++o) {
    short v;
    QLDocInterface::ReadOrnament(rec(Bytes{230, 0, 0, static_cast<uint8_t>(o), 0}), &v);
    EXPECT_EQ(v, ornaments[o]);
  }
  short pedal;
  QLDocInterface::ReadPedal(rec(Bytes{214, 0, 0, 1, 0}), &pedal);
  EXPECT_EQ(pedal, 2);
  QLDocInterface::ReadPedal(rec(Bytes{214, 0, 0, 0, 0}), &pedal);
  EXPECT_EQ(pedal, 1);
}

TEST(QLDecode, TupletsSlursAndBeams) {
  // Triplet of eighths in voice 1 with a bracket: n 3, u 16, extent 32.
  const Bytes triplet{134, 32, 0x40, 0x83, 15};
  CTimeSig ratio;
  CBeatCounter extent;
  uint8_t grouping, notes = 9;
  int voice;
  bool valid;
  // With a null note count nothing has to be counted, so the tuplet is valid even without a
  // look-ahead reader. The extent 32 is in 128ths, hence 1/4.
  QLDocInterface::ReadTuplet(rec(triplet), 1, anyReader(), &ratio, &extent, &grouping, &voice, &valid, nullptr);
  EXPECT_TRUE(valid);
  expectFraction(ratio, 3, 8, "ratio");
  expectFraction(extent, 1, 4, "extent");
  EXPECT_EQ(grouping, 7);
  EXPECT_EQ(voice, 1);
  // Without the look-ahead reader the covered notes cannot be counted.
  QLDocInterface::ReadTuplet(rec(triplet), 1, anyReader(), &ratio, &extent, &grouping, &voice, &valid, &notes);
  EXPECT_FALSE(valid);
  EXPECT_EQ(notes, 0);
  const Bytes zeroExtent{134, 0, 0, 3, 15};
  // Caught by hand instead of with EXPECT_THROW because the reason code has to be checked as well.
  try {
    QLDocInterface::ReadTuplet(rec(zeroExtent), 1, anyReader(), &ratio, &extent, &grouping, &voice, &valid, nullptr);
    FAIL();
  } catch (const CNiffWriterError& e) {
    EXPECT_EQ(e.GetReason(), 4);
  }

  // The low byte 0x40 and the low bit of 0x81 form the extent 0x140; the top two bits of 0x81 give
  // voice 2.
  const Bytes slur{142, 0x40, 0x81, 64, 136};  // extent 0x140 = 320
  CBeatCounter d;
  QLDocInterface::ReadSlur(rec(slur), 1, anyReader(), &d, &voice, false, false);
  expectFraction(d, 5, 2, "slur extent / 128");
  EXPECT_EQ(voice, 2);

  bool starts, beamed;
  uint8_t length = 7;
  // In the fifth byte 0x40 means beamed and 0x80 adds the start of a beam. A null length asks for
  // the raw flags, while a length makes the decoder count the chords of the beam, which gives 0
  // here and cancels the start.
  QLDocInterface::ReadBeam(rec(Bytes{0x0C, 0x10, 0, 0, 0xC0, 12}), 1, -1, anyReader(), &starts, &beamed, nullptr);
  EXPECT_TRUE(starts && beamed);
  QLDocInterface::ReadBeam(rec(Bytes{0x0C, 0x10, 0, 0, 0x40, 12}), 1, 0, anyReader(), &starts, &beamed, &length);
  EXPECT_FALSE(starts);
  EXPECT_TRUE(beamed);
  EXPECT_EQ(length, 0);
  QLDocInterface::ReadBeam(rec(Bytes{0x0C, 0x10, 0, 0, 0xC0, 12}), 1, 0, anyReader(), &starts, &beamed, &length);
  EXPECT_FALSE(starts || beamed) << "a beam start with fewer than two chords is dropped";
}

// Hairpin coordinates are scaled by 5, so an end of 30 becomes 150, and the opening by 10. Sign
// bits run opposite ways on the two axes: bit 7 set makes x negative but y positive.
TEST(QLDecode, HairpinAndStavePosition) {
  CurrentScoreVersion = 5;
  // Start (0, -5), end (30, -5) in relative units, opening 1.
  const Bytes hairpin = miscRecord(18, {0, 0, 5, 30, 0, 5, 1}, 5);
  CBeatCounter d;
  int sx, sy, ex, ey, opening;
  QLDocInterface::ReadHairpin(rec(hairpin), &d, &sx, &sy, &ex, &ey, &opening);
  EXPECT_EQ(sx, 0);
  EXPECT_EQ(sy, -25);
  EXPECT_EQ(ex, 150);
  EXPECT_EQ(ey, -25);
  EXPECT_EQ(opening, 10);
  expectFraction(d, 1, 1, "hairpin");
  const Bytes up = miscRecord(19, {0x10, 0x81, 0x85, 0, 0, 0, 2}, 5);
  QLDocInterface::ReadHairpin(rec(up), &d, &sx, &sy, &ex, &ey, &opening);
  EXPECT_EQ(sx, -(0x110) * 5);
  EXPECT_EQ(sy, 25) << "bit 7 set is above the middle line";

  // The stave position is two little-endian 16-bit values and is not scaled: 0x10, 0x01 is 0x110.
  long x, y;
  QLDocInterface::ReadStaffPosition(rec(miscRecord(16, {0x10, 0x01, 0x20, 0x00}, 5)), &x, &y);
  EXPECT_EQ(x, 0x110);
  EXPECT_EQ(y, 0x20);
  // Version 2 records have a shorter header, so the same payload must decode alike once the offset
  // follows the version.
  CurrentScoreVersion = 2;
  QLDocInterface::ReadStaffPosition(rec(miscRecord(16, {0x10, 0x01, 0x20, 0x00}, 2)), &x, &y);
  EXPECT_EQ(x, 0x110);
  // The version is a global shared by the whole test program, so it is put back for the tests that
  // run later.
  CurrentScoreVersion = 5;
}

}  // namespace
