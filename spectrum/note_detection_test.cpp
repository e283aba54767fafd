// Tests of the clean-up of new notes and of the tuning correction.
#include "spectrum/note_detection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "rhythm/stage/rhythm_stage.h"
#include "song/engine.h"
#include "song/engine_settings.h"
#include "song/note_storage.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "song/track_storage.h"
#include "song/view_state.h"
#include "spectrum/cut_away.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/instrument_models.h"
#include "spectrum/test_models.h"
#include "spectrum/test_track.h"

namespace {

class NoteDetectionTest : public AnalysisTest {
 protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    TQCreateEngineMutexes();
    g_TQnInstruments = 2;
    TQInstruments[0] = {};
    TQInstruments[0].program = 0;  // piano, two notes at once for the tests
    TQInstruments[0].polyphony = 2;
    TQInstruments[1] = {};
    TQInstruments[1].program = 40;  // violin
    TQInstruments[1].polyphony = 1;
    track().sampleBlockDuration = 0.01;
  }
  void TearDown() override {
    g_TQnInstruments = 0;
    AnalysisTest::TearDown();
  }

  NotesFound& add(float start, float end, uint8_t midi, uint32_t amplitude = 100, int32_t instrument = 0,
                  float cents = 0) {
    EXPECT_TRUE(TQAddNote(0));
    NotesFound& n = track().notes[track().nNotes - 1];
    n.startTime = n.origStartTime = n.harmonicStartTime = start;
    n.endTime = n.origEndTime = n.harmonicEndTime = end;
    n.purifiedStartTime = n.purifiedEndTime = -1;
    n.nPitches = 1;
    n.instrument = instrument;
    n.pitch[0].midiPitch = midi;
    n.pitch[0].pitchAmplitude = amplitude;
    n.pitch[0].frequency = 440.0f * std::pow(2.0f, (midi - 69 + cents / 100.0f) / 12.0f);
    return n;
  }
  uint32_t count() { return track().nNotes; }
  NotesFound& note(uint32_t i) { return track().notes[i]; }
};

