// Tests of beat units and score timing: durations in beat units and
// seconds, the spacing of a duration, the rest that fills a gap, the walk to
// a voice's next note and the readers of kept score records.
#include "score/generate/score_timing.h"

#include <gtest/gtest.h>

#include <vector>

#include "score/doc/score_records.h"
#include "score/generate/layout_test_song.h"

namespace {

// Most tests are tables of entries and gaps run through the conversions, with values in units of
// 1/1024 of a whole note, where a quarter is 256. The rest table also measures every chosen rest
// again, tying selection and measurement together. The voice walk uses a small song of six notes,
// and the record readers get hand-written bytes, first whole and then cut short. Tempo and score
// version are globals, so tests that need them set them first.
TQNotationNoteDuration timingTuplet(int code, int state, int normal = 2, int actual = 3) {
  TQNotationNoteDuration e = layoutEntry(code);
  e.tupletNormal = static_cast<uint8_t>(normal);
  e.tupletActual = static_cast<uint8_t>(actual);
  e.tupletState = static_cast<uint8_t>(state);
  e.tupletUnitCode = static_cast<uint8_t>(code);
  return e;
}

TEST(ScoreTimingTest, BeatUnitsOfNotesDotsAndTuplets) {
  const struct {
    const char* name;
    TQNotationNoteDuration entry;
    // The same entry measured in both modes. Over a triplet the ordinary values add up to 3 x 85 =
    // 255, the whole-tuplet ones to 0 + 0 + 256.
    unsigned ordinary, wholeTuplet;
  } cases[] = {
      {"a quarter", layoutEntry(5), 256, 256},
      {"a dotted quarter", layoutEntry(5, 1), 384, 384},
      {"a double-dotted quarter", layoutEntry(5, 2), 448, 448},
      {"a 128th", layoutEntry(0), 8, 8},
      {"a triplet eighth that opens its triplet", timingTuplet(4, kTQTupletStart), 85, 0},
      {"a triplet eighth inside it", timingTuplet(4, kTQTupletInside), 85, 0},
      {"the triplet eighth credited with the whole triplet", timingTuplet(4, kTQTupletEnd), 85, 256},
      {"a dotted triplet eighth ignores its dot",
       [] {
         // The dot is added after the tuplet is set up; 128 x 1.5 x 2 / 3 would be 128, but the
         // expected value stays at 85.
         TQNotationNoteDuration e = timingTuplet(4, kTQTupletStart);
         e.dots = 1;
         return e;
       }(),
       85, 0},
      {"equal counts are no tuplet", timingTuplet(4, kTQTupletEnd, 3, 3), 128, 128},
      {"an actual count of 0 is no tuplet", timingTuplet(4, kTQTupletEnd, 2, 0), 128, 128},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(calcBeatUnitsFromDuration(&c.entry, false), c.ordinary) << c.name;
    // An ordinary entry gives the same units in both modes; only a true tuplet member, with
    // unequal counts, differs.
    EXPECT_EQ(calcBeatUnitsFromDuration(&c.entry, true), c.wholeTuplet) << c.name;
  }
}

TEST(ScoreTimingTest, SecondsAtTheSongTempo) {
  // The tempo counts beats of the denominator's value, so one beat lasts 60 / 120 = 0.5 seconds in
  // each of the next three checks, whatever its length in units.
  g_TQTempo = 120;
  EXPECT_FLOAT_EQ(convertBeatUnitsToSecs(256, 4), 0.5f) << "a quarter at 120 in 4/4";
  EXPECT_FLOAT_EQ(convertBeatUnitsToSecs(128, 8), 0.5f) << "an eighth at 120 in 6/8";
  EXPECT_FLOAT_EQ(convertBeatUnitsToSecs(512, 2), 0.5f) << "a half at 120 in 2/2";
  const TQNotationNoteDuration threeBars = layoutBarRest(3);
  // Three bars of 3/4: 3 x 3 x 256 units, 4.5 seconds; without whole bars
  // only the rest's own value counts.
  EXPECT_FLOAT_EQ(convertTimingToSecs(&threeBars, 3, 4, true, false), 4.5f);
  // The 2 seconds are four quarter beats, or 1024 units: without whole bars the rest counts as one
  // whole rest, and neither its three bars nor the numerator matters.
  EXPECT_FLOAT_EQ(convertTimingToSecs(&threeBars, 3, 4, false, false), 2.0f);
  g_TQTempo = 0;
  // Read as 1, this tempo makes a quarter last 60 seconds.
  EXPECT_GT(convertBeatUnitsToSecs(256, 4), 0.0f) << "a tempo of 0 is read as 1, not divided by";
  // The tempo outlives this test, so it is put back to a usable value.
  g_TQTempo = 120;
}

TEST(ScoreTimingTest, SpacingHasAFloorAndACap) {
  // The width is quarters x 2 x factor. A dotted half at 0.5 gives 3 x 2 x 0.5 = 3 mm, while a
  // 128th would get 0.0625 mm and is raised to the floor.
  const struct {
    TQNotationNoteDuration entry;
    double factor, width;
  } cases[] = {
      {layoutEntry(0), 1.0, 0.5},  // a 128th: the floor
      {layoutEntry(5), 1.0, 2.0},    {layoutEntry(5), 1.5, 3.0},
      {layoutEntry(7), 1.0, 8.0},  // a whole note: four quarters, the cap
      {layoutEntry(8), 1.0, 8.0},  // longer counts no more
      {layoutEntry(6, 1), 0.5, 3.0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(calcNoteSpacing(&c.entry, c.factor), c.width) << int(c.entry.valueCode) << " x" << c.factor;
}

TEST(ScoreTimingTest, RestsFillAGapWithoutCrossingTheMetre) {
  const struct {
    const char* name;
    // Both count units from the barline: 256 in 4/4 is beat 2, and 768 is what remains of the
    // bar's 1024.
    unsigned position, toFill;
    // The code names the beat's note value: 4, an eighth, for 6/8 and 7/8, and 5, a quarter, for
    // the others.
    int numerator, beatCode;
    unsigned units;
    int code, dots;
  } cases[] = {
      {"4/4: a quarter rest ends on the half bar", 256, 768, 4, 5, 256, 5, 0},
      {"4/4: a whole bar", 0, 1024, 4, 5, 1024, 7, 0},
      {"4/4: the second half", 512, 512, 4, 5, 512, 6, 0},
      {"4/4: an eighth off the beat", 128, 896, 4, 5, 128, 4, 0},
      {"4/4: fewer than 8 units still give a 128th rest", 0, 4, 4, 5, 8, 0, 0},
      {"6/8: a dotted quarter, three eighths", 0, 768, 6, 4, 384, 5, 1},
      {"6/8: an eighth off the group", 128, 640, 6, 4, 128, 4, 0},
      {"3/4: a whole bar as a dotted half", 0, 768, 3, 5, 768, 6, 1},
      {"3/4: a quarter on beat 2", 256, 512, 3, 5, 256, 5, 0},
      {"5/4: its group of three beats", 0, 1280, 5, 5, 768, 6, 1},
      {"5/4: the two beats after the group", 768, 512, 5, 5, 512, 6, 0},
      {"7/8: the group stops at its end", 256, 640, 7, 4, 128, 4, 0},
  };
  for (const auto& c : cases) {
    TQNotationNoteDuration e = layoutEntry(0);
    // The entry starts with leftover triplet counts and a beam value, so the checks on 1, 1 and 0
    // below prove that a chosen rest clears them.
    e.tupletNormal = 2;
    e.tupletActual = 3;
    e.beamOrBars = 5;
    // In 7/8 at 256, the group of three eighths ends at 384. Although 640 units are free, only 128
    // remain inside the group, so an eighth rest comes back.
    EXPECT_EQ(calcRestDurationFromBeatUnits(e, c.position, c.toFill, c.numerator, c.beatCode), c.units) << c.name;
    EXPECT_EQ(e.valueCode, c.code) << c.name;
    EXPECT_EQ(e.dots, c.dots) << c.name;
    EXPECT_EQ(e.tupletNormal, 1) << c.name;
    EXPECT_EQ(e.tupletActual, 1) << c.name;
    EXPECT_EQ(e.beamOrBars, 0) << c.name;
    // Measured again, the entry must give the returned units; a leftover triplet ratio would show
    // up here as a different number.
    EXPECT_EQ(calcBeatUnitsFromDuration(&e, true), c.units) << c.name << ": the entry holds the rest chosen";
  }
}

TEST_F(LayoutSongTest, TheNextNoteOfAVoiceSkipsChordMembersAndOtherVoices) {
  // Index order matters here, because the search only goes forward from the given index. The notes
  // of the voices are interleaved so that every kind of skip lies between two matches.
  addScored(0.0f, 0.5f, 60, {layoutEntry(5)});               // 0: stave 0 voice 0
  addScored(0.0f, 0.5f, 64, {layoutEntry(5)}, {}, 0, 0, 0);  // 1: a further pitch of 0
  addScored(0.0f, 1.0f, 48, {layoutEntry(6)}, {}, 0, 1);     // 2: voice 1
  addScored(0.0f, 1.0f, 43, {layoutEntry(6)}, {}, 1, 0);     // 3: stave 1
  addScored(0.5f, 1.0f, 62, {layoutEntry(5)});               // 4: stave 0 voice 0
  addScored(1.0f, 2.0f, 50, {layoutEntry(6)}, {}, 0, 1);     // 5: voice 1
  // From note 0 the walk passes the chord member 1, voice 1 at note 2 and stave 1 at note 3 before
  // it stops at 4.
  EXPECT_EQ(nextNoteInVoice(0, 0, 0, 0), 4u);
  EXPECT_EQ(nextNoteInVoice(2, 0, 0, 1), 5u);
  // Note 5 still follows, but it belongs to voice 1, so the walk ends at the note count.
  EXPECT_EQ(nextNoteInVoice(4, 0, 0, 0), count()) << "the last note of a voice";
  EXPECT_EQ(nextNoteInVoice(3, 0, 1, 0), count());
  // Starting from the track's last note, the search has nothing left to look at and returns the
  // count at once.
  EXPECT_EQ(nextNoteInVoice(count() - 1, 0, 0, 1), count());
}

TEST(ScoreTimingTest, KeptRecordsAreReadLastOneWinningAndWithinTheirBytes) {
  // Record lengths are looked up for the global score version, so it must be set before any reader
  // runs.
  CurrentScoreVersion = 5;
  // A tie (group type 2) drawn above, a rest with fermata mark 2, a note
  // record of one head (line 18, sharp), stem down, beamed, cue size.
  std::vector<unsigned char> bytes = {150,
                                      32,
                                      0,
                                      40,
                                      0x85,  // tie: 40, -5
                                      150,
                                      32,
                                      0,
                                      12,
                                      0x03,  // a later tie: 12, 3
                                      5,
                                      0x08,  // rest, mark 2
                                      4 | (1 << 3),
                                      0x14,
                                      0x08,
                                      0x81,
                                      0x60,
                                      18 | (2 << 5)};
  TQNotationNoteDuration e = layoutEntry(5);
  e.attachedRecords = bytes.data();
  e.attachedLength = static_cast<uint32_t>(bytes.size());
  // The -1 start values match none of the expected results, so a reader that wrote nothing would
  // be noticed.
  int first = -1, second = -1;
  EXPECT_TRUE(getQuilloraTieData(&e, &first, &second));
  // Both ties match, and the second overwrites the first tie's 40 and -5.
  EXPECT_EQ(first, 12);
  // The later tie's last byte, 0x03, lacks the top bit that marks a curve drawn above, so the
  // height comes out positive. The first tie's 0x85 would have given -5.
  EXPECT_EQ(second, 3);
  int mark = -1;
  getQuilloraRestData(&e, &mark);
  // Bits 2 and 3 of 0x08 hold the mark: 8 >> 2 = 2.
  EXPECT_EQ(mark, 2);
  int line = -1, accidental = -1, marks = -1, articulations = -1, shape = -1;
  char cross = -1;
  // Each flag starts as the opposite of its expected result, so an output that was never written
  // fails its check.
  bool cue = false, grace = true, down = false, beamed = false, beamStart = true;
  getQuilloraNoteData(&e, &line, &accidental, &cross, &marks, &articulations, &cue, &shape, &grace, &down, &beamed,
                      &beamStart);
  // The head byte holds the line in its low five bits and the accidental above them: 18 + 2 x 32 =
  // 82.
  EXPECT_EQ(line, 18);
  EXPECT_EQ(accidental, 2);
  EXPECT_EQ(cross, 1);
  EXPECT_EQ(marks, 0);
  EXPECT_EQ(articulations, 1);
  EXPECT_TRUE(cue);
  EXPECT_EQ(shape, 0);
  EXPECT_FALSE(grace);
  EXPECT_TRUE(down);
  EXPECT_TRUE(beamed);
  EXPECT_FALSE(beamStart);

  // Cut inside the note record: the record that would run past the kept
  // bytes is not read, and outputs keep their values.
  e.attachedLength = static_cast<uint32_t>(bytes.size() - 1);
  // The missing byte is the note record's only head. The whole record is dropped, not just that
  // head, so line keeps the -7 set here. The null outputs also show that each one is optional.
  line = -7;
  getQuilloraNoteData(&e, &line, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr);
  EXPECT_EQ(line, -7);
  // The tie record is five bytes long, so with three declared there is no whole record to visit,
  // and the function reports that none was found.
  e.attachedLength = 3;  // inside the first tie
  EXPECT_FALSE(getQuilloraTieData(&e, &first, &second));
  // The length is still 3 here, so the null pointer itself has to end the walk.
  e.attachedRecords = nullptr;
  EXPECT_FALSE(getQuilloraTieData(&e, nullptr, nullptr));
}

}  // namespace
