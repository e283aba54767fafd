// Tests of filling bars with default notes and of following fixed barlines.
#include "song/bar_insertion.h"

#include "FileExporting/midi_programs.h"
#include "platform/resources.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "song/test_song.h"
#include "song/waveview_calls_null.h"

namespace {

using BarInsertion = SongEditTest;

TEST_F(BarInsertion, FillingTwoBarsOfThreeFourMakesSixBeatNotes) {
  TunewrightTrack& t = tunewrightTracks.track[0];
  t.timeSigNumerator = 3;
  t.timeSigDenominator = 4;
  g_TQTempo = 120;  // a beat is 0.5 s, a bar 1.5 s
  addNote(5.0f, 5.5f, 220.0f);
  ASSERT_TRUE(TQFillBarsWithDefaultNotes(0, 1.0f, 4.0f, false));
  ASSERT_EQ(count(), 7u);
  for (uint32_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(note(i).harmonicStartTime, 1.0 + 0.5 * i, 1e-4) << i;
    EXPECT_NEAR(note(i).harmonicEndTime - note(i).harmonicStartTime, 0.5, 1e-4) << i;
    EXPECT_EQ(note(i).pitch[0].midiPitch, 71) << "the middle of the stave";
    EXPECT_EQ(note(i).notation.noteCount, 1);
    EXPECT_EQ(note(i).notation.notes[0].valueCode, 5);
    EXPECT_NE(note(i).pitch[0].harmonicGroup, nullptr);
  }
  EXPECT_NEAR(note(6).harmonicStartTime, 5.0, 1e-6) << "the existing note comes after the new ones";
}

// Stave lines of the treble clef (E4 to F5) and the bass clef (G2 to A3),
// as the wave view gives them.
struct BarInsertionStaves : NullWaveviewCalls {
  bool calcStaveLines(int clef, int transposition, int* bottom, int* top) override {
    *bottom = (clef == 8 ? 43 : 64) - transposition;
    *top = (clef == 8 ? 57 : 77) - transposition;
    return true;
  }
};

TEST_F(BarInsertion, DefaultNotesSitInTheMiddleOfTheInstrumentsClef) {
  char16_t table[kPathMax] = {};
  ASSERT_EQ(Filename_PosixToSemiPosix((Res_FolderPath() + "/Resources/General MIDI.txt").c_str(), table, kPathMax), 0);
  MIDIPrograms_UseTableFile(table);
  BarInsertionStaves staves;
  Waveview_InstallCalls(&staves);
  struct Case {
    const char16_t* instrument;
    int pitch;
  } cases[] = {{u"Cello", 50},
               {u"Tuba", 50},
               {u"Violin", 71},
               {u"Piano", 71} /* a grand stave: treble */,
               {u"Kazoo", 71} /* no clef: treble */};
  for (const Case& c : cases) {
    TunewrightTrack& t = tunewrightTracks.track[0];
    for (std::size_t i = 0;; ++i) {
      t.instrumentName[i] = c.instrument[i];
      if (!c.instrument[i]) break;
    }
    while (count() > 0) TQRemoveNote(0);
    t.nBarlines = 0;
    ASSERT_TRUE(TQFillBarsWithDefaultNotes(0, 0.0f, 2.0f, false));
    ASSERT_GT(count(), 0u);
    EXPECT_EQ(note(0).pitch[0].midiPitch, c.pitch) << Uni_ToUTF8(c.instrument);
  }
  Waveview_InstallCalls(nullptr);
  MIDIPrograms_UseTableFile(nullptr);
}

TEST_F(BarInsertion, NoFreeBarlineSlotsMeansNoNotes) {
  TunewrightTrack& t = tunewrightTracks.track[0];
  t.nBarlines = kTQMaxBarlines;
  for (uint32_t b = 0; b < kTQMaxBarlines; ++b) t.barlineTime[b] = 0.001f * b;
  ASSERT_TRUE(TQFillBarsWithDefaultNotes(0, 1.0f, 4.0f, false));
  EXPECT_EQ(count(), 0u);
}

TEST_F(BarInsertion, InsertingBarsNeedsTheTimeForThem) {
  TunewrightTrack& t = tunewrightTracks.track[0];
  for (int b = 1; b <= 4; ++b) t.barlineTime[t.nBarlines++] = 2.0f * b;
  g_TQNoteMode = 4;
  // The time clipboard that opens the gap is not there: no track changes.
  EXPECT_TRUE(TQInsertBars(2, 0, false));
  EXPECT_EQ(t.nBarlines, 4u);
  EXPECT_EQ(t.barlineTime[3], 8.0f);
  g_TQNoteMode = 8;
  EXPECT_FALSE(TQInsertBars(2, 0, false)) << "only in note mode";
}

TEST_F(BarInsertion, FixedBarlineTrackFollowsAndDropsACrowdingBarline) {
  ASSERT_TRUE(TQAddNote(0));
  tunewrightTracks.nTracks = 2;
  TunewrightTrack& source = tunewrightTracks.track[0];
  TunewrightTrack& follower = tunewrightTracks.track[1];
  follower = TunewrightTrack{};
  follower.sampleBlockDuration = kBlock;
  follower.nSampleBlocks = 1000;
  follower.flags = kTQTrackFixedBarlines;
  ASSERT_TRUE(TQAddNote(1));
  const float bars[] = {1.0f, 2.0f, 3.0f};
  for (float b : bars) source.barlineTime[source.nBarlines++] = b;
  source.scoreStart = 0.5f;
  const float old[] = {1.1f, 2.1f, 3.1f, 3.2f, 4.0f};
  for (float b : old) {
    follower.barScore[follower.nBarlines] = 9;
    follower.barlineTime[follower.nBarlines++] = b;
  }
  TQUpdateFixedBarlineTracks(0, -1);
  ASSERT_EQ(follower.nBarlines, 4u) << "3.2 lies 0.2 s after the source's last barline";
  EXPECT_EQ(follower.barlineTime[2], 3.0f);
  EXPECT_EQ(follower.barlineTime[3], 4.0f);
  // The copied barlines' stale scores are gone: the copy sets them to 0 and
  // the rhythm stage, rerun on the follower, then gives each bar its own
  // score (-1 for a bar it cannot score).
  for (uint32_t b = 0; b < 3; ++b) EXPECT_NE(follower.barScore[b], 9.0) << "barline " << b;
  EXPECT_EQ(follower.scoreStart, 0.5f);
  std::free(follower.notes);
  follower.notes = nullptr;
  follower.nNotes = 0;
  tunewrightTracks.nTracks = 1;
}

}  // namespace