TEST_F(NoteDetectionTest, ExcessSimultaneousNotesLoseTheQuietest) {
  struct Case {
    const char* what;
    uint32_t outerAmp, innerAmp1, innerAmp2;
    uint32_t expectGone;  // amplitude of the note that goes
  } cases[] = {
      {"quietest inside", 300, 200, 100, 100},
      {"quietest is the outer note", 50, 200, 100, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TQSetNumNotes(0, 0);
    add(0.0f, 1.0f, 60, c.outerAmp);
    add(0.02f, 0.98f, 64, c.innerAmp1);
    add(0.04f, 1.03f, 67, c.innerAmp2);
    add(0.05f, 0.9f, 72, 10, 1);  // another program: never counted
    removeExcessSimultaneousNotes(0);
    ASSERT_EQ(count(), 3u);
    for (uint32_t i = 0; i < count(); ++i) EXPECT_NE(note(i).pitch[0].pitchAmplitude, c.expectGone);
  }
}

TEST_F(NoteDetectionTest, BassAttackNeighboursAreRemoved) {
  struct Case {
    const char* what;
    uint8_t bass, other;
    float otherEnd;
    uint32_t left;
  } cases[] = {
      {"47 with a shorter 48 inside", 47, 48, 0.5f, 1},
      {"bass at 48 is not a bass note", 48, 49, 0.5f, 2},
      {"46 ending with the bass stays", 47, 46, 1.0f, 2},
      {"two semitones away stays", 40, 42, 0.5f, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TQSetNumNotes(0, 0);
    add(0.0f, 1.0f, c.bass);
    add(0.1f, c.otherEnd, c.other);
    removeNotesFromBassAttacks(0);
    EXPECT_EQ(count(), c.left);
    EXPECT_EQ(note(0).pitch[0].midiPitch, c.bass);
  }
}

TEST_F(NoteDetectionTest, SortingKeepsOldNotesAndPutsLongerFirst) {
  add(5.0f, 6.0f, 60);  // an old note stays where it is
  add(2.0f, 2.5f, 62);
  add(1.0f, 1.2f, 64);
  add(1.0f, 1.8f, 65);
  sortTQNotes(1);
  EXPECT_EQ(note(0).pitch[0].midiPitch, 60);
  EXPECT_EQ(note(1).pitch[0].midiPitch, 65);
  EXPECT_EQ(note(2).pitch[0].midiPitch, 64);
  EXPECT_EQ(note(3).pitch[0].midiPitch, 62);
}

TEST_F(NoteDetectionTest, ClippingResolvesOverlapsAndDropsTooShortNotes) {
  add(0.0f, 1.0f, 60);
  add(0.5f, 1.5f, 62);    // equal length: the later note starts at the earlier's end
  add(1.5f, 1.505f, 64);  // shorter than a block
  uint32_t first = 1;
  clipTQNotes(first);
  ASSERT_EQ(count(), 2u);
  EXPECT_FLOAT_EQ(note(1).startTime, 1.0f);
  EXPECT_FLOAT_EQ(note(1).harmonicStartTime, 1.0f);
  EXPECT_EQ(first, 1u);

  // A longer later note cuts the earlier one short.
  TQSetNumNotes(0, 0);
  add(0.0f, 1.0f, 60);
  add(0.5f, 3.0f, 62);
  first = 1;
  clipTQNotes(first);
  EXPECT_FLOAT_EQ(note(0).endTime, 0.5f);

  // With no old notes the sweep starts at the first note.
  TQSetNumNotes(0, 0);
  add(0.0f, 1.0f, 60);
  add(0.8f, 1.0f, 60);  // a shorter repeat inside the first note's end
  first = 0;
  clipTQNotes(first);
  EXPECT_EQ(count(), 1u);
  EXPECT_FLOAT_EQ(note(0).endTime, 1.0f);

  // The last old note removed: the first new note moves down.
  TQSetNumNotes(0, 0);
  add(0.0f, 0.004f, 60);
  add(1.0f, 2.0f, 62);
  first = 1;
  clipTQNotes(first);
  EXPECT_EQ(count(), 1u);
  EXPECT_EQ(first, 0u);
}

TEST_F(NoteDetectionTest, TuningMovesPitchesOnlyWithAClearMajority) {
  track().flags = kTQTrackNoAnalysisValues;  // the tuning update applies
  track().nSampleBlocks = 1000;
  // Three notes 30 cents flat: too few to judge.
  for (int i = 0; i < 3; ++i) add(i * 0.5f, i * 0.5f + 0.4f, 60, 100, 0, -30);
  updateNoteTuning(0, -1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(note(i).pitch[0].midiPitch, 60);

  // Ten pitches: eight 25 cents flat, two 20 cents sharp. The song is tuned
  // flat, so the two sharp pitches belong a semitone higher.
  TQSetNumNotes(0, 0);
  for (int i = 0; i < 8; ++i) add(i * 0.3f, i * 0.3f + 0.2f, 60, 100, 0, -25);
  for (int i = 8; i < 10; ++i) add(i * 0.3f, i * 0.3f + 0.2f, 62, 100, 0, 20);
  updateNoteTuning(0, -1);
  int moved = 0;
  for (uint32_t i = 0; i < count(); ++i) moved += note(i).pitch[0].midiPitch != (i < 8 ? 60 : 62);
  EXPECT_EQ(moved, 2);
  EXPECT_EQ(note(8).pitch[0].midiPitch, 63);
  EXPECT_EQ(note(9).pitch[0].midiPitch, 63);
  EXPECT_EQ(note(0).voiceTrackId & 1, 1);

  // The track's switch off: nothing changes.
  track().flags = 0;
  note(0).pitch[0].midiPitch = 60;
  updateNoteTuning(0, -1);
  EXPECT_EQ(note(0).pitch[0].midiPitch, 60);
}

// The driver over a frequency table holding a short melody.
class NoteDetectionDriverTest : public AnalysisTest {
 protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    TQCreateEngineMutexes();
    models.Instrument(0, 45, 81);
    makeWindow(150, 0.01);
    g_TQFirstNoteRead = 0;
    g_TQUIForScoring = false;
    track().nBarlines = 3;
  }
  void TearDown() override {
    freeUnCutAwayHarmonics();
    AnalysisTest::TearDown();
  }
  void tone(float f, uint32_t from, uint32_t to) {
    for (uint32_t b = from; b < to; ++b)
      for (uint32_t k = 1; k <= 3; ++k) addPeak(b, f * k, 200);
  }
  void melody() {
    tone(261.63f, 10, 40);   // C4
    tone(329.63f, 40, 70);   // E4
    tone(293.66f, 70, 100);  // D4
    tone(261.63f, 100, 130);
  }
  std::vector<uint8_t> pitches() {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < track().nNotes; ++i) out.push_back(track().notes[i].pitch[0].midiPitch);
    return out;
  }
  TestModels models;
};

TEST_F(NoteDetectionDriverTest, FindsTheNotesOfAMelodyInOrder) {
  melody();
  const TQNoteDetection found = tunewrightNotes(0, 0);
  EXPECT_EQ(found.analysedBlocks, 150u);
  EXPECT_EQ(found.rhythmFailure, 0);
  EXPECT_EQ(pitches(), (std::vector<uint8_t>{60, 64, 62, 60}));
  for (uint32_t i = 0; i < track().nNotes; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(track().notes[i].startTime, 0.1f + 0.3f * i, 1e-5);
    EXPECT_NEAR(track().notes[i].endTime, 0.4f + 0.3f * i, 1e-5);
  }
  EXPECT_EQ(track().nBarlines, 0u);             // no rhythm for the new notes: the old barlines go
  EXPECT_NEAR(track().scoreStart, 0.1f, 1e-5);  // the first analysis starts the score at its first note
}

TEST_F(NoteDetectionDriverTest, RedoesTheLastNotesFromTheBlockBefore) {
  melody();
  tunewrightNotes(0, 0);
  ASSERT_EQ(track().nNotes, 4u);
  track().notes[3].pitch[0].midiPitch = 99;  // a mark on the last note
  track().ftFirstBlockInMem = 0;
  // Dropping the last note and searching again from block 101 finds it
  // again from block 100, whose peaks are cleared.
  EXPECT_EQ(tunewrightNotes(101, 1).analysedBlocks, 150u);
  EXPECT_EQ(ftBlock(100)->nEntries, 0u);
  ASSERT_EQ(track().nNotes, 4u);
  EXPECT_EQ(track().notes[3].pitch[0].midiPitch, 60);
  EXPECT_NEAR(track().notes[3].startTime, 1.01f, 1e-5);
}

TEST_F(NoteDetectionDriverTest, NamesTheAnalysedTrackWithTheDefaultInstrument) {
  const std::u16string before(reinterpret_cast<const char16_t*>(g_TQDefaultInstrumentName));
  const std::u16string violin = u"Violin";
  std::copy(violin.c_str(), violin.c_str() + violin.size() + 1, g_TQDefaultInstrumentName);
  track().instrumentName[0] = 0;
  melody();
  tunewrightNotes(0, 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(track().instrumentName)), violin);
  std::copy(before.c_str(), before.c_str() + before.size() + 1, g_TQDefaultInstrumentName);
}

}  // namespace
