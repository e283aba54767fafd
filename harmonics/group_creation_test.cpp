// Tests of forming harmonic groups and notes from the chains of the slice
// buffer, range by range through the analysis driver's steps.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "audio_io/analysis_driver.h"
#include "audio_io/detected_pitch.h"
#include "harmonics/group_creation.h"
#include "harmonics/test_slice_window.h"
#include "song/note_blocks.h"
#include "song/note_queries.h"
#include "song/track_storage.h"

namespace {

// Lays tones into the slice window, runs the driver's formHarmonicGroupsOfRange over a range of
// blocks and compares the notes, groups, slice flags and globals left behind. The code under test
// works on globals, so the fixture resets them around each test, and fresh() does so between the
// cases of a table. Tests that form two ranges call shiftWindow between them, and their block
// numbers stay absolute through the shift. Notes that stand for earlier work come from
// earlierNote, and blocks() turns a note's times back into block numbers for comparison.
class GroupCreation : public SliceWindowTest {
 protected:
  void SetUp() override {
    SliceWindowTest::SetUp();
    // This global holds the largest total so far, so a louder tone in an earlier test would hide
    // the 1500 that the first test expects.
    g_TQPeakHarmonicTotalAmp = 0;
    g_TQUpdateScoreFromNote = 0;
    g_TQDisplayProbabilityAmplitudes = false;
  }
  void TearDown() override {
    g_TQStraightToNotes = true;
    g_TQDisplayProbabilityAmplitudes = false;
    SliceWindowTest::TearDown();
  }

  // Starts a case afresh: no notes, an empty window at block 0, the switches
  // at their defaults.
  void fresh() {
    TunewrightTrack& t = track();
    // The groups are freed while nNotes still tells how many notes own them; with the count zeroed
    // first the loop would free nothing.
    for (uint32_t i = 0; i < t.nNotes; ++i) freeTQNoteHarmonicGroupMemory(&t.notes[i], -1, TQRemovedGroup::Freed);
    t.nNotes = 0;
    std::memset(static_cast<void*>(g_TQHarmonicGroupsSlice), 0,
                g_TQHarmonicGroupSliceBufferSize * sizeof(HarmonicGroupsSlice));
    // Undoes the shiftWindow of the case before. The peak total and g_TQUpdateScoreFromNote are
    // left as they are, so a case that checks one of them sets it first.
    t.sliceFirstBlockInMem = 0;
    g_TQStraightToNotes = true;
    g_TQDisplayProbabilityAmplitudes = false;
  }

