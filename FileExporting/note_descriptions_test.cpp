// Tests of the note, rest and group descriptions: what each holds after
// reading a record, the values derived from it, and the records refused.
#include "FileExporting/note_descriptions.h"

#include <gtest/gtest.h>

#include <string>

#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/doc/score_test_util.h"

using FileExporting::CTimeSig;

namespace note_descriptions_test {

// The look-ahead readers are not asked without recursion; any address
// stands for the reader.
const CQLReader& AnyReader() {
  // The buffer is static so that the returned reference still has storage behind it after the
  // call. No CQLReader is ever constructed in it, so a test that passes true for recursion needs a
  // real reader instead.
  static char storage[16];
  return *reinterpret_cast<const CQLReader*>(storage);
}

// Spells the fraction with the numerator and denominator as they stand, without reducing them, so
// a test can tell a tuplet ratio of 6/4 from 3/2.
std::string Str(const CBeatCounter& c) {
  return std::to_string(c.GetNumerator()) + "/" + std::to_string(c.GetDenominator());
}

// A note record: code is the beat type (5 a quarter, 6 a half), heads are
// (staff step, accidental type) pairs.
struct NoteSpec {
  // The defaults describe an undotted quarter in voice 0 with one plain head on staff step 0. A
  // test sets just the fields it is about.
  int code = 5, dots = 0, voice = 0;
  bool sameTime = false, stemDown = false, small = false, grace = false;
  int beam = kBeamNone;  // kBeamJoined, kBeamStart
  uint8_t articulation = 0, fermata = 0;
  // The heads go into the record in this order, and their number also sets the record's size, one
  // byte a head after the header.
  std::vector<std::pair<int, int>> heads = {{0, 0}};
};

Bytes makeNoteBytes(const NoteSpec& n) {
  Bytes r(kNoteHeaderBytes + n.heads.size());
  const NoteRecordWriter note(r.data());
  note.setHeadCount(static_cast<int>(n.heads.size()));
  note.setSameTime(n.sameTime);
  note.setDurationCode(n.code);
  note.setDots(n.dots);
  note.setMark(n.fermata);
  note.setArticulations(n.articulation);
  note.setSmall(n.small);
  note.setGrace(n.grace);
  note.setVoice(n.voice);
  note.setStemDown(n.stemDown);
  note.setBeam(n.beam);
  int i = 0;
  // Steps count from 0 here, while the record stores them from kNoteheadBottomLine. Adding that
  // base lets a test write -2 for a head two steps below step 0.
  for (auto [step, accidental] : n.heads) note.setHead(i++, makeNotehead(step + kNoteheadBottomLine, accidental));
  return r;
}

Bytes makeRestBytes(int code, int dots, int voice, bool sameTime = false) {
  Bytes r{kBlockRest, 0};
  const RestRecordWriter rest(r.data());
  rest.setDurationCode(code);
  rest.setSameTime(sameTime);
  rest.setDots(dots);
  rest.setVoice(voice);
  return r;
}

// The record holds a count of bars but no duration, so the length a reader reports must come from
// the time signature it is given.
Bytes makeMultiBarRestBytes(int bars, int voice) {
  Bytes r{kBlockRest, 0};
  const RestRecordWriter rest(r.data());
  rest.setMultiBar(bars);
  rest.setVoice(voice);
  return r;
}

// A group record as the editor writes it: kind (kGroupTuplet, kGroupSlur), extent
// in 128ths, voice.
Bytes makeGroupBytes(int kind, int extent, int voice) { return groupRecord(kind, extent, voice); }

// A tuplet of `count` notes of `unit` 128ths each, with or without its
// bracket.
enum class Bracket : bool { None, Drawn };
// The extent covers the whole group, not one note. In the tests, unit 64 goes with eighths and
// unit 32 with sixteenths, so an extent of 32 holds two of the first or four of the second.
Bytes makeTupletBytes(int extent, int voice, int count, Bracket bracket, int unit) {
  Bytes r = makeGroupBytes(kGroupTuplet, extent, voice);
  const GroupRecordWriter tuplet(r.data());
  tuplet.setTupletCount(count);
  tuplet.setTupletBracket(bracket == Bracket::Drawn);
  tuplet.setTupletUnit(unit);
  return r;
}

// The stave tables are globals shared with other tests. The fixture therefore saves the entries of
// kStave before each test and puts them back afterwards, which also lets a test change the line
// count halfway.
class NoteDescriptions : public ::testing::Test {
 protected:
  void SetUp() override {
    // The layout of a record depends on the score version, so it is fixed before a record is read.
    CurrentScoreVersion = 5;
    savedLines = StaveNumLines[kStave];
    savedTab = TabStave[kStave];
    // Five lines without tablature is the plain case: note lines equal pitches, and string numbers
    // are -1. Tests of other staves start from here.
    StaveNumLines[kStave] = 5;
    TabStave[kStave] = 0;
  }
  void TearDown() override {
    StaveNumLines[kStave] = savedLines;
    TabStave[kStave] = savedTab;
  }
  static constexpr int kStave = 2;
  int32_t savedLines = 0;
  int16_t savedTab = 0;
};

TEST_F(NoteDescriptions, ChordFromItsRecord) {
  NoteSpec n;
  n.code = 5;
  n.dots = 1;
  n.voice = 2;
  n.sameTime = true;
  n.stemDown = true;
  n.small = true;
  n.beam = kBeamJoined;
  n.articulation = 0x01;  // staccato
  n.fermata = 1;
  // Sorting must carry each accidental along with its head. The input order -2, 4, 2 becomes 4, 2,
  // -2, so the sharp is expected at index 0, the flat at 1 and the bare head at 2.
  n.heads = {{-2, 0}, {4, 2}, {2, 3}};  // out of order; type 2 is a sharp, 3 a flat
  const Bytes r = makeNoteBytes(n);
  CNiffDescriptionChord c;
  c.ReadFromQLDoc(rec(r), AnyReader(), kStave, false);
  // A quarter with one dot lasts 1/4 + 1/8 = 3/8. The logical duration is the same because this
  // chord is not a grace note.
  EXPECT_EQ(Str(c.GetWrittenDuration()), "3/8");
  EXPECT_EQ(Str(c.GetLogicalDuration()), "3/8");
  EXPECT_EQ(c.GetDotCount(), 1);
  EXPECT_EQ(c.GetVoiceID(), 2);
  EXPECT_TRUE(c.IsSameTime());
  EXPECT_TRUE(c.IsStemDown());
  EXPECT_TRUE(c.IsSmallNote());
  EXPECT_TRUE(c.IsBeamed());
  EXPECT_FALSE(c.IsStartOfBeam());
  EXPECT_EQ(c.GetNumNotesInBeam(), 0) << "counted only with recursion";
  // The flags are translated rather than copied: the record's staccato bit 0x01 comes out as
  // 0x0002, and the fermata, stored in a field of its own, is added as 128.
  EXPECT_EQ(c.GetArticFlags(), 0x0002 | 128) << "staccato and fermata";
  ASSERT_EQ(c.GetNoteCount(), 3);
  const int pitches[3] = {4, 2, -2};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(c.GetNotePitch(i), pitches[i]) << "heads highest first, " << i;
    EXPECT_EQ(c.GetStringNumber(i), -1);
    EXPECT_FALSE(c.IsTabNote(i));
    EXPECT_EQ(c.GetNoteLineForTies(i), pitches[i]);
    EXPECT_EQ(c.GetNoteLine(i), pitches[i]) << "five lines: the pitch";
    EXPECT_FALSE(c.CanNoteBeTied(i)) << "ties are looked for only with recursion";
  }
  EXPECT_EQ(c.GetNoteAccShape(0)[0], 4) << "the sharp's NIFF shape";
  EXPECT_EQ(c.GetNoteAccShape(1)[0], 2) << "the flat's NIFF shape";
  EXPECT_EQ(c.GetNoteAccShape(2)[0], 0) << "no accidental";

