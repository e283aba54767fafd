// Tests of the note search in frequency-table blocks.
#include "spectrum/note_search.h"

#include <gtest/gtest.h>

#include <cmath>

#include "song/engine.h"
#include "song/track_storage.h"
#include "spectrum/cut_away.h"
#include "spectrum/test_models.h"
#include "spectrum/test_track.h"

namespace {

// Runs the note search on small synthetic tracks with known peaks and models. The fixture supplies
// the block window, a tone builder and instrument models; each test lays tones into blocks, runs
// the full search or one of its helpers, then reads the track's notes, the peaks or the returned
// values. Models must exist before a search, and the window must be long enough for the tone.
class NoteSearchTest : public AnalysisTest {
 protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    TQCreateEngineMutexes();
    // 200 blocks of 0.01 s give 2 s, so a tone over blocks 10 to 60 sounds from 0.10 s to 0.60 s.
    makeWindow(200, 0.01);
    closeFreqDivisor = thirdSemitoneDivisor;
  }
  void TearDown() override {
    freeUnCutAwayHarmonics();
    AnalysisTest::TearDown();
  }
  // A tone of `partials` harmonics of f over blocks [from, to).
  void tone(float f, uint32_t from, uint32_t to, uint8_t amplitude = 200, uint32_t partials = 3) {
    // Partials go in by rising frequency, so entry p of a block is partial p + 1; the cut-away
    // check relies on this.
    for (uint32_t b = from; b < to; ++b)
      for (uint32_t k = 1; k <= partials; ++k) addPeak(b, f * k, amplitude);
  }
  uint32_t notes() { return track().nNotes; }
  NotesFound& note(uint32_t i) { return track().notes[i]; }
  TestModels models;
};

TEST_F(NoteSearchTest, AHarmonicToneBecomesOneNoteAndIsCutAway) {
  models.Instrument(0, 45, 81);
  tone(220.0f, 10, 60);
  findNotesInFrequencyTable(0, 0, false);
  ASSERT_EQ(notes(), 1u);
  const NotesFound& n = note(0);
  EXPECT_EQ(n.pitch[0].midiPitch, 57);
  EXPECT_NEAR(n.pitch[0].frequency, 220.0f, 0.5f);
  EXPECT_NEAR(n.startTime, 0.10f, 1e-5);
  EXPECT_NEAR(n.endTime, 0.60f, 1e-5);
  EXPECT_EQ(n.harmonicStartTime, n.startTime);
  EXPECT_EQ(n.purifiedStartTime, -1.0f);
  EXPECT_GT(n.pitch[0].pitchAmplitude, 0u);
  EXPECT_EQ(n.pitch[0].harmonicGroup, nullptr);
  EXPECT_EQ(n.pitch[0].noiseId[15], -1);
  // Block 30 lies inside the tone; cutting away zeroes the amplitudes but leaves the entries in
  // place.
  for (uint32_t p = 0; p < 3; ++p) EXPECT_EQ(ftBlock(30)->entries[p].amplitude, 0) << "partial " << p;
}