  uint32_t count() { return track().nNotes; }
  NotesFound& note(uint32_t i) { return track().notes[i]; }
  HarmonicGroup& group(uint32_t i) { return *note(i).pitch[0].harmonicGroup; }
  // A note's first and end sample block.
  std::pair<long, long> blocks(uint32_t i) {
    // The times are floats, so the quotient can land just beside a whole block; rounding keeps a
    // 39.9999 from reading as 39.
    return {std::lround(note(i).harmonicStartTime / kDuration), std::lround(note(i).harmonicEndTime / kDuration)};
  }
  // Moves the window on by s blocks, as the grid driver does between grids.
  void shiftWindow(uint32_t s) {
    // Source and destination overlap, hence memmove. After a shift by 16, slot 16 holds what slot
    // 32 held, and the first block has risen by 16 too, so absolute block 32 still names the same
    // slices. s must not exceed n, as n - s is unsigned.
    const uint32_t n = g_TQHarmonicGroupSliceBufferSize;
    std::memmove(static_cast<void*>(g_TQHarmonicGroupsSlice), g_TQHarmonicGroupsSlice + s,
                 (n - s) * sizeof(HarmonicGroupsSlice));
    std::memset(static_cast<void*>(g_TQHarmonicGroupsSlice + (n - s)), 0, s * sizeof(HarmonicGroupsSlice));
    track().sliceFirstBlockInMem += static_cast<int32_t>(s);
  }
  // A note made earlier by hand over absolute blocks [first, end) at f, its
  // group carrying the micro id.
  void earlierNote(uint32_t first, uint32_t end, float f, uint32_t microId) {
    // A failed assertion here leaves only this helper, not the test that called it. The new note
    // is taken to be the last of the track.
    ASSERT_TRUE(TQAddNote(0));
    NotesFound& n = note(count() - 1);
    setDefaultNoteProperties(&n, 1);
    n.startTime = n.origStartTime = n.harmonicStartTime = static_cast<float>(first * kDuration);
    n.endTime = n.origEndTime = n.harmonicEndTime = static_cast<float>(end * kDuration);
    n.pitch[0].frequency = f;
    n.pitch[0].midiPitch = getSemitoneFromFrequency(f, 440.0f);
    ASSERT_TRUE(CreateHarmonicGroupForNotePitch(&n, 0, 1));
    HarmonicGroup* g = n.pitch[0].harmonicGroup;
    g->microId = microId;
    // Blocks of a group count from the start of its note, so the loop begins at 0 whatever first
    // is.
    for (int32_t b = 0; b < g->endBlock; ++b) g->frequency[b] = f;
  }
};

TEST_F(GroupCreation, AChainOfOnePitchBecomesOneGroupAndOneNote) {
  // The group made next must take this very id, which is checked below as undoId 7.
  g_TQNextUndoId = 7;
  tone(10, 30, 220, 5, {1000, 500});
  // Only the chain's first block gets a candidate, and the whole group is expected to carry its
  // instrument.
  at(10).slices[0].candidates[0].id = 12;
  formHarmonicGroupsOfRange(0, 48, 48, setTQNoteFreqPitchAndAmp);
  ASSERT_EQ(count(), 1u);
  EXPECT_EQ(blocks(0), std::make_pair(10L, 40L));
  EXPECT_EQ(note(0).purifiedStartTime, -1.0f);
  const HarmonicGroup& g = group(0);
  EXPECT_EQ(g.startBlock, 0) << "relative to the note";
  EXPECT_EQ(g.endBlock, 30);
  EXPECT_EQ(g.flags, kTQGroupFromSlices | kTQGroupPolyphonic);
  EXPECT_EQ(g.microId, 5u);
  EXPECT_EQ(g.undoId, 7u);
  EXPECT_GE(g_TQNextUndoId, 8u) << "its id is taken (the note's pitch measure copies the group under ids of its own)";
  EXPECT_EQ(g.candidates[0].instrumentId, 12);
  EXPECT_EQ(g.nHarmonics, kTQMaxHarmonics);
  EXPECT_EQ(g.harmonics[1]->multiple, 2);
  // The tone covers blocks 10 to 39, so its last block is 29 relative to the note.
  EXPECT_FLOAT_EQ(g.frequency[29], 220.0f);
  EXPECT_DOUBLE_EQ(harmonicBlockAmp(&g, 0, 29, 0), 1000);
  EXPECT_DOUBLE_EQ(harmonicBlockAmp(&g, 1, 0, 0), 500);
  EXPECT_DOUBLE_EQ(harmonicBlockAmp(&g, 2, 0, 0), 0) << "the slices have two partials";
  // Both partials of a block add up: 1000 + 500.
  EXPECT_DOUBLE_EQ(g_TQPeakHarmonicTotalAmp, 1500);
  EXPECT_TRUE(at(20).slices[0].flags & kTQSliceLinkedMain);
  EXPECT_FALSE(at(20).slices[0].flags & kTQSliceKeep) << "a formed chain is no longer kept";
}

TEST_F(GroupCreation, SimultaneousPitchesBecomeSeparateNotes) {
  tone(10, 30, 220, 1);
  tone(12, 20, 330, 2);
  tone(12, 20, 440, 3);
  // The tones were laid in order, so slot 2 is the 440 Hz tone in blocks 12 to 31, where all three
  // sound. Each block of its chain gets the flag.
  at(12).slices[2].flags |= kTQSlicePercussion;
  for (uint32_t b = 13; b < 32; ++b) at(b).slices[2].flags |= kTQSlicePercussion;
  formHarmonicGroupsOfRange(0, 48, 48, setTQNoteFreqPitchAndAmp);
  ASSERT_EQ(count(), 3u);
  EXPECT_EQ(blocks(0), std::make_pair(10L, 40L));
  EXPECT_EQ(blocks(1), std::make_pair(12L, 32L));
  EXPECT_FLOAT_EQ(group(1).frequency[0], 330.0f);
  const HarmonicGroup& drum = group(2);
  EXPECT_TRUE(drum.flags & kTQGroupPercussive);
  // A percussive group describes its harmonics by ratio and leaves the multiple at 0, where a
  // tonal group has multiple 2 for its second harmonic. By index 6 the ratios have run out and
  // read 0.
  EXPECT_EQ(drum.harmonics[1]->multiple, 0);
  EXPECT_FLOAT_EQ(drum.harmonics[1]->ratio, 1.593f);
  EXPECT_FLOAT_EQ(drum.harmonics[6]->ratio, 0.0f);
}

TEST_F(GroupCreation, TooShortChainsMakeNoNote) {
  // 10 ms of unbroken slices are needed: two blocks of 5.8 ms.
  struct Case {
    const char* what;
    uint32_t blocks;
    uint32_t notes;
  } cases[] = {{"one block", 1, 0}, {"two blocks", 2, 1}};
  // One block lasts 5.8 ms, below the 10 ms of kTQMinChainRun; two last 11.6 ms and pass.
  for (const Case& c : cases) {
    fresh();
    tone(10, c.blocks, 220, 1);
    formHarmonicGroupsOfRange(0, 48, 48, setTQNoteFreqPitchAndAmp);
    EXPECT_EQ(count(), c.notes) << c.what;
  }
}

TEST_F(GroupCreation, BridgedGapsRepeatTheBlockBefore) {
  // Blocks 30 and 31 are left out of the tone. Block 29 gets values of its own, so that a gap
  // filled from it can be told from one filled from block 32, which still has 220 Hz. Relative to
  // the note the gap is blocks 20 and 21.
  tone(10, 40, 220, 1, {1000, 500}, {30, 31});
  HarmonicGroupSlice& before = at(29).slices[0];
  before.fundamental = 221;
  before.partials[0].amplitude = 777;
  before.partials[0].phase = 1.0f;
  formHarmonicGroupsOfRange(0, 64, 64, setTQNoteFreqPitchAndAmp);
  ASSERT_EQ(count(), 1u);
  const HarmonicGroup& g = group(0);
  for (int32_t b : {20, 21}) {
    EXPECT_FLOAT_EQ(g.frequency[b], 221.0f) << b;
    EXPECT_DOUBLE_EQ(harmonicBlockAmp(&g, 0, b, 0), 777) << b;
    EXPECT_NEAR(harmonicBlockPhase(&g, 0, b, 0), 1.0, 1e-3) << b;
  }
  EXPECT_FLOAT_EQ(g.frequency[22], 220.0f);
}

TEST_F(GroupCreation, AChainContinuedAcrossTheWindowShiftGrowsItsNote) {
  // Tones from block 20; the first range [16, 32) cuts them at its end, the
  // window then moves on by a grid and the second range [32, 48) finds them
  // again before it.
  struct Case {
    const char* what;
    uint32_t length;
    std::function<void()> between;
    std::vector<std::pair<long, long>> notes;
  } cases[] = {
      {"the note grows", 60, [] {}, {{20, 48}}},
      {"a pitch drifted by more than a semitone at the joint starts a new note",
       60,
       [&] {
         // From 220 to 260 Hz is about 2.9 semitones, beyond the 1.0 of
         // kTQMaxSemitonesForGroupJoining. The drift begins at block 28, before the joint at 32,
         // so the chain already differs from the finished note where the two meet.
         for (uint32_t b = 28; b < 80; ++b) at(b).slices[0].fundamental = 260;
       },
       {{20, 32}, {32, 48}}},
      {"too little of a drifted chain is left in the range",
       16,
       [&] {
         // The tone ends at block 36, which leaves blocks 32 to 35 in the second range. Those four
         // last about 23 ms, less than the 30 ms of kTQMinTrimmedChain, so no second note appears
         // although the pitch forbids a join.
         for (uint32_t b = 28; b < 36; ++b) at(b).slices[0].fundamental = 260;
       },
       {{20, 32}}},
      {"a percussive chain does not join a tonal note",
       60,
       [&] {
         // The first range has already made a tonal note from these slices; flagging them
         // afterwards changes only what the second range sees.
         for (uint32_t b = 20; b < 80; ++b) at(b).slices[0].flags |= kTQSlicePercussion;
       },
       {{20, 32}, {32, 48}}},
  };
  for (const Case& c : cases) {
    fresh();
    tone(20, c.length, 220, 1);
    formHarmonicGroupsOfRange(16, 32, 64, setTQNoteFreqPitchAndAmp);
    ASSERT_EQ(count(), 1u) << c.what;
    EXPECT_TRUE(group(0).flags & kTQGroupCutAtRangeEnd) << c.what;
    c.between();
    shiftWindow(16);
    // Pretends that note 0 was already handed on, so that growing it has to bring the index back
    // to 0.
    g_TQUpdateScoreFromNote = 1;
    formHarmonicGroupsOfRange(32, 48, 80, setTQNoteFreqPitchAndAmp);
    std::vector<std::pair<long, long>> made;
    for (uint32_t i = 0; i < count(); ++i) made.push_back(blocks(i));
    EXPECT_EQ(made, c.notes) << c.what;
    // Only the first case passes both tests: the short drifted tone also ends with one note, but
    // that note has not grown. The grown group spans 48 - 20 = 28 blocks.
    if (c.notes.size() == 1 && c.length == 60) {
      EXPECT_EQ(group(0).endBlock, 28) << c.what;
      EXPECT_FLOAT_EQ(note(0).endTime, note(0).harmonicEndTime) << c.what;
      EXPECT_EQ(g_TQUpdateScoreFromNote, 0) << c.what << ": the grown note is handed on again";
    }
  }
}

// The measure the driver hands in sets the pitch of every note made and of
// every note a later range grows, and only those.
std::vector<std::pair<float, int>> g_measured;  // each measured note's start (s) and pitch
// Stands in for the real measure: it logs the call and writes the pitch 100 as a mark, which shows
// that the pitch found in the note afterwards is the measure's.
void recordMeasure(NotesFound* note, int pitch) {
  g_measured.emplace_back(note->harmonicStartTime, pitch);
  note->pitch[pitch].midiPitch = 100;
}

TEST_F(GroupCreation, TheHandedMeasureSetsEveryNoteMadeOrGrown) {
  g_measured.clear();
  tone(20, 60, 220, 1);
  tone(22, 4, 330, 2);  // over before the next range
  formHarmonicGroupsOfRange(16, 32, 64, recordMeasure);
  ASSERT_EQ(count(), 2u);
  EXPECT_EQ(g_measured.size(), 2u) << "each new note once";
  for (uint32_t i = 0; i < count(); ++i) EXPECT_EQ(note(i).pitch[0].midiPitch, 100) << i;
  g_measured.clear();
  shiftWindow(16);
  formHarmonicGroupsOfRange(32, 48, 80, recordMeasure);
  ASSERT_EQ(count(), 2u) << "the long tone grows its note";
  // Comparing the floats exactly is sound here, since growing a note moves its end and both values
  // are read from the same start field.
  const std::vector<std::pair<float, int>> grown = {{note(0).harmonicStartTime, 0}};
  EXPECT_EQ(g_measured, grown) << "only the grown note, at its pitch";
}

TEST_F(GroupCreation, AJoinPastAnOldEndRemovesTheLaterNoteItOvertakes) {
  earlierNote(20, 26, 220, 1);
  earlierNote(27, 30, 220, 2);  // the same pitch, ending before the grown note
  earlierNote(27, 60, 220, 3);  // ends after it
  // The tone has the micro id of the first note, which therefore grows from 26 to the range's end
  // at 48. The note over 27 to 30 then lies wholly within it at the same pitch and goes; the one
  // reaching 60 outlasts it and stays.
  tone(20, 40, 220, 1);
  formHarmonicGroupsOfRange(32, 48, 64, setTQNoteFreqPitchAndAmp);
  ASSERT_EQ(count(), 2u);
  EXPECT_EQ(blocks(0), std::make_pair(20L, 48L));
  EXPECT_EQ(blocks(1), std::make_pair(27L, 60L));
}

TEST_F(GroupCreation, ModeSwitchesDecideWhatIsFormed) {
  struct Case {
    const char* what;
    bool straight, probabilities;
    uint32_t notes;
    bool kept;
  } cases[] = {
      {"straight to notes", true, false, 1, false},
      {"no notes while the analysis runs", false, false, 0, true},
      {"probability display only keeps the slices", true, true, 0, true},
  };
  for (const Case& c : cases) {
    fresh();
    g_TQStraightToNotes = c.straight;
    g_TQDisplayProbabilityAmplitudes = c.probabilities;
    tone(10, 20, 220, 1);
    formHarmonicGroupsOfRange(0, 48, 48, setTQNoteFreqPitchAndAmp);
    EXPECT_EQ(count(), c.notes) << c.what;
    EXPECT_EQ((at(15).slices[0].flags & kTQSliceKeep) != 0, c.kept) << c.what;
    // The micro ids are saved by the first step of a range, so they are expected in each mode,
    // even where no note is formed.
    EXPECT_EQ(at(15).slices[0].savedMicroId, 1u) << c.what;
  }
}

TEST_F(GroupCreation, NoBufferNoWork) {
  // Without a buffer startHarmonicGroups returns false, and the later steps must not be reached.
  deallocateHarmonicGroupsSliceMemory();
  formHarmonicGroupsOfRange(0, 48, 48, setTQNoteFreqPitchAndAmp);
  EXPECT_EQ(count(), 0u);
}

TEST_F(GroupCreation, StoredGroupsAreFoundByBlockAndTrackId) {
  ASSERT_TRUE(allocateHarmonicGroupsMemory(true));
  g_TQNHarmonicGroups = 3;
  g_TQHarmonicGroup[0] = HarmonicGroup{};
  g_TQHarmonicGroup[0].startBlock = 0, g_TQHarmonicGroup[0].endBlock = 10, g_TQHarmonicGroup[0].trackId = 1;
  // Groups 1 and 2 are both copies over blocks 0 to 9 with track id 2, so a search for that track
  // has two matches and must return the lower index.
  g_TQHarmonicGroup[1] = g_TQHarmonicGroup[0];
  g_TQHarmonicGroup[1].trackId = 2;
  g_TQHarmonicGroup[2] = g_TQHarmonicGroup[1];
  EXPECT_EQ(getHarmonicGroupAtBlock(9, 2), 1) << "the first of the track";
  EXPECT_EQ(getHarmonicGroupAtBlock(10, 2), -1) << "the end block is outside";
  EXPECT_EQ(getHarmonicGroupAtBlock(0, 3), -1);
  deallocateHarmonicGroupsMemory();
}

}  // namespace