  // Reading again replaces everything, heads included.
  NoteSpec single;
  // The same object is read into again on purpose. The first chord left three heads, a dot and a
  // beam, so anything the second reading failed to reset would show in the checks below.
  single.code = 6;
  const Bytes r2 = makeNoteBytes(single);
  c.ReadFromQLDoc(rec(r2), AnyReader(), kStave, false);
  EXPECT_EQ(c.GetNoteCount(), 1);
  EXPECT_EQ(Str(c.GetWrittenDuration()), "1/2");
  EXPECT_FALSE(c.IsBeamed());
  c.TidyUp();
  EXPECT_EQ(c.GetNoteCount(), 0);
}

TEST_F(NoteDescriptions, ArrhythmicChordTakesNoTimeAndIsNeverBeamed) {
  NoteSpec n;
  n.grace = true;
  // The record asks for a beam start, so the two beam checks below show that the grace flag
  // overrides it and not merely that no beam was set.
  n.beam = kBeamStart;
  const Bytes r = makeNoteBytes(n);
  CNiffDescriptionChord c;
  c.ReadFromQLDoc(rec(r), AnyReader(), kStave, false);
  EXPECT_TRUE(c.IsArrhythmicNote());
  EXPECT_EQ(Str(c.GetWrittenDuration()), "1/4");
  // The written quarter stays available for drawing while the logical duration is zero. Testing it
  // as a bool leaves open which denominator the zero has.
  EXPECT_FALSE(static_cast<bool>(c.GetLogicalDuration()));
  EXPECT_FALSE(c.IsBeamed());
  EXPECT_FALSE(c.IsStartOfBeam());
}

