// Tests of the y range a note's pitch covers in the performance area: a
// semitone block between its neighbours' rows in note mode, and the
// measured frequencies of the pitch in bend mode, from its harmonic group or
// from the track's detected frequencies at the edge of the window in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "harmonics/test_groups.h"
#include "song/frequency_records.h"
#include "song/song_model.h"
#include "waveview/display_defaults.h"
#include "waveview/mappings.h"

namespace {

// GoogleTest builds a new fixture object for each test, but the song, the display settings and the
// note mode are globals that outlive it. SetUp therefore puts them in a known state, and TearDown
// undoes what the tests change.
class NoteRange : public ::testing::Test {
 protected:
  void SetUp() override {
    TunewrightTrack& t = oneTrackSong();
    // Blocks of 0.01 s turn times into block numbers: 1.0 s is block 100, and the note's 0.5 s
    // spans 50 blocks.
    t.sampleBlockDuration = 0.01;
    t.nSampleBlocks = 1000;
    waveviewFreqZoomFit = false;
    g_TQScaleMode = 32;
    setupWaveviewDisplayRanges(H, FL, FH, S, L0, DL, DH, accidental, deviation);
    note = NotesFound{};
    note.startTime = note.harmonicStartTime = note.origStartTime = 1.0f;
    note.endTime = note.harmonicEndTime = note.origEndTime = 1.5f;
    note.nPitches = 1;
    note.pitch[0].midiPitch = 69;
    note.pitch[0].frequency = 440.0f;
  }
  void TearDown() override {
    // A null frequency array means the test built no group, so there is nothing to free.
    if (group.frequency) freeHarmonicGroupMemory(&group, false);
    TunewrightTrack& t = TQCurrentTrack();
    // The detected blocks belong to a vector local to one test, already destroyed here; clearing
    // the pointer and window keeps later tests from reading it.
    t.ftDetected = nullptr;
    t.ftFirstBlockInMem = t.ftEndBlockInMem = 0;
    g_TQNoteMode = 4;
    g_TQScaleMode = 32;
    waveviewFreqZoomFit = true;
  }
  void range(float start, float end) {
    calcTQNoteYRange(note, 0, start, end, bottom, top, 0, 0, H, FL, FH, S, L0, DL, DH, false);
  }
  int32_t H = 0, bottom = 0, top = 0;
  float FL = 0, FH = 0, S = 0, L0 = 0, deviation = 0;
  uint8_t DL = 0, DH = 0;
  int8_t accidental = 0;
  NotesFound note{};
  HarmonicGroup group{};
};

TEST_F(NoteRange, SemitoneBlockLiesBetweenItsNeighbours) {
  g_TQNoteMode = 4;
  for (uint32_t scale : {32u, 16u}) {
    g_TQScaleMode = scale;
    range(1.0f, 1.5f);
    const int32_t y68 = convertSemitoneToY(68, 0, 0, H, FL, FH, S, L0, DL, DH);
    const int32_t y69 = convertSemitoneToY(69, 0, 0, H, FL, FH, S, L0, DL, DH);
    const int32_t y70 = convertSemitoneToY(70, 0, 0, H, FL, FH, S, L0, DL, DH);
    EXPECT_GT(bottom, top) << scale;
    EXPECT_LE(bottom, y68) << scale;
    // y grows downwards, so a higher pitch has a smaller y. Scale mode 16 lets the top reach one
    // stave line gap beyond the neighbour's row.
    EXPECT_GE(top, y70 - (scale == 16 ? g_TQDiatonicStavelineGap : 0)) << scale;
    EXPECT_LE(top, y69) << scale;
    EXPECT_GE(bottom, y69) << scale;
  }
}

TEST_F(NoteRange, BendsFollowTheGroupsFrequencies) {
  g_TQNoteMode = 8;
  group = makeTestGroup(0, 50, 1);
  for (int i = 0; i < 50; ++i) group.frequency[i] = 440.0f;
  group.frequency[10] = 450.0f;
  group.frequency[20] = 430.0f;
  // From 1.0 to 1.3 s is 30 blocks, so entries 10 and 20 count and 40 does not; including it would
  // move the top to 500 Hz.
  group.frequency[40] = 500.0f;  // after the measured times
  note.pitch[0].harmonicGroup = &group;
  range(1.0f, 1.3f);
  EXPECT_EQ(bottom, convertFrequencyToLogY(430.0f, H, S, L0) + 3);
  EXPECT_EQ(top, convertFrequencyToLogY(450.0f, H, S, L0) - 6);
  range(1.3f, 1.0f);
  EXPECT_EQ(top, convertFrequencyToLogY(450.0f, H, S, L0) - 6) << "times given in either order";
  note.pitch[0].harmonicGroup = nullptr;
}

TEST_F(NoteRange, WithoutAGroupTheWindowsEdgeBlocksAreMeasured) {
  g_TQNoteMode = 8;
  std::vector<DetectedFrequencies> detected(10);
  for (int b = 0; b < 10; ++b) {
    detected[b].nEntries = 1;
    // Each block has its own frequency, so the expected y shows which block was measured.
    detected[b].entries[0].frequency = 300.0f + b;
  }
  TunewrightTrack& t = TQCurrentTrack();
  t.ftDetected = detected.data();
  t.ftFirstBlockInMem = 100;
  // The end is exclusive: blocks 100 to 109 are held, and the note's blocks 50 to 200 are cut to
  // those edges, giving 300 and 309 Hz.
  t.ftEndBlockInMem = 110;
  note.startTime = 0.5f;
  note.endTime = 2.0f;
  range(0.5f, 2.0f);
  EXPECT_EQ(bottom, convertFrequencyToLogY(300.0f, H, S, L0) + 3);
  EXPECT_EQ(top, convertFrequencyToLogY(309.0f, H, S, L0) - 6);
  range(1.8f, 1.9f);  // wholly after the window: its last block
  EXPECT_EQ(bottom, convertFrequencyToLogY(309.0f, H, S, L0) + 3);
  EXPECT_EQ(top, convertFrequencyToLogY(309.0f, H, S, L0) - 6);
}

}  // namespace
