// Tests of the bar table: reading a bar, its timing, the shared tests on
// entries, and writing the table back into the records.
#include <gtest/gtest.h>

#include "platform/alerts.h"
#include "score/doc/score_channels.h"
#include "score/editor/core/bar_table.h"
#include "score/editor/core/bar_test_records.h"
#include "score/editor/core/editor_core_messages.h"

namespace {

using namespace bar_records;

// Shared set-up for the bar table tests. The reading, the writing and the alerts work through
// global state (OneVoice, readScan, the channels), so the correction is reset around each test.
// The alert history starts empty because one test below counts the alerts exactly.
class BarTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetBarCorrection();
    Alert_ClearHistory();
  }
  // Runs even when an ASSERT has ended the test body early, so a half-finished test still goes
  // through the reset.
  void TearDown() override { resetBarCorrection(); }
};

// Each value code doubles the one before it, starting from 8 units, and each dot adds half of what
// was added last. Code 5 with three dots is 256 + 128 + 64 + 32 = 480. Code 15 stays at length 1
// even with two dots.
TEST_F(BarTableTest, DurationsOfValueCodesAndDots) {
  struct Case {
    int value, dots, duration;
  } cases[] = {{5, 1, 384}, {15, 2, 1}, {7, 0, 1024}, {4, 0, 128}, {5, 3, 480}, {0, 0, 8}, {8, 0, 2048}};
  for (const Case& c : cases) EXPECT_EQ(calcDuration(c.value, c.dots), c.duration) << c.value << " " << c.dots;
  // The unit is a value code, not the printed denominator: 5 is a quarter, so 4 * 256 = 1024, and
  // 4 is an eighth, so 6 * 128 = 768.
  EXPECT_EQ(barLengthOf(4, 5), 1024);
  EXPECT_EQ(barLengthOf(6, 4), 768);
  EXPECT_EQ(barLengthOf(-1, 5), -1);
  EXPECT_EQ(barLengthOf(4, -1), -1) << "no shift by a negative unit";
}

// A time of 0 means the voice is absent, and these comparisons leave such voices out instead of
// treating them as voices that are a whole bar short.
TEST_F(BarTableTest, ComparisonsOfVoiceTimes) {
  const int none[4] = {0, 0, 0, 0}, twoEqual[4] = {768, 0, 768, 0}, unequal[4] = {768, 512, 0, 0},
            long0[4] = {1024, 512, 0, 0};
  EXPECT_EQ(equalVoiceTiming(none, 1024), 0);
  EXPECT_EQ(equalVoiceTiming(twoEqual, -1), 768);
  EXPECT_EQ(equalVoiceTiming(twoEqual, 1024), -1) << "both differ from the bar";
  EXPECT_EQ(equalVoiceTiming(unequal, -1), -1);
  // Voice 0 is 0 away from the bar and voice 1 is 512 away. Counting the two empty voices would
  // add 2048 more.
  EXPECT_EQ(differenceInVoiceTiming(long0, 1024), 512);
  EXPECT_EQ(differenceInVoiceTiming(long0, -1), 512);
  const int three[4] = {1024, 512, 256, 0};
  // The sums per voice are 512 + 768 = 1280 for voice 0, 512 + 256 = 768 for voice 1 and 768 + 256
  // = 1024 for voice 2. The result is the largest of them.
  EXPECT_EQ(differenceInVoiceTiming(three, -1), 1280) << "voice 0: 512 + 768";
  // Voice 2 is furthest from the bar, 1024 - 256 = 768. The empty voice 3 would give 1024 if it
  // counted.
  EXPECT_EQ(maxVoiceTimingDifference(three, 1024), 768);
  EXPECT_EQ(sumOfVoiceTiming(three), 1792);

  int filled[4] = {1024, 512, 0, 768};
  // Voice 0 is exactly 1024 and no voice is longer, so 512 and 768 are both raised to the bar
  // length.
  equaliseMissingRests(filled, 1024);
  EXPECT_EQ(filled[1], 1024);
  EXPECT_EQ(filled[2], 0) << "a voice without time stays empty";
  EXPECT_EQ(filled[3], 1024);
  int tooLong[4] = {1024, 1280, 256, 0};
  // Voice 0 still fills the bar, but voice 1 with 1280 overruns it, which is enough to stop the
  // filling for voice 2 as well.
  equaliseMissingRests(tooLong, 1024);
  EXPECT_EQ(tooLong[2], 256) << "a longer voice leaves the others alone";
}