TEST_F(NoteDescriptions, NoteLineByStaveLines) {
  // The cases with negative numerators pin down the rounding: (0-1)/2 gives 0 and (-5+2)/2 gives
  // -1, where rounding down would give -1 and -2.
  struct Case {
    int lines, pitch, line;
    const char* what;
  } cases[] = {
      {1, 4, 0, "one line: pitch - 4"},   {1, 0, -4, "one line below"},
      {2, 0, 0, "two lines: -1/2 truncates to 0"}, {2, 5, 2, "two lines: (5-1)/2"},
      {3, 0, 1, "three lines: (0+2)/2"},  {3, -5, -1, "three lines: -3/2 truncates to -1"},
      {4, 7, 7, "four lines: the pitch"}, {6, -3, -3, "six lines: the pitch"},
  };
  for (const Case& k : cases) {
    StaveNumLines[kStave] = k.lines;
    NoteSpec n;
    n.heads = {{k.pitch, 0}};
    const Bytes r = makeNoteBytes(n);
    CNiffDescriptionChord c;
    c.ReadFromQLDoc(rec(r), AnyReader(), kStave, false);
    EXPECT_EQ(c.GetStaveLines(), k.lines);
    EXPECT_EQ(c.GetNoteLine(0), k.line) << k.what;
  }
}