TEST_F(NoteSearchTest, WhatTheSearchLeavesAlone) {
  struct Case {
    const char* what;
    float f;
    uint32_t blocks;
    uint8_t program;
    uint32_t notes;
    float length;  // s, of the note found
  } cases[] = {
      {"a quarter tone off every semitone gives no candidate", 452.893f, 50, 0, 0, 0},
      {"shorter than the shortest note of its pitch", 220.0f, 5, 0, 0, 0},
      {"longer than the longest piano note", 220.0f, 1500, 0, 0, 0},
      {"a note of more than 18 s is cut to 18 s", 220.0f, 2000, 80, 1, 18.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    models.Instrument(c.program, 45, 81);
    // Leaves ten silent blocks on either side of the tone, so its start and end both fall inside
    // the window.
    makeWindow(c.blocks + 20, 0.01);
    tone(c.f, 10, 10 + c.blocks);
    findNotesInFrequencyTable(0, 0, false);
    ASSERT_EQ(notes(), c.notes);
    if (c.notes) {
      EXPECT_NEAR(note(0).endTime - note(0).startTime, c.length, 1e-3);
    }
    // Notes and instruments are cleared so that a case cannot be explained by the models of the
    // one before it.
    TQSetNumNotes(0, 0);
    g_TQnInstruments = 0;
  }
}

TEST_F(NoteSearchTest, TheSecondPassKeepsTheDominantProgram) {
  models.Instrument(0, 57, 57);   // explains only the first tone
  models.Instrument(40, 45, 81);  // explains both
  tone(220.0f, 10, 60, 100);
  // Both tones last 50 blocks, so loudness alone decides which program dominates.
  tone(329.63f, 80, 130, 250);  // louder: its program dominates
  findNotesInFrequencyTable(0, 0, false);
  ASSERT_EQ(notes(), 2u);
  EXPECT_EQ(note(0).instrument, 0);  // equal explanations: the first found stays
  EXPECT_EQ(note(1).instrument, 1);
  findNotesInFrequencyTable(0, 0, true);
  // Two notes again, now both from instrument 1, show that peaks cut by the first pass are
  // available to the second.
  ASSERT_EQ(notes(), 2u);
  EXPECT_EQ(note(0).instrument, 1);
  EXPECT_EQ(note(1).instrument, 1);
  EXPECT_EQ(note(1).pitch[0].midiPitch, 64);
}

TEST_F(NoteSearchTest, APitchAlreadySoundingIsNoNewNote) {
  TQ_Pitch* a3 = models.Series(57, 3);
  tone(220.0f, 0, 50);
  TQ_NoteStrength strengths[kTQMaxNoteStrengths];
  EXPECT_GT(getNoteStrengths(0, *a3, strengths, 0, 57), 0u);  // the window's first block
  // Block 20 is mid-tone: the pitch already sounds in the block before, so no note starts here.
  EXPECT_EQ(getNoteStrengths(20, *a3, strengths, 0, 57), 0u);
  const uint32_t n = getNoteStrengths(0, *a3, strengths, 0, 57);
  EXPECT_EQ(getHarmonicsInNoteStrength(strengths, n, a3->nHarmonics), 3u);
  EXPECT_NEAR(strengths[0].duration, 0.5f, 1e-6);
  EXPECT_EQ(strengths[0].harmonics[2].first, 0u);
  EXPECT_EQ(strengths[0].harmonics[2].end, 50u);
}

TEST_F(NoteSearchTest, RecentNotesTableAndTotalAmplitude) {
  TQ_RecordedNotesOn table[kTQRecordedNotesOnSize] = {};
  EXPECT_EQ(noteOverlapMIDIVoice(table, 1.0f), 255);
  addNotePresence(table, 0.0f, {10, 20, 30}, 2.0f, 40, 60);
  // The zero middle makes this entry incomplete, so at 1.0 s attack is max(10, 50) = 50 while
  // middle stays 20 from the first entry.
  addNotePresence(table, 0.5f, {50, 0, 30}, 1.5f, 40, 60);
  EXPECT_EQ(noteOverlapMIDIVoice(table, 1.0f), 40);
  EXPECT_EQ(noteOverlapMIDIVoice(table, 2.5f), 255);
  TQ_Amplitude a = noteOverlapAmplitude(table, 1.0f, 40, 60);
  EXPECT_FLOAT_EQ(a.attack, 50);  // the largest first measure
  EXPECT_FLOAT_EQ(a.middle, 20);  // the rest from the last entry with all three
  a = noteOverlapAmplitude(table, 1.0f, 40, 61);
  EXPECT_FLOAT_EQ(a.attack + a.middle + a.tail, 0);
  addNotePresence(table, 3.0f, {1, 1, 1}, 4.0f, 0, 62);  // the first entry has ended: reused
  EXPECT_EQ(table[0].midiPitch, 62);
  EXPECT_EQ(table[2].endTime, 0.0f);

  addPeak(3, 100.0f, 10);
  addPeak(4, 200.0f, 20);
  addPeak(9, 300.0f, 40);
  // 0.05 s spans five blocks, so block 9 is left out and the sum is 10 + 20.
  EXPECT_EQ(getTotalAmplitude(3, 0.05f), 30u);  // blocks 3 .. 7
}

}  // namespace