TEST_F(BarTableTest, ReadingPlacesRecordsAtPositions) {
  Table t;
  t.read({});
  EXPECT_EQ(t.positions, 0) << "an empty range";

  // A chord whose same-time bit is set as the bar's first record joins
  // position 0; a fifth record sounding with four others starts a new one.
  const Bytes bar = cat({noteRec({.sameTime = true}), noteRec({.heads = {12}, .sameTime = true}),
                         restRec({.voice = 1, .sameTime = true}), noteRec({.voice = 2, .sameTime = true}),
                         noteRec({.heads = {20}, .sameTime = true}), noteOf(4)});
  t.read(bar);
  // Four records fill position 0 up to kPositionEntries, the fifth opens position 1 despite its
  // same-time bit, and the last has no such bit and opens position 2. The ASSERT guards the row
  // accesses below.
  ASSERT_EQ(t.positions, 3);
  EXPECT_EQ(t.counts[0], 4);
  EXPECT_EQ(t.counts[1], 1);
  EXPECT_EQ(t.counts[2], 1);
  // Entries keep record order within a position, so the third record is entry 2.
  EXPECT_EQ(t.at(0, 2).flags & kNRNote, 0u) << "the rest";
  EXPECT_EQ(t.at(0, 2).voice, 1);
  EXPECT_EQ(t.at(1, 0).maxLine, 20);
  EXPECT_EQ(t.at(2, 0).duration, 128);
}

TEST_F(BarTableTest, ReadingDecodesTheFieldsOfNotesAndRests) {
  const Bytes bar = cat({noteRec({.value = 4,
                                  .heads = {10, 14, 12},
                                  .voice = 1,
                                  .stemDown = true,
                                  .beamed = true,
                                  .beamStart = true,
                                  .small = true,
                                  .split = true,
                                  .cross = 2}),
                         noteRec({.value = 4, .beamed = true, .timeless = true, .cross = 1}),
                         noteRec({.value = 5, .beamed = true, .cross = 3}),
                         restRec({.value = 3, .voice = 2, .dots = 1, .hidden = true}), multiRestRec(35, 3)});
  Table t;
  t.read(bar);
  ASSERT_EQ(t.positions, 5);
  const noterestid& chord = t.at(0, 0);
  EXPECT_EQ(chord.voice, 1);
  // The heads are stored as 10, 14, 12, so the limits have to come from comparing them; taking the
  // first and last head would give 10 and 12.
  EXPECT_EQ(chord.minLine, 10);
  EXPECT_EQ(chord.maxLine, 14);
  // The record's placement codes map to signed staves: 2 becomes +1 (below), 1 becomes -1 (above)
  // and 3 becomes 0.
  EXPECT_EQ(chord.crossStave, 1);
  EXPECT_EQ(chord.flags, kNRNote | kNRStemmed | kNRSmall | kNRBeamed | kNRStemDown | kNRSplit);
  // The keep flag is set although no fingering was read. A caller that adds a fingering later
  // therefore needs to set just kNRFingering to have it written.
  EXPECT_EQ(chord.fingeringFlags, kNRFingeringKeep);
  EXPECT_EQ(t.at(1, 0).flags, kNRNote | kNRStemmed | kNRTimeless | kNRBeamed | kNRJoined) << "beamed, no beam start";
  EXPECT_EQ(t.at(1, 0).crossStave, -1);
  EXPECT_EQ(t.at(2, 0).flags, kNRNote | kNRStemmed) << "a quarter is never beamed";
  EXPECT_EQ(t.at(2, 0).crossStave, 0) << "a fixed placement reads as its own stave";
  // Value code 3 is 64 units and its dot adds 32.
  EXPECT_EQ(t.at(3, 0).duration, 96);
  EXPECT_EQ(t.at(3, 0).flags, kNRHiddenRest);
  // The count of 35 bars is 32 + 3, so bit 5 is set in this record. Read like an ordinary rest, it
  // would come out as hidden.
  const noterestid& multi = t.at(4, 0);
  EXPECT_EQ(multi.duration, 0);
  EXPECT_EQ(multi.value, 8);
  EXPECT_EQ(multi.voice, 3);
  EXPECT_EQ(multi.flags & kNRHiddenRest, 0u) << "bit 5 of a multi-bar rest belongs to its bar count";
}

