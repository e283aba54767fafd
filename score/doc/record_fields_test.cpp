// Tests of the named record fields: every field written through its setter
// reads back through its getter on records made here, with every other bit
// of the record as it was (on a record of clear bits and one of set bits),
// and known records of the format read as the musician wrote them.
#include "score/doc/record_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <functional>
#include <vector>

namespace {

using Record = std::array<uint8_t, 7>;

// One case of the table that checkFields walks. The setter gets the record to change and the
// getter a const one, so a getter can't repair what its setter left behind.
struct FieldCase {
  const char* what;
  std::function<void(Record&, int)> set;
  std::function<int(const Record&)> get;
  // The list may stop early: checkFields takes a byte past its end as owning no bits, so {0, 0x3C}
  // also claims that bytes 2 to 6 stay as they were.
  std::vector<int> masks;  // per byte, the bits the field owns
  // The loop starts at 0 and includes this value, so it must fit the field: four bits under mask
  // 0x3C allow 15.
  int largest;
};

// Writes every value 0..largest over both backgrounds and checks the
// field's value and that no bit outside its mask moved.
void checkFields(const std::vector<FieldCase>& cases, uint8_t kindByte) {
  for (const FieldCase& c : cases) {
    // Two backgrounds are needed because each hides a different mistake: a setter that only ORs
    // its bits in passes on clear bytes, and one that fails to set them can pass on set bytes.
    for (const uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
      Record base;
      base.fill(fill);
      // The low three bits of byte 0 hold the record kind, so they are replaced in both
      // backgrounds. They lie outside the masks used for byte 0, which means a setter that
      // disturbs the kind fails here.
      base[0] = static_cast<uint8_t>((base[0] & ~7) | kindByte);
      for (int v = 0; v <= c.largest; ++v) {
        // Starting again from the background for each value keeps the result of one write from
        // hiding what the next one does.
        Record r = base;
        c.set(r, v);
        // EXPECT carries on after a failure, so the message has to name the case, value and
        // background. The fill is cast to int because a uint8_t would be streamed as a character.
        EXPECT_EQ(c.get(r), v) << c.what << " value " << v << " fill " << int(fill);
        for (size_t i = 0; i < r.size(); ++i) {
          const int mask = i < c.masks.size() ? c.masks[i] : 0;
          // Only bits outside the mask are compared: a mask of 0x3C leaves 0xC3, so bits 0, 1, 6
          // and 7 must match the background.
          EXPECT_EQ(r[i] & ~mask & 0xFF, base[i] & ~mask & 0xFF)
              << c.what << " moved byte " << i << " for value " << v << " fill " << int(fill);
        }
      }
    }
  }
}

TEST(RecordFields, NoteFieldsRoundTripAndLeaveNeighbours) {
  const auto note = [](const Record& r) { return NoteRecord(r.data()); };
  // A writer is made anew for each call because checkFields hands every setter a different copy of
  // the record. The cases capture these helpers by reference, which holds since they are used up
  // before the test returns.
  const auto w = [](Record& r) { return NoteRecordWriter(r.data()); };
  // Some masks overlap on purpose. The beam start flag is the upper bit of the two beam bits, and
  // the second head's byte is read both as step with accidental and as fret with string. For a
  // head, v carries both parts: 76 is 12 in the low five bits and 2 in the upper three. On the
  // clear background the head count is 0, yet head 1 must still be written to byte 6.
  checkFields(
      {
          {"same time", [&](Record& r, int v) { w(r).setSameTime(v); }, [&](const Record& r) { return int(note(r).sameTime()); }, {0, 0x01}, 1},
          {"scale flag", [&](Record& r, int v) { w(r).setScaleFlag(v); }, [&](const Record& r) { return int(note(r).scaleFlag()); }, {0, 0x02}, 1},
          {"duration", [&](Record& r, int v) { w(r).setDurationCode(v); }, [&](const Record& r) { return note(r).durationCode(); }, {0, 0x3C}, 15},
          {"dots", [&](Record& r, int v) { w(r).setDots(v); }, [&](const Record& r) { return note(r).dots(); }, {0, 0xC0}, 3},
          {"writer's same-time mark", [&](Record& r, int v) { w(r).setWriterSameTimeMark(v); }, [&](const Record& r) { return int(note(r).writerSameTimeMark()); }, {0, 0, 0x04}, 1},
          {"cross stave", [&](Record& r, int v) { w(r).setCrossStave(v); }, [&](const Record& r) { return note(r).crossStave(); }, {0, 0, 0x18}, 3},
          {"mark", [&](Record& r, int v) { w(r).setMark(v); }, [&](const Record& r) { return note(r).mark(); }, {0, 0, 0xE0}, 7},
          {"articulations", [&](Record& r, int v) { w(r).setArticulations(v); }, [&](const Record& r) { return note(r).articulations(); }, {0, 0, 0, 0x7F}, 127},
          {"small", [&](Record& r, int v) { w(r).setSmall(v); }, [&](const Record& r) { return int(note(r).small()); }, {0, 0, 0, 0x80}, 1},
          {"head shape", [&](Record& r, int v) { w(r).setHeadShape(v); }, [&](const Record& r) { return note(r).headShape(); }, {0, 0, 0, 0, 0x03}, 3},
          {"grace", [&](Record& r, int v) { w(r).setGrace(v); }, [&](const Record& r) { return int(note(r).grace()); }, {0, 0, 0, 0, 0x04}, 1},
          {"voice", [&](Record& r, int v) { w(r).setVoice(v); }, [&](const Record& r) { return note(r).voice(); }, {0, 0, 0, 0, 0x18}, 3},
          {"stem down", [&](Record& r, int v) { w(r).setStemDown(v); }, [&](const Record& r) { return int(note(r).stemDown()); }, {0, 0, 0, 0, 0x20}, 1},
          {"beam", [&](Record& r, int v) { w(r).setBeam(v); }, [&](const Record& r) { return note(r).beam(); }, {0, 0, 0, 0, 0xC0}, 3},
          {"beam start", [&](Record& r, int v) { w(r).setBeamStart(v); }, [&](const Record& r) { return int(note(r).beamStart()); }, {0, 0, 0, 0, 0x80}, 1},
          {"head count", [&](Record& r, int v) { w(r).setHeadCount(v); }, [&](const Record& r) { return note(r).headCount(); }, {0xF8}, 31},
          {"second head", [&](Record& r, int v) { w(r).setHead(1, makeNotehead(v & 31, v >> 5)); },
           [&](const Record& r) { return noteheadStep(note(r).head(1)) | (noteheadAccidental(note(r).head(1)) << 5); },
           {0, 0, 0, 0, 0, 0, 0xFF}, 255},
          {"second head on tablature", [&](Record& r, int v) { w(r).setHead(1, makeTabNotehead(v & 31, v >> 5)); },
           [&](const Record& r) { return noteheadFret(note(r).head(1)) | (noteheadString(note(r).head(1)) << 5); },
           {0, 0, 0, 0, 0, 0, 0xFF}, 255},
      },
      kBlockNote);
}

TEST(RecordFields, RestAndGroupFieldsRoundTripAndLeaveNeighbours) {
  const auto rest = [](const Record& r) { return RestRecord(r.data()); };
  const auto rw = [](Record& r) { return RestRecordWriter(r.data()); };
  // The fermata field (0x1C) lies over the rest mark (0x0C) and the scale flag (0x10), so writing
  // one changes what the others read. The same-time case reads bit 7 directly, because sameTime()
  // is expected to answer false on a multi-bar rest whatever that bit holds, and a background of
  // set bits need not be an ordinary rest.
  checkFields(
      {
          {"rest duration", [&](Record& r, int v) { rw(r).setDurationCode(v); }, [&](const Record& r) { return rest(r).durationCode(); }, {0x70}, 7},
          {"rest dots", [&](Record& r, int v) { rw(r).setDots(v); }, [&](const Record& r) { return rest(r).dots(); }, {0, 0x03}, 3},
          {"rest mark", [&](Record& r, int v) { rw(r).setMark(v); }, [&](const Record& r) { return rest(r).mark(); }, {0, 0x0C}, 3},
          {"rest same time", [&](Record& r, int v) { rw(r).setSameTime(v); }, [&](const Record& r) { return int(rest(r).bytes()[0] >> 7); }, {0x80}, 1},
          {"rest scale flag", [&](Record& r, int v) { rw(r).setScaleFlag(v); }, [&](const Record& r) { return int(rest(r).scaleFlag()); }, {0, 0x10}, 1},
          {"rest hidden", [&](Record& r, int v) { rw(r).setHidden(v); }, [&](const Record& r) { return int(rest(r).hidden()); }, {0, 0x20}, 1},
          {"rest fermata field", [&](Record& r, int v) { rw(r).setFermataField(v); }, [&](const Record& r) { return rest(r).fermataField(); }, {0, 0x1C}, 7},
          {"rest fermata", [&](Record& r, int v) { rw(r).setFermata(v); }, [&](const Record& r) { return int(rest(r).drawsFermata()); }, {0, 0x1C}, 1},
          {"rest voice", [&](Record& r, int v) { rw(r).setVoice(v); }, [&](const Record& r) { return rest(r).voice(); }, {0, 0xC0}, 3},
      },
      kBlockRest);
  const auto group = [](const Record& r) { return GroupRecord(r.data()); };
  const auto gw = [](Record& r) { return GroupRecordWriter(r.data()); };
  // Bytes 3 and 4 have two readings: tuplet count, bracket and unit, or curve peak, height and
  // direction. Both are tried on the same backgrounds, so the accessors must work without regard
  // to the group type. The unit is stored less one, hence v + 1 and - 1: a byte of 0 to 255 stands
  // for units 1 to 256.
  checkFields(
      {
          {"group extent", [&](Record& r, int v) { gw(r).setExtent(v); }, [&](const Record& r) { return group(r).extent(); }, {0, 0xFF, 0x3F}, kMaxGroupExtent},
          {"tuplet count", [&](Record& r, int v) { gw(r).setTupletCount(v); }, [&](const Record& r) { return group(r).tupletCount(); }, {0, 0, 0, 0x7F}, 127},
          {"tuplet bracket", [&](Record& r, int v) { gw(r).setTupletBracket(v); }, [&](const Record& r) { return int(group(r).tupletBracket()); }, {0, 0, 0, 0x80}, 1},
          {"tuplet unit", [&](Record& r, int v) { gw(r).setTupletUnit(v + 1); }, [&](const Record& r) { return group(r).tupletUnit() - 1; }, {0, 0, 0, 0, 0xFF}, 255},
          {"curve peak", [&](Record& r, int v) { gw(r).setCurvePeak(v); }, [&](const Record& r) { return group(r).curvePeak(); }, {0, 0, 0, 0xFF}, 255},
          {"curve height", [&](Record& r, int v) { gw(r).setCurveHeight(v); }, [&](const Record& r) { return group(r).curveHeight(); }, {0, 0, 0, 0, 0x7F}, 127},
          {"curve up", [&](Record& r, int v) { gw(r).setCurveUp(v); }, [&](const Record& r) { return int(group(r).curveUp()); }, {0, 0, 0, 0, 0x80}, 1},
          {"group voice", [&](Record& r, int v) { gw(r).setVoice(v); }, [&](const Record& r) { return group(r).voice(); }, {0, 0, 0xC0}, 3},
      },
      kBlockGroup);
}

TEST(RecordFields, RestTurnsMultiBarAndBackKeepingItsVoice) {
  // The counts cover zero, both sides of a four-bit boundary (15 and 16), a value that needs nine
  // bits (300) and the largest allowed.
  for (const int count : {0, 1, 15, 16, 300, kMaxMultiBarCount}) {
    Record r{};
    r[1] = 0xC0;  // voice 3
    // Byte 0 is still clear here, so the rest kind checked below has to come from setMultiBar
    // itself.
    RestRecordWriter(r.data()).setMultiBar(count);
    const RestRecord rest(r.data());
    EXPECT_EQ(recordKind(r.data()), kBlockRest);
    EXPECT_TRUE(rest.multiBar());
    EXPECT_FALSE(rest.sameTime()) << "bit 7 of a multi-bar rest is part of its count";
    EXPECT_EQ(rest.barCount(), count);
    EXPECT_EQ(rest.voice(), 3);
    // The view made before this write is read again after it, so it must look at the record's own
    // bytes and not at a copy. Going back to a normal rest must also clear the old count, or its
    // bits would show up as a duration, dots or the same-time flag.
    RestRecordWriter(r.data()).setNormal();
    EXPECT_FALSE(rest.multiBar());
    EXPECT_FALSE(rest.sameTime());
    EXPECT_EQ(rest.durationCode(), 0);
    EXPECT_EQ(rest.dots(), 0);
    EXPECT_EQ(rest.voice(), 3);
  }
}

TEST(RecordFields, KnownRecordsReadAsWritten) {
  // A dotted eighth chord in voice 1, stem down, first of a beam, staccato,
  // accent, cue size, against the stave below, with heads on the bottom
  // line (sharp) and the top line.
  const uint8_t chord[] = {(2 << 3) | kBlockNote, (1 << 6) | (4 << 2) | 1, (5 << 5) | (2 << 3), 0x81,
                           (kBeamStart << 6) | 0x20 | (1 << 3) | 2, makeNotehead(12, 2), makeNotehead(20, 0)};
  const NoteRecord n(chord);
  EXPECT_EQ(recordKind(chord), kBlockNote);
  EXPECT_EQ(n.headCount(), 2);
  // Five bytes come before the first head and each head takes one more, so two heads give 7.
  EXPECT_EQ(n.length(), 7);
  EXPECT_TRUE(n.sameTime());
  EXPECT_EQ(n.durationCode(), 4);
  EXPECT_EQ(n.dots(), 1);
  EXPECT_EQ(n.crossStave(), 2);
  EXPECT_EQ(n.mark(), 5);
  EXPECT_EQ(n.articulations(), 1);
  EXPECT_TRUE(n.small());
  EXPECT_EQ(n.headShape(), 2);
  EXPECT_FALSE(n.grace());
  EXPECT_EQ(n.voice(), 1);
  EXPECT_TRUE(n.stemDown());
  EXPECT_EQ(n.beam(), kBeamStart);
  EXPECT_TRUE(n.beamed());
  EXPECT_TRUE(n.beamStart());
  // Step 12 is the bottom line. The top line at 20 is eight steps higher, as a step is one
  // position on the stave and five lines enclose four spaces.
  EXPECT_EQ(noteheadStep(n.head(0)), kNoteheadBottomLine);
  EXPECT_EQ(noteheadAccidental(n.head(0)), 2);
  EXPECT_EQ(noteheadStep(n.head(1)), 20);

  // The editor's default rest (a quarter rest, voice 0) and a rest of the
  // writer with a fermata and a rest mark in voice 2.
  const uint8_t quarterRest[] = {85, 0};
  EXPECT_FALSE(RestRecord(quarterRest).multiBar());
  // 85 is 0x55: bits 4 to 6 hold 5, bit 7 is clear and so the rest does not share its time. Code 5
  // is a quarter and 4 an eighth, the same scale that the chord above and the time signatures
  // below use.
  EXPECT_EQ(RestRecord(quarterRest).durationCode(), 5);
  EXPECT_FALSE(RestRecord(quarterRest).sameTime());
  const uint8_t markedRest[] = {0x80 | (3 << 4) | kBlockRest, 0x80 | 0x20 | (1 << 2) | 2};
  const RestRecord rest(markedRest);
  EXPECT_TRUE(rest.sameTime());
  EXPECT_EQ(rest.dots(), 2);
  // The (1 << 2) in byte 1 is what makes this true: it gives the fermata field a value of 1. The
  // dots sit below it in bits 0 and 1, and the voice in the top two bits.
  EXPECT_TRUE(rest.drawsFermata());
  EXPECT_TRUE(rest.hidden());
  EXPECT_EQ(rest.voice(), 2);

  // A triplet of eighths over a quarter (extent 32) in voice 1, bracketed,
  // and a slur bending upward.
  const uint8_t triplet[] = {134, 32, 0x40, 0x83, 15};
  const GroupRecord t(triplet);
  EXPECT_EQ(t.type(), kGroupTuplet);
  // The extent is 14 bits, low byte first, with the voice in the two bits above it. Here 32 and
  // 0x40 split into extent 32 and voice 1.
  EXPECT_EQ(t.extent(), 32);
  EXPECT_EQ(t.voice(), 1);
  EXPECT_EQ(t.tupletCount(), 3);
  EXPECT_TRUE(t.tupletBracket());
  // The stored 15 reads as 16, an eighth where a quarter is 32.
  EXPECT_EQ(t.tupletUnit(), 16);
  const uint8_t slur[] = {142, 0x10, 0x81, 64, 136};
  const GroupRecord s(slur);
  EXPECT_EQ(s.type(), kGroupSlur);
  // 0x81 gives its low six bits, 1, to the extent and its top two, 2, to the voice, so 0x10 and
  // 0x81 read as 0x110 in voice 2.
  EXPECT_EQ(s.extent(), 0x110);
  EXPECT_EQ(s.voice(), 2);
  EXPECT_EQ(s.curvePeak(), 64);
  // 136 is 0x88: bit 7 says the curve bends upward and the lower seven bits leave a height of 8.
  EXPECT_EQ(s.curveHeight(), 8);
  EXPECT_TRUE(s.curveUp());

  // Signatures: bass clef an octave below, one sharp, seven flats hidden,
  // common time, the writer's hidden placeholder, an end repeat, a title.
  const uint8_t clef[] = {(7 << 3) | kBlockClef, 1};
  EXPECT_EQ(clefRecordType(clef), 7);
  EXPECT_EQ(clefRecordOctaveMark(clef), 1);
  const uint8_t oneSharp[] = {26}, hiddenFlats[] = {114 | 0x80};
  // 26 is 16 + 8 + 2: a count of 1 from bit 4 up, bit 3 for sharps and the kind in the low bits.
  // 114 is 7 * 16 + 2, with bit 3 clear for flats, and bit 7 hides the signature without changing
  // its count.
  EXPECT_TRUE(keyRecordSharps(oneSharp));
  EXPECT_EQ(keyRecordCount(oneSharp), 1);
  EXPECT_FALSE(keyRecordHidden(oneSharp));
  EXPECT_FALSE(keyRecordSharps(hiddenFlats));
  EXPECT_EQ(keyRecordCount(hiddenFlats), 7);
  EXPECT_TRUE(keyRecordHidden(hiddenFlats));
  EXPECT_EQ(makeKeyRecord(true, 1, false), 26);
  EXPECT_EQ(makeKeyRecord(false, 7, false), 114);
  EXPECT_EQ(makeKeyRecord(false, 0, true), 0x80 | kBlockKeySig);
  const uint8_t common[] = {35, 37}, placeholder[] = {3, 128};
  // 35 is 4 * 8 + 3, the numerator above the kind bits. 37 is 32 + 5, the symbol flag above the
  // denominator code for a quarter.
  EXPECT_EQ(timeRecordNumerator(common), 4);
  EXPECT_EQ(timeRecordDenominatorCode(common), 5);
  EXPECT_FALSE(timeRecordHidden(common));
  EXPECT_TRUE(timeRecordHidden(placeholder));
  const uint8_t endRepeat[] = {24}, systemStart[] = {kSystemStartLine}, pageEnd[] = {kEndOfPage}, clefByte[] = {0x09};
  // 24 is 3 * 8, so the type is 3 and the kind bits are zero.
  EXPECT_EQ(barlineRecordType(endRepeat), 3);
  EXPECT_TRUE(isBarlineRecord(endRepeat));
  // A system start counts as a barline but a page end does not; the page end answers to
  // isMarkerRecord instead. Code that walks records has to ask both questions.
  EXPECT_TRUE(isBarlineRecord(systemStart));
  EXPECT_FALSE(isBarlineRecord(pageEnd));
  EXPECT_FALSE(isBarlineRecord(clefByte));
  EXPECT_TRUE(isMarkerRecord(pageEnd));
  EXPECT_FALSE(isMarkerRecord(endRepeat));
  EXPECT_EQ(makeGroupKindByte(kGroupTuplet), 134) << "the writers' tuplet byte";
  EXPECT_EQ(kSkippedGroupByte, 254);
  const uint8_t skipped[] = {kSkippedGroupByte}, deleted[] = {0x7E}, tie[] = {makeGroupKindByte(kGroupTie)};
  // 254 and 0x7E differ in bit 7 alone, and both must be taken as skipped.
  EXPECT_TRUE(isSkippedGroup(skipped));
  EXPECT_TRUE(isSkippedGroup(deleted)) << "bit 7 does not matter";
  EXPECT_FALSE(isSkippedGroup(tie));
  const uint8_t title[] = {(kMiscTitle << 3) | kBlockMisc};
  EXPECT_EQ(miscRecordType(title), kMiscTitle);
}

// The signature makers and the clef code: each writes its own bits and
// keeps the rest, and the clef code sees bit 7, which the type does not.
TEST(RecordFields, SignatureMakersKeepTheBitsTheyDoNotOwn) {
  // Type 17 is cut to 1 before it is shifted. Uncut, 17 << 3 would reach bit 7 and give 0x89 in
  // place of 0x09. In the key rows, 0xFF becomes 0x87 since only bits 3 to 7 belong to the
  // signature, and showing a hidden key again must clear bit 7.
  const struct {
    const char* what;
    uint8_t byte, expected;
  } made[] = {
      {"treble clef", makeClefRecord(1), 0x09},
      {"the clef type keeps to four bits", makeClefRecord(17), 0x09},
      {"one sharp over a key record", withKeyRecordFields(kBlockKeySig, true, 1, false), 26},
      {"no key: hidden, the kind bits kept", withKeyRecordFields(0xFF, false, 0, true), 0x87},
      {"a hidden key shown again with three sharps", withKeyRecordFields(0x80 | 26, true, 3, false),
       (3 << 4) | 8 | kBlockKeySig},
  };
  for (const auto& m : made) EXPECT_EQ(m.byte, m.expected) << m.what;

  // The type is bits 3 to 6 and the code adds bit 7 as 16: 0x89 has type 1 and code 17. Without
  // bit 7 the two agree.
  const struct {
    uint8_t byte;
    int type, code;
  } clefs[] = {{makeClefRecord(7), 7, 7}, {0x80 | makeClefRecord(1), 1, 17}, {makeClefRecord(10), 10, 10}};
  for (const auto& c : clefs) {
    const uint8_t record[] = {c.byte, 0};
    EXPECT_EQ(clefRecordType(record), c.type) << int{c.byte};
    EXPECT_EQ(clefRecordCode(record), c.code) << int{c.byte};
  }

  // The filler bytes are chosen to show damage: 0x43 holds the extent's upper bits, 3, under a
  // voice of 1, so with 0x21 the extent is 0x321. The last byte must survive as well.
  uint8_t pedal[kGroupRecordLength] = {makeGroupKindByte(kGroupPedal), 0x21, 0x43, 0, 0x65};
  GroupRecordWriter(pedal).setSign(3);
  EXPECT_EQ(GroupRecord(pedal).sign(), 3);
  EXPECT_EQ(GroupRecord(pedal).extent(), 0x321) << "the sign leaves the extent";
  EXPECT_EQ(pedal[4], 0x65);
}

// The time-signature maker against the bytes the format gives and its
// readers: every flag lands on its own bit, and a value past its field
// touches neither the kind bits nor the flags.
TEST(RecordFields, TimeRecordMakerWritesWhatItsReadersRead) {
  // The flags take bits 3 to 7 of the second byte: not printed 8, plus 16, symbol 32, marked 64,
  // hidden 128. So 45 is 32 + 8 + 5. The row with five bare true values relies on the struct
  // having just these flags. A code of 9 must be cut to 1, or its bit 3 would turn on the
  // not-printed flag.
  const struct {
    const char* what;
    int numerator, code;
    TimeRecordFlags flags;
    std::array<uint8_t, 2> bytes;
  } cases[] = {
      {"the editor's common time", 4, 5, {.symbol = true}, {35, 37}},
      {"common time not printed", 4, 5, {.notPrinted = true, .symbol = true}, {35, 45}},
      {"cut time", 2, 6, {.symbol = true}, {19, 38}},
      {"the writer's placeholder", 0, 0, {.hidden = true}, {3, 128}},
      {"6/8 with a plus, marked", 6, 4, {.plus = true, .marked = true}, {51, 4 | 16 | 64}},
      {"31/1, every flag", 31, 7, {true, true, true, true, true}, {251, 255}},
      {"a numerator past 31 keeps to five bits", 33, 5, {}, {11, 5}},
      {"a code past 7 keeps to three bits", 3, 9, {}, {27, 1}},
  };
  for (const auto& c : cases) {
    const std::array<uint8_t, 2> r = makeTimeRecord(c.numerator, c.code, c.flags);
    // Comparing the raw bytes matters as much as the readers below: a maker and a reader that
    // shared the same wrong bit would still agree with each other.
    EXPECT_EQ(r, c.bytes) << c.what;
    EXPECT_EQ(recordKind(r.data()), kBlockTimeSig) << c.what;
    EXPECT_EQ(timeRecordNumerator(r.data()), c.numerator & 31) << c.what;
    EXPECT_EQ(timeRecordDenominatorCode(r.data()), c.code & 7) << c.what;
    const TimeRecordFlags f = timeRecordFlags(r.data());
    EXPECT_EQ(f.notPrinted, c.flags.notPrinted) << c.what;
    EXPECT_EQ(f.plus, c.flags.plus) << c.what;
    EXPECT_EQ(f.symbol, c.flags.symbol) << c.what;
    EXPECT_EQ(f.marked, c.flags.marked) << c.what;
    EXPECT_EQ(f.hidden, c.flags.hidden) << c.what;
  }
}

// The payload makers of the editor's new objects: a hairpin's fields read
// back (clamped to their fields), a finger set in one slot leaves the other
// slot of its byte, a note text's placement keeps its sign.
TEST(RecordFields, PayloadMakersReadBackThroughTheirViews) {
  // Each row gives what is passed in and what must come back. The signed fields are a sign bit and
  // a magnitude, so their lower limits are -0x7FFF and -127, not one further as in two's
  // complement. Out-of-range values stop at the limit and do not wrap.
  const struct {
    const char* what;
    HairpinFields made, read;
  } pins[] = {
      {"the editor's new hairpin", {0, 5, 30, 5, 1}, {0, 5, 30, 5, 1}},
      {"left of its note, rising above the middle", {-40, 3, 300, -6, 9}, {-40, 3, 300, -6, 9}},
      {"past every field", {-40000, 200, 70000, -300, 400}, {-0x7FFF, 127, 0xFFFF, -127, 255}},
  };
  for (const auto& c : pins) {
    const std::array<uint8_t, kHairpinPayload> p = makeHairpinPayload(c.made);
    const HairpinPayload h{p.data()};
    EXPECT_EQ(h.offsetX(), c.read.offsetX) << c.what;
    EXPECT_EQ(h.startHeight(), c.read.startHeight) << c.what;
    EXPECT_EQ(h.lengthWord(), c.read.length) << c.what;
    EXPECT_EQ(h.endHeight(), c.read.endHeight) << c.what;
    EXPECT_EQ(h.halfOpening(), c.read.halfOpening) << c.what;
  }
  // This pins the layout as well as the values: two bytes of offset, the start height, two bytes
  // of length with the low one first, the end height and the half opening.
  const std::array<uint8_t, kHairpinPayload> fresh = makeHairpinPayload({.startHeight = 5, .length = 30, .endHeight = 5, .halfOpening = 1});
  // The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(fresh, (std::array<uint8_t, kHairpinPayload>{0, 0, 5, 30, 0, 5, 1})) << "the bytes the editor always wrote";

  for (const uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
    for (int slot = 0; slot < kFingeringSlots; ++slot) {
      uint8_t p[kFingeringPayload];
      std::fill(std::begin(p), std::end(p), fill);
      // 10 differs from both backgrounds, whose slots read 0 or 15, so a write to the wrong half
      // of a byte shows up whichever background is used.
      setFingeringSlot(p, slot, 10);
      for (int i = 0; i < kFingeringSlots; ++i)
        EXPECT_EQ(fingeringSlot(p, i), i == slot ? 10 : (fill & 15)) << "slot " << slot << " read " << i;
    }
  }

  // Each coordinate is one signed byte, so 200 and -200 stop at 127 and -127.
  const struct {
    int x, y, readX, readY;
  } places[] = {{0, 7, 0, 7}, {-10, 5, -10, 5}, {200, -200, 127, -127}};
  for (const auto& c : places) {
    uint8_t p[kRelativeTextHeader];
    setRelativeTextPlacement(p, c.x, c.y);
    EXPECT_EQ(relativeTextX(p), c.readX) << c.x;
    EXPECT_EQ(relativeTextY(p), c.readY) << c.y;
  }
}

TEST(RecordFields, GuitarChordFieldsRoundTripAndLeaveNeighbours) {
  const auto chord = [](const Record& r) { return GuitarChordPayload(r.data()); };
  const auto w = [](Record& r) { return GuitarChordPayloadWriter(r.data()); };
  // Each string's 3 bits, as a mask over bytes 2-4 of the payload.
  const auto stringMask = [](int s) {
    // The strings follow the six bits of byte 2 that hold the two flags and the base fret. String
    // index 0 gives 7 << 6 = 0x1C0, which is 0xC0 in byte 2 and 0x01 in byte 3, so a fret can
    // straddle two bytes. Index 5 gives 7 << 21 and ends at the top of byte 4.
    const int bits = 7 << (6 + 3 * s);
    return std::vector<int>{0, 0, bits & 0xFF, (bits >> 8) & 0xFF, (bits >> 16) & 0xFF};
  };
  // The chord type is split as well: three of its six bits are at the top of byte 5 and three at
  // the bottom of byte 6, between the root and the bass.
  std::vector<FieldCase> cases = {
      {"diagram shown", [&](Record& r, int v) { w(r).setShowsDiagram(v); }, [&](const Record& r) { return int(chord(r).showsDiagram()); }, {0, 0, 0x01}, 1},
      {"text shown", [&](Record& r, int v) { w(r).setShowsText(v); }, [&](const Record& r) { return int(chord(r).showsText()); }, {0, 0, 0x02}, 1},
      {"base fret", [&](Record& r, int v) { w(r).setBaseFret(v); }, [&](const Record& r) { return chord(r).baseFret(); }, {0, 0, 0x3C}, 15},
      {"root", [&](Record& r, int v) { w(r).setRoot(v); }, [&](const Record& r) { return chord(r).root(); }, {0, 0, 0, 0, 0, 0x1F}, 31},
      {"chord type", [&](Record& r, int v) { w(r).setType(v); }, [&](const Record& r) { return chord(r).type(); }, {0, 0, 0, 0, 0, 0xE0, 0x07}, 63},
      {"bass", [&](Record& r, int v) { w(r).setBass(v); }, [&](const Record& r) { return chord(r).bass(); }, {0, 0, 0, 0, 0, 0, 0xF8}, 31},
  };
  const char* names[kGuitarChordStrings] = {"string 1", "string 2", "string 3", "string 4", "string 5", "string 6"};
  // The index is captured by value because the cases run after this loop has ended, when a
  // reference to s would dangle. The names are string literals, so the pointer kept in each case
  // stays valid.
  for (int s = 0; s < kGuitarChordStrings; ++s)
    cases.push_back({names[s], [&, s](Record& r, int v) { w(r).setStringFret(s, v); },
                     [&, s](const Record& r) { return chord(r).stringFret(s); }, stringMask(s), 7});
  // No kind is given, as this is a payload and not a record. No case owns bits in bytes 0 and 1,
  // so no setter may touch them.
  checkFields(cases, 0);
}

TEST(RecordFields, MiscRecordsReadTheirHeaderAndPayloadsByVersion) {
  // A crescendo in each layout: the length field is one byte up to version
  // 2 and two bytes after, and the payload follows it.
  const uint8_t payload[kHairpinPayload] = {0x05, 0x80, 0x83, 0x2C, 0x01, 0x04, 9};
  for (const unsigned version : {2u, 3u, 5u}) {
    // The filler makes a missed write visible. If the two-byte layout left its high length byte
    // alone, the length would read 0xEE07 instead of 7, and the kind bits too have to be replaced.
    std::vector<uint8_t> r(miscPayloadOffset(version) + kHairpinPayload, 0xEE);
    MiscHeaderWriter w(r.data(), version);
    w.setType(kMiscCrescendo);
    w.setPayloadLength(kHairpinPayload);
    std::copy(std::begin(payload), std::end(payload), r.begin() + miscPayloadOffset(version));
    const MiscHeader m(r.data(), version);
    EXPECT_EQ(recordKind(r.data()), kBlockMisc) << version;
    EXPECT_EQ(m.type(), kMiscCrescendo) << version;
    EXPECT_EQ(m.payloadLength(), kHairpinPayload) << version;
    // The size counts the header and the payload together, so it must equal the whole buffer in
    // each layout.
    EXPECT_EQ(getnumbytesForVersion(reinterpret_cast<const char*>(r.data()), version), int(r.size())) << version;
    // The payload is read low byte first: 0x05, 0x80 is 0x8005, or -5, and 0x2C, 0x01 is 0x12C, or
    // 300. In 0x83 the set bit 7 is the sign and 3 the magnitude.
    const HairpinPayload h{m.payload()};
    EXPECT_EQ(h.offsetX(), -5) << "bit 15 is the sign";
    EXPECT_EQ(h.startHeight(), -3) << "set bit 7 is above the middle";
    EXPECT_EQ(h.lengthWord(), 300);
    EXPECT_EQ(h.endHeight(), 4);
    EXPECT_EQ(h.halfOpening(), 9);
  }
  // A 16-bit length over 255 keeps its high byte from version 3 on.
  uint8_t wide[3] = {};
  MiscHeaderWriter(wide, 5).setPayloadLength(0x1234);
  EXPECT_EQ(MiscHeader(wide, 5).payloadLength(), 0x1234);
  EXPECT_EQ(makeMiscKindByte(kMiscStaveStart), 0x87);

  // A hairpin's 16-bit offset keeps its sign and clamps its size.
  struct WordCase {
    // The stored form is the magnitude with bit 15 as the sign: -5 becomes 0x8005, and -40000 is
    // clamped to 0x7FFF before the sign makes it 0xFFFF.
    int value, stored;
  } words[] = {{0, 0}, {5, 5}, {-5, 0x8005}, {0x7FFF, 0x7FFF}, {40000, 0x7FFF}, {-40000, 0xFFFF}};
  for (const WordCase& c : words) {
    uint8_t p[2] = {};
    setPayloadWord(p, encodeSignMagnitude16(c.value));
    EXPECT_EQ(payloadWord(p), c.stored) << c.value;
    EXPECT_EQ(decodeSignMagnitude16(payloadWord(p)), std::clamp(c.value, -0x7FFF, 0x7FFF)) << c.value;
  }

  // Fingers 1, 3 and 5 over a thumb-less chord, read low half first.
  const uint8_t fingering[kFingeringPayload] = {0x31, 0x05, 0, 0, 0xA0};
  // Two slots share a byte: 0x31 gives 1 then 3, 0x05 gives 5 then 0, and the 0xA0 at the end puts
  // 10 in the last slot.
  const int fingers[kFingeringSlots] = {1, 3, 5, 0, 0, 0, 0, 0, 0, 10};
  for (int i = 0; i < kFingeringSlots; ++i) EXPECT_EQ(fingeringSlot(fingering, i), fingers[i]) << i;

  // Text placements: a note's text by signed bytes, a page's by words.
  const uint8_t relative[] = {0x8A, 0x07}, absolute[] = {0x10, 0x02, 0xFF, 0x00};
  // 0x8A is the sign bit with 10. Read as two's complement it would be -118.
  EXPECT_EQ(relativeTextX(relative), -10);
  EXPECT_EQ(relativeTextY(relative), 7);
  // The words are stored low byte first, so 0x10, 0x02 is 0x210.
  EXPECT_EQ(absoluteTextX(absolute), 0x210);
  EXPECT_EQ(absoluteTextY(absolute), 0xFF);
}

}  // namespace