TEST_F(NoteDescriptions, RestsFromRecordsAndPadding) {
  // The bar matters for two kinds of rest. A whole rest (code 7) takes the bar's length, and a
  // multi-bar rest reports the length of one bar, with the number of bars kept apart in barCount.
  // For 6/8 the duration comes out reduced, as 3/4.
  struct Case {
    Bytes record;
    CTimeSig bar;
    std::string duration;
    int voice, dots, barCount;
    bool sameTime;
    const char* what;
  } cases[] = {
      {makeRestBytes(5, 0, 1), CTimeSig(4, 4, false), "1/4", 1, 0, 0, false, "quarter rest"},
      {makeRestBytes(4, 1, 0, true), CTimeSig(4, 4, false), "3/16", 0, 1, 0, true, "dotted eighth, same time"},
      {makeRestBytes(7, 0, 3), CTimeSig(3, 4, false), "3/4", 3, 0, 0, false, "a whole rest in 3/4 lasts the bar"},
      {makeRestBytes(7, 0, 0), CTimeSig(4, 4, false), "1/1", 0, 0, 0, false, "a whole rest in 4/4"},
      {makeMultiBarRestBytes(4, 0), CTimeSig(6, 8, false), "3/4", 0, 0, 4, false, "four bars of 6/8, one bar long"},
      {makeMultiBarRestBytes(37, 2), CTimeSig(2, 4, false), "1/2", 2, 0, 37, false, "bar count across both bytes"},
  };
  for (const Case& k : cases) {
    CNiffDescriptionRest r;
    r.ReadFromQLDoc(rec(k.record), k.bar);
    EXPECT_EQ(Str(r.GetDuration()), k.duration) << k.what;
    EXPECT_EQ(r.GetVoiceID(), k.voice) << k.what;
    EXPECT_EQ(r.GetDotCount(), k.dots) << k.what;
    EXPECT_EQ(r.GetBarCount(), k.barCount) << k.what;
    EXPECT_EQ(r.IsSameTime(), k.sameTime) << k.what;
  }

  // The dotted 3/8 shares shape 5 with the plain 1/8 further down, so a dot does not change the
  // shape. Lengths without a shape of their own, here 1/3 and 1/128, give 9.
  struct Shape {
    CBeatCounter d;
    uint8_t shape;
  } shapes[] = {{CBeatCounter(1, 1), 2},  {CBeatCounter(1, 2), 3},  {CBeatCounter(1, 4), 4},
                {CBeatCounter(3, 8), 5},  {CBeatCounter(1, 16), 6}, {CBeatCounter(1, 32), 7},
                {CBeatCounter(1, 64), 8}, {CBeatCounter(1, 3), 9},  {CBeatCounter(1, 128), 9}};
  for (const Shape& s : shapes) EXPECT_EQ(CNiffDescriptionRest::GetNiffRestShapeFromDuration(s.d), s.shape) << Str(s.d);

  CNiffDescriptionRest pad;
  // A multi-bar rest is read first so that Create has an old bar count and voice to replace.
  pad.ReadFromQLDoc(rec(makeMultiBarRestBytes(4, 2)), CTimeSig(4, 4, false));
  pad.Create(CBeatCounter(1, 8), 3);
  EXPECT_EQ(Str(pad.GetDuration()), "1/8");
  EXPECT_EQ(pad.GetShape(), 5);
  EXPECT_EQ(pad.GetVoiceID(), 3);
  EXPECT_EQ(pad.GetBarCount(), 0) << "a padding rest is not a multi-bar rest";
  EXPECT_FALSE(pad.IsSameTime());
  // CreateWhole keeps the whole-rest shape 2 whatever the duration, here 3/4, and counts as one
  // bar, whereas Create leaves the bar count at 0.
  pad.CreateWhole(CBeatCounter(3, 4), 1);
  EXPECT_EQ(Str(pad.GetDuration()), "3/4");
  EXPECT_EQ(pad.GetShape(), 2);
  EXPECT_EQ(pad.GetVoiceID(), 1);
  EXPECT_EQ(pad.GetBarCount(), 1);
  EXPECT_EQ(pad.GetDotCount(), 0);
}

TEST_F(NoteDescriptions, TupletAndSlur) {
  // Three eighths in the time of two, bracketed, voice 1: 32/128 in all.
  CNiffDescriptionTuplet t;
  // Starting from false makes the check below prove that the reader set the flag.
  bool valid = false;
  t.ReadFromQLDoc(rec(makeTupletBytes(32, 1, 3, Bracket::Drawn, 64)), kStave, AnyReader(), &valid, false);
  EXPECT_TRUE(valid);
  // The extent of 32/128 gives the 1/4 of the second ratio. It has room for two plain eighths, and
  // three are written, hence 3/2.
  EXPECT_EQ(Str(t.GetRatioAB()), "3/2");
  EXPECT_EQ(Str(t.GetRatioCD()), "1/4");
  EXPECT_EQ(t.GetGroupingSymbol(), 7);
  EXPECT_EQ(t.GetVoiceID(), 1);
  EXPECT_EQ(t.GetTotalParts(), 255) << "not counted without recursion";
  // Six sixteenths in the time of four keeps 6/4.
  t.ReadFromQLDoc(rec(makeTupletBytes(32, 0, 6, Bracket::None, 32)), kStave, AnyReader(), &valid, false);
  EXPECT_EQ(Str(t.GetRatioAB()), "6/4");
  EXPECT_EQ(t.GetGroupingSymbol(), 1);
  // EXPECT_THROW would check just the type. The error's class and reason matter here too, so the
  // exception is caught by hand, and ADD_FAILURE covers the case that nothing is thrown.
  try {
    t.ReadFromQLDoc(rec(makeTupletBytes(0, 0, 3, Bracket::None, 64)), kStave, AnyReader(), &valid, false);
    ADD_FAILURE() << "a tuplet of no length is refused";
  } catch (const CNiffWriterError& e) {
    EXPECT_EQ(e.GetClass(), 1);
    EXPECT_EQ(e.GetReason(), 4);
  }

  CNiffDescriptionSlur s;
  s.ReadFromQLDoc(rec(makeGroupBytes(kGroupSlur, 0x150, 3)), kStave, AnyReader(), false, false);
  // 0x150 is 336, and 336/128 reduces to 21/8. A reader that took the low byte alone would see
  // 0x50 = 80, or 5/8.
  EXPECT_EQ(Str(s.GetDuration()), "21/8") << "extent over both bytes";
  EXPECT_EQ(s.GetVoiceID(), 3);
}