// Object numbers advance per record that has a box, not per table entry. The barline uses up a
// number without making an entry, while the headless note does neither, so the two counts drift
// apart and must be kept separately.
TEST_F(BarTableTest, BoxesFollowTheObjectNumbersAndSkipHeadlessNotes) {
  numberedBoxes(10);
  const Bytes headless{0x04, 0, 0, 0, 0};
  const Bytes bar = cat({barlineRec(), headless, noteOf(5), restRec({}), noteRec({.sameTime = true})});
  Table t;
  t.read(bar, 3);
  ASSERT_EQ(t.positions, 2);
  EXPECT_EQ(t.at(0, 0).top, 104) << "barline is object 3, the note object 4";
  EXPECT_EQ(t.at(0, 0).bottom, 114);
  EXPECT_EQ(t.at(1, 0).top, 105);
  EXPECT_EQ(t.at(1, 1).top, 106);
  t.read(bar, -1);
  EXPECT_EQ(t.at(0, 0).top, 0) << "no object numbers, no boxes";
}

// Tuplet and fingering records precede what they belong to and have object numbers of their own.
// Here the tuplet is object 0, the fingering object 3 and the second tuplet object 6.
TEST_F(BarTableTest, TupletsAndFingeringsGoToTheEntryAfterThem) {
  numberedBoxes(10);
  const Bytes bar = cat({tupletRec(32, 3, 15, 0, true), noteOf(4), noteOf(4), fingeringRec({0x31, 0, 0, 0, 0}, 5),
                         restRec({}), noteOf(4), tupletRec(64, 3, 31), restRec({})});
  Table t;
  t.read(bar, 0);
  ASSERT_EQ(t.positions, 5);
  const noterestidTuplet& triplet = t.at(0, 0).tuplet;
  EXPECT_EQ(triplet.count, 3);
  // Lengths are in units of 8: 32 is 256 beat units for the whole triplet, and unit 15 means (15 +
  // 1) * 8 = 128, an eighth. Three eighths of 384 nominal units thus sound in 256.
  EXPECT_EQ(triplet.actual, 32u);
  EXPECT_EQ(triplet.unit, 15);
  EXPECT_EQ(triplet.extent, kTupletToBarEnd);
  EXPECT_EQ(triplet.boxWord, kNRTupletBracket | 110u) << "the tuplet record's own box, object 0";
  EXPECT_EQ(triplet.box[0], 0);
  EXPECT_EQ(t.at(1, 0).tuplet.count, 0) << "only the entry right after the tuplet record";
  // The fingering passes over the rest and waits for the next note, which is entry 3.
  EXPECT_EQ(t.at(2, 0).fingeringFlags & kNRFingering, 0u) << "a rest does not take a fingering";
  EXPECT_EQ(t.at(3, 0).fingeringFlags & (kNRFingering | kNRFingeringKeep), kNRFingering | kNRFingeringKeep);
  EXPECT_EQ(t.at(3, 0).fingering[0], 0x31);
  EXPECT_EQ(t.at(3, 0).fingeringBox[0], 30) << "the fingering record is object 3";
  EXPECT_EQ(t.at(4, 0).tuplet.count, 3) << "a rest takes a tuplet";
}

TEST_F(BarTableTest, ReadingStopsAtARecordThatRunsPastTheChannel) {
  // The chord claims 3 heads but the channel's data ends after one.
  const Bytes bar = cat({noteOf(5), restRec({}), Bytes{0x1C, 0x14, 0, 0, 0, 16}});
  setChannel(1, bar);
  Table t;
  makeEasyMusic(manuscriptArea[1], 0, 100, -1, t.rows.get(), t.counts, &t.positions);
  EXPECT_EQ(t.positions, 2) << "never past manuscriptPtr, whatever the caller's end";
  // The note takes bytes 0 to 5 and the rest bytes 6 and 7, so an end of 7 cuts the rest in half
  // and it must not be read.
  makeEasyMusic(manuscriptArea[1], 0, 7, -1, t.rows.get(), t.counts, &t.positions);
  EXPECT_EQ(t.positions, 1) << "nor past the end of the range (the rest would cross it)";
}

// A third of 256 is not a whole number. Three notes of 85 would add up to 255 and make a correct
// bar look one unit short, so the rounding has to be made up within the tuplet.
TEST_F(BarTableTest, ATripletOfEighthsAddsExactlyItsLength) {
  Table t;
  t.read(cat({tupletRec(32, 3, 15), noteOf(4), noteOf(4), noteOf(4)}));
  int times[4];
  // The voice's time after one, two and three notes of the triplet.
  const int after[3] = {85, 170, 256};
  for (int n = 1; n <= 3; ++n) {
    int counts = t.positions;
    // Shortening the table for a moment makes the timing see the first n notes alone. The full
    // count is put back before the next round.
    t.positions = n;
    t.times(times);
    t.positions = counts;
    EXPECT_EQ(times[0], after[n - 1]) << n << " notes: 85, 85 and 86";
  }
}

TEST_F(BarTableTest, BarTimingOfVoices) {
  Table t;
  int times[4], maxEntries = 0;
  t.read(cat({noteOf(5), noteOf(6), noteOf(5)}));
  EXPECT_FALSE(barTiming(t.rows.get(), t.counts, t.positions, times, &maxEntries)) << "nothing a whole note long";
  EXPECT_EQ(times[0], 1024);
  EXPECT_EQ(maxEntries, 3);
  t.read(cat({noteOf(7)}));
  EXPECT_TRUE(barTiming(t.rows.get(), t.counts, t.positions, times, &maxEntries));

  // Voice 1 enters at the third beat without rests before it: it starts
  // with voice 0's note there.
  t.read(cat({noteOf(6), noteOf(6), noteRec({.value = 6, .voice = 1, .sameTime = true})}));
  t.times(times, &maxEntries);
  // Voice 0 has two halves. Voice 1's single half starts at 512, where voice 0's second half
  // starts, and so ends at 512 + 512 = 1024, although its own entries last just 512.
  EXPECT_EQ(times[0], 1024);
  EXPECT_EQ(times[1], 1024);
  EXPECT_EQ(maxEntries, 2);

  // Grace-size notes that take no time and deleted entries add nothing.
  t.read(cat({noteRec({.value = 4, .timeless = true}), noteOf(5), noteOf(5)}));
  t.at(2, 0).voice = kNoVoice;
  t.times(times);
  // One quarter remains: the timeless note adds 0, and the quarter at position 2 was deleted by
  // giving it kNoVoice.
  EXPECT_EQ(times[0], 256);
}

// Positions 0 and 1 have stems up, 2 is a rest, 3 has its stem down and 4 is drawn on the stave
// below. The case table pairs them by these numbers.
TEST_F(BarTableTest, StemsBeamsAndVoiceCounts) {
  Table t;
  t.read(cat({noteRec({.value = 4, .beamed = true, .beamStart = true}),
              noteRec({.value = 4, .beamed = true, .beamStart = true}), restRec({.value = 4}),
              noteRec({.value = 4, .stemDown = true, .beamed = true, .beamStart = true}),
              noteRec({.value = 4, .beamed = true, .beamStart = true, .cross = 2})}));
  struct Case {
    int p1, p2, maxVoices;
    bool compatible;
  } cases[] = {{0, 1, 1, true}, {0, 3, 1, false}, {0, 2, 1, false}, {0, 4, 1, true},
               {3, 4, 1, true}, {0, 4, 2, false}, {3, 4, 2, true}};
  // Position 4 shows what the voice count changes. In one voice it can beam either way and fits
  // both 0 and 3; with two voices it goes down, towards its stave, and fits 3 but no longer 0.
  for (const Case& c : cases)
    EXPECT_EQ(compatibleStems(&t.at(c.p1, 0), &t.at(c.p2, 0), c.maxVoices), c.compatible)
        << c.p1 << "-" << c.p2 << " voices " << c.maxVoices;

  // The notes were read as beam starts, so none carries kNRJoined yet. The flag goes on the later
  // note of a pair, not on the one the beam comes from.
  attachBeams(t.rows.get(), t.counts, t.positions);
  EXPECT_TRUE(t.at(1, 0).flags & kNRJoined) << "joined to the beam before it";
  EXPECT_FALSE(t.at(3, 0).flags & kNRJoined) << "the rest between is passed over; the stems differ";
  EXPECT_TRUE(t.at(4, 0).flags & kNRJoined) << "a note drawn on another stave can go either way";

  t.read(cat({noteOf(5), noteRec({.sameTime = true, .split = true}), noteRec({.sameTime = true, .timeless = true})}));
  // Three entries sound together here. The split one counts on request, and the timeless one in
  // neither case, which gives 1 and then 2.
  EXPECT_EQ(calcMaxVoices(t.rows.get(), t.counts, t.positions, false), 1);
  EXPECT_EQ(calcMaxVoices(t.rows.get(), t.counts, t.positions, true), 2);
  OneVoice = true;
  // OneVoice overrides the count of 2. It is a global, so it is cleared again before the remaining
  // checks.
  EXPECT_EQ(calcMaxVoices(t.rows.get(), t.counts, t.positions, true), 1);
  OneVoice = false;
  EXPECT_EQ(concurrentVoices(t.rows[0], t.counts[0]), 1);
  t.at(0, 1).voice = 2;
  EXPECT_EQ(concurrentVoices(t.rows[0], t.counts[0]), 2);
  EXPECT_FALSE(isSingleVoiceNote(t.rows[0], t.counts[0]));
  EXPECT_TRUE(sameVoiceAsConcurrentNote(2, t.rows[0], t.counts[0]));
  EXPECT_FALSE(sameVoiceAsConcurrentNote(1, t.rows[0], t.counts[0]));
}