TEST_F(NoteDescriptions, HairpinPositionAndBounds) {
  // The hairpins differ only in their start's offset.
  const auto hairpin = [](int type, int offsetX) {
    return hairpinRecord(type, {.offsetX = offsetX, .startHeight = 5, .length = 90, .endHeight = 5, .halfOpening = 1},
                         5);
  };
  // Horizontal record units are scaled by 5, so 51 becomes 255 and 52 becomes 260. The limit of a
  // sensible position lies between these two, on both sides of zero.
  struct Case {
    int offsetX;
    int startX;
    bool sensible;
  } cases[] = {
      {51, 255, true}, {52, 260, false}, {60, 300, false}, {-51, -255, true}, {-52, -260, false},
  };
  for (const Case& k : cases) {
    CNiffDescriptionHairpin h;
    h.ReadFromQLDoc(rec(hairpin(kMiscCrescendo, k.offsetX)));
    EXPECT_EQ(h.GetStartX(), k.startX);
    EXPECT_EQ(h.IsSensiblePosition(), k.sensible) << k.startX;
    EXPECT_EQ(Str(h.GetDuration()), "1/1");
    // The end is 90 * 5 = 450 in every case, so it does not move with the start's offset. The
    // opening is twice the half opening, scaled: 2 * 1 * 5 = 10.
    EXPECT_EQ(h.GetEndX(), 450);
    EXPECT_EQ(h.GetOpening(), 10);
    EXPECT_EQ(h.GetDirection(), 0) << "the direction comes from the reader";
    h.SetDirection(CNiffDescriptionHairpin::kCrescendo);
    EXPECT_EQ(h.GetDirection(), 2);
  }
  // A record whose length field leaves out part of the payload is refused
  // rather than read past its end.
  CNiffDescriptionHairpin h;
  EXPECT_THROW(h.ReadFromQLDoc(rec(miscRecord(kMiscDiminuendo, {0, 0, 5, 30, 0, 5}, 5))), CNiffWriterError);
  EXPECT_THROW(h.ReadFromQLDoc(rec(miscRecord(kMiscDiminuendo, {}, 5))), CNiffWriterError);
}

TEST_F(NoteDescriptions, RecordsAndIndicesOutsideTheirRangeAreTheExportError) {
  const Bytes note = makeNoteBytes(NoteSpec{});
  CNiffDescriptionChord c;
  // Stave numbers run from 0 to kPageTableColumns - 1, so this call and the next take the first
  // value beyond each end.
  EXPECT_THROW(c.ReadFromQLDoc(rec(note), AnyReader(), kPageTableColumns, false), CNiffWriterError) << "stave 15";
  EXPECT_THROW(c.ReadFromQLDoc(rec(note), AnyReader(), -1, false), CNiffWriterError);
  EXPECT_THROW(c.ReadFromQLDoc(rec(makeRestBytes(5, 0, 0)), AnyReader(), kStave, false), CNiffWriterError)
      << "a rest record is not a chord";
  // After the refused readings the same object must still read a good record. That chord has one
  // head, which makes 1 and -1 the nearest indices outside its range.
  c.ReadFromQLDoc(rec(note), AnyReader(), kStave, false);
  EXPECT_THROW(c.GetNotePitch(1), CNiffWriterError);
  EXPECT_THROW(c.GetNoteLine(-1), CNiffWriterError);

  CNiffDescriptionRest r;
  EXPECT_THROW(r.ReadFromQLDoc(rec(note), CTimeSig(4, 4, false)), CNiffWriterError);
  CNiffDescriptionSlur s;
  EXPECT_THROW(s.ReadFromQLDoc(rec(note), kStave, AnyReader(), false, false), CNiffWriterError);
  NoteSpec badCode;
  badCode.code = 9;
  EXPECT_THROW(c.ReadFromQLDoc(rec(makeNoteBytes(badCode)), AnyReader(), kStave, false), CNiffWriterError);
}

}  // namespace note_descriptions_test