// ---- Writing back ----

TEST_F(BarTableTest, AnUnchangedTableWritesTheSameBytes) {
  const Bytes bar = cat({timeSigRec(4, 5), tupletRec(32, 3, 15, 0, true), noteOf(4), noteOf(4), noteOf(4),
                         fingeringRec({0x12, 0x34, 0, 0, 0}, 5), noteRec({.heads = {12, 16}}), slurRec(0),
                         restRec({.value = 6}), barlineRec()});
  numberedBoxes(12);
  BarBuffer buffer(bar);
  Table t;
  t.read(bar, 0);
  const int end = setEasyMusic(buffer.data(), 0, buffer.length, t.rows.get(), t.counts, t.positions, 0, nullptr, false,
                               static_cast<int>(buffer.bytes.size()));
  EXPECT_EQ(end, buffer.length);
  EXPECT_EQ(buffer.bar(), bar);
  EXPECT_EQ(readScan.nBoxes, 12);
  EXPECT_EQ(readScan.boxes[1][0], 10) << "the tuplet's box is back at its place";
  EXPECT_EQ(readScan.boxes[5][0], 50) << "and the fingering's";

  Table empty;
  EXPECT_EQ(setEasyMusic(buffer.data(), 4, 4, empty.rows.get(), empty.counts, 0, 0, nullptr, false, -1), 4)
      << "an empty range";
}

// The edits keep each record's length, so the offsets stay 0 and 6 for the chords, 12 for the
// slur, 17 for the rest, and 19 and 25 for the beamed notes. No room to grow is needed, which is
// why a capacity of -1 will do.
TEST_F(BarTableTest, WritingChangesVoicesValuesAndMarks) {
  const Bytes bar = cat({noteRec({.cross = 3, .mark = true}), noteRec({.voice = 2, .sameTime = true}), slurRec(3),
                         restRec({.mark = true}), noteRec({.value = 4, .beamed = true, .beamStart = true}),
                         noteRec({.value = 4, .beamed = true, .beamStart = true})});
  BarBuffer buffer(bar);
  Table t;
  t.read(bar);
  t.at(0, 1).voice = 1;
  t.at(1, 0).voice = 1;  // the rest
  t.at(1, 0).value = 6;
  t.at(1, 0).flags |= kNRHiddenRest;
  t.at(0, 0).dots = 1;
  t.at(0, 0).value = 5;
  // Both notes were read as beam starts. This call marks the second as joined, and the writing
  // turns that into a cleared beam start bit.
  attachBeams(t.rows.get(), t.counts, t.positions);
  const int end =
      setEasyMusic(buffer.data(), 0, buffer.length, t.rows.get(), t.counts, t.positions, -1, nullptr, true, -1);
  ASSERT_EQ(end, buffer.length);
  const Bytes out = buffer.bar();
  const NoteRecord first(&out[0]), second(&out[6]);
  EXPECT_EQ(out[1], noteRec({.dots = 1})[1]) << "a dotted quarter, the working mark cleared";
  // The table reads placement 3 as crossStave 0, so it cannot carry this setting. The writing has
  // to leave the record's own value standing.
  EXPECT_EQ(first.crossStave(), 3) << "a fixed placement stays fixed";
  EXPECT_TRUE(second.sameTime()) << "the second chord still sounds with the first";
  EXPECT_EQ(second.voice(), 1);
  EXPECT_EQ(GroupRecord(&out[12]).voice(), 1) << "the slur takes the voice of the rest after it";
  EXPECT_EQ(Bytes(out.begin() + 17, out.begin() + 19), restRec({.value = 6, .voice = 1, .hidden = true}))
      << "a half rest in voice 1, hidden, the working mark cleared";
  // In this byte 0x40 says beamed and 0x80 says beam start, so the mask 0xC0 checks both together.
  EXPECT_EQ(static_cast<uint8_t>(out[19 + 4]) & 0xC0, 0xC0) << "the first beamed note starts its beam";
  EXPECT_EQ(static_cast<uint8_t>(out[25 + 4]) & 0xC0, 0x40) << "the second is joined to it";
}

TEST_F(BarTableTest, AddedTupletsAndFingeringsAreInsertedWithTheirBoxes) {
  CurrentScoreVersion = 2;
  const Bytes headless{0x04, 0, 0, 0, 0};
  const Bytes bar = cat({noteOf(4), noteOf(4), headless, noteOf(4), barlineRec()});
  numberedBoxes(4);  // the notes 0, 10, 20 and the barline 30: a chord without heads has no box
  BarBuffer buffer(bar);
  Table t;
  t.read(bar, 0);
  // The fields are a real length of 32 * 8 = 256 units, last position 2, three notes and a nominal
  // eighth. The box is left empty on purpose, so the writing must find one.
  t.at(0, 0).tuplet = {32, 2, 3, 15, {}, kNRTupletBracket};
  t.at(2, 0).fingeringFlags |= kNRFingering;
  t.at(2, 0).fingering[0] = 0x33;
  const int end = setEasyMusic(buffer.data(), 0, buffer.length, t.rows.get(), t.counts, t.positions, 0, nullptr, false,
                               static_cast<int>(buffer.bytes.size()));
  const Bytes expected = cat({tupletRec(32, 3, 15, 0, true), noteOf(4), noteOf(4), headless,
                              fingeringRec({0x33, 0, 0, 0, 0}, 2), noteOf(4), barlineRec()});
  // Both new records take room in the bytes and in the object table. The headless chord is copied
  // through in its place but must not shift the box numbering.
  ASSERT_EQ(end, static_cast<int>(expected.size()));
  EXPECT_EQ(buffer.upTo(end), expected);
  ASSERT_EQ(readScan.nBoxes, 6);
  const int x1[6] = {0, 0, 10, 20, 20, 30};  // tuplet, note, note, fingering, note, barline
  for (int i = 0; i < 6; ++i) EXPECT_EQ(readScan.boxes[i][0], x1[i]) << "object " << i;
  EXPECT_EQ(readScan.boxes[0][3], 100) << "without a box of its own the tuplet takes its note's, flattened";
  EXPECT_EQ(readScan.boxes[3][3], 102) << "and so does the fingering";
  EXPECT_EQ(readScan.boxSeconds[0], 0.0f);
  EXPECT_EQ(readScan.boxSeconds[4], 2.0f) << "the per-object words move with their boxes";
}

// The table asks for one more object than the page can hold. The notes themselves are still
// written, so the bar comes back unchanged and the object count stays at the limit.
TEST_F(BarTableTest, AFullPageRefusesNewObjectsAndSaysSo) {
  const Bytes bar = cat({noteOf(4), noteOf(4), noteOf(4)});
  numberedBoxes(kMaxBoxes);
  BarBuffer buffer(bar);
  Table t;
  t.read(bar, 0);
  t.at(0, 0).tuplet = {32, 2, 3, 15, {}, 0};
  const int end = setEasyMusic(buffer.data(), 0, buffer.length, t.rows.get(), t.counts, t.positions, 0, nullptr, false,
                               static_cast<int>(buffer.bytes.size()));
  EXPECT_EQ(end, buffer.length) << "the tuplet record is not written";
  EXPECT_EQ(buffer.bar(), bar);
  EXPECT_EQ(readScan.nBoxes, kMaxBoxes);
  const auto alerts = Alert_History();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].params[0].find(u"4096"), std::u16string::npos);
  setEasyMusic(buffer.data(), 0, buffer.length, t.rows.get(), t.counts, t.positions, 0, nullptr, false,
               static_cast<int>(buffer.bytes.size()));
  EXPECT_EQ(Alert_History().size(), 1u) << "told once while the page stays full";
}

TEST_F(BarTableTest, ABarWithoutRoomToGrowIsLeftAsItWas) {
  const Bytes bar = cat({noteOf(4), noteOf(4), noteOf(4)});
  BarBuffer buffer(bar);
  Table t;
  t.read(bar);
  // A tuplet record takes 5 bytes and the capacity leaves 4, one too few. The refusal must come
  // before any byte is moved.
  t.at(0, 0).tuplet = {32, 2, 3, 15, {}, 0};
  EXPECT_EQ(setEasyMusic(buffer.data(), 0, buffer.length, t.rows.get(), t.counts, t.positions, -1, nullptr, false,
                         buffer.length + 4),
            buffer.length);
  EXPECT_EQ(buffer.bar(), bar);
}

TEST_F(BarTableTest, WritingIntoAChannelMovesWhatFollowsTheBar) {
  const Bytes bar = cat({tupletRec(32, 3, 15), noteOf(4), noteOf(4), noteOf(4)});
  const Bytes after = cat({barlineRec(), noteOf(6), Bytes{kEndOfSegment}});
  setChannel(2, cat({bar, after}));
  Table t;
  t.read(bar);
  // A count of 0 means no tuplet, so the other tuplet fields may keep their old values.
  t.at(0, 0).tuplet.count = 0;  // the tuplet is dropped
  // The tuplet record is 5 bytes long, so the notes start at 5, 11 and 17 and the barline at 23.
  // Dropping the tuplet moves each of them down by 5, while an offset of 0 has nowhere to go.
  int offsets[4] = {5, 11, static_cast<int>(bar.size()), 0};
  const int end = setEasyMusic(manuscriptArea[2], 0, static_cast<int>(bar.size()), t.rows.get(), t.counts, t.positions,
                               -1, offsets, false, -1);
  EXPECT_EQ(end, 18);
  EXPECT_EQ(channelBytes(2), cat({noteOf(4), noteOf(4), noteOf(4), after}));
  // The channel's used length must shrink with the bar, or stale bytes would be read after the
  // moved end marker.
  EXPECT_EQ(manuscriptPtr[2], 18 + static_cast<int>(after.size()));
  EXPECT_EQ(offsets[0], 0) << "the first note moved to the start";
  EXPECT_EQ(offsets[1], 6);
  EXPECT_EQ(offsets[2], 18) << "the barline after the bar";
  EXPECT_EQ(offsets[3], 0);
}

// No note follows the fingering, so no entry can hold it. The writing carries it over separately
// and places it after the last entry, which changes the record order but not the length.
TEST_F(BarTableTest, AFingeringNoNoteTookIsKept) {
  const Bytes bar = cat({noteOf(5), fingeringRec({0x21, 0, 0, 0, 0}, 5), restRec({})});
  BarBuffer buffer(bar);
  Table t;
  t.read(bar);
  t.at(1, 0).voice = 1;
  const int end = setEasyMusic(buffer.data(), 0, buffer.length, t.rows.get(), t.counts, t.positions, -1, nullptr, false,
                               static_cast<int>(buffer.bytes.size()));
  EXPECT_EQ(end, buffer.length);
  EXPECT_EQ(buffer.upTo(end), cat({noteOf(5), restRec({.voice = 1}), fingeringRec({0x21, 0, 0, 0, 0}, 5)}))
      << "the user's fingering stays in the bar";
}

// The deleted note led its position, so the rest becomes the first record there. Its same-time bit
// has to be cleared, since it would otherwise tie the rest to whatever comes before it.
TEST_F(BarTableTest, ADeletedEntryTakesItsRecordAndBoxAway) {
  const Bytes bar = cat({noteOf(5), restRec({.sameTime = true}), noteOf(6)});
  numberedBoxes(3);
  BarBuffer buffer(bar);
  Table t;
  t.read(bar, 0);
  t.at(0, 0).voice = kNoVoice;
  const int end =
      setEasyMusic(buffer.data(), 0, buffer.length, t.rows.get(), t.counts, t.positions, 0, nullptr, false, -1);
  EXPECT_EQ(buffer.upTo(end), cat({restRec({}), noteOf(6)})) << "the rest no longer sounds with a deleted note";
  EXPECT_EQ(readScan.nBoxes, 2);
  // The first box went with the note, so the rest's box, with 10 as its first word, moves down to
  // index 0 and stays in step with the records.
  EXPECT_EQ(readScan.boxes[0][0], 10);
}

}  // namespace
