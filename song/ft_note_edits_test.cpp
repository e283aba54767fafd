// Tests of the edits of frequency-table notes, whose pitches live in the
// DetectedFrequencies lists of the FT window.
#include <cmath>
#include <cstdlib>

#include "harmonics/group_copies.h"
#include "song/note_blocks.h"
#include "song/note_volume.h"
#include "song/pitch_functions.h"
#include "song/test_song.h"
#include "song/time_edits.h"
#include "spectrum/frequency_grid.h"

namespace {

// Gives the first track of the test song a frequency-table window made by hand, so that edits can
// be checked block by block. The arrays start zeroed, which means empty lists, and ftChord fills
// in the note's blocks; the tests then run an edit and read the entries back through block().
class FTNoteEdits : public SongEditTest {
 protected:
  static constexpr uint32_t kWindow = 300;  // blocks held in memory, from block 0

  void SetUp() override {
    SongEditTest::SetUp();
    useTemporaryDataFolder();
    TunewrightTrack& t = tunewrightTracks.track[0];
    t.ftLoudest = static_cast<LoudestFrequencies*>(std::calloc(kWindow, sizeof(LoudestFrequencies)));
    t.ftOriginalLoudest = static_cast<LoudestFrequencies*>(std::calloc(kWindow, sizeof(LoudestFrequencies)));
    t.ftDetected = static_cast<DetectedFrequencies*>(std::calloc(kWindow, sizeof(DetectedFrequencies)));
    t.ftFirstBlockInMem = 0;
    t.ftEndBlockInMem = kWindow;
  }
  // The arrays are freed and their pointers cleared before the base fixture cleans up the song, so
  // that it cannot come upon freed memory.
  void TearDown() override {
    TunewrightTrack& t = tunewrightTracks.track[0];
    std::free(t.ftLoudest);
    std::free(t.ftOriginalLoudest);
    std::free(t.ftDetected);
    t.ftLoudest = t.ftOriginalLoudest = nullptr;
    t.ftDetected = nullptr;
    SongEditTest::TearDown();
  }
  // The block number serves as the index only because the window starts at block 0; b must stay
  // below kWindow.
  DetectedFrequencies& block(uint32_t b) { return tunewrightTracks.track[0].ftDetected[b]; }

  // A chord of the given frequencies over blocks [100, 150).
  NotesFound& ftChord(std::initializer_list<float> frequencies) {
    // The note's 1.0 to 1.5 seconds match blocks 100 to 149, at 10 ms a block. Its pitch count is
    // then set to 0 so that the given frequencies fill the pitches from the first on.
    NotesFound& n = addNote(1.0f, 1.5f, 0, false);
    n.nPitches = 0;
    for (float f : frequencies) {
      n.pitch[n.nPitches].frequency = f;
      for (uint32_t b = 100; b < 150; ++b) {
        DetectedFrequencies& d = block(b);
        d.entries[n.nPitches] = DetectedFrequencyEntry{f, 0, 100};
        d.nEntries = n.nPitches + 1u;
      }
      ++n.nPitches;
    }
    return n;
  }
};

TEST_F(FTNoteEdits, BendLevelsFromVelocity) {
  NotesFound& n = ftChord({220.0f});
  TQSetNoteBendFrequenciesAndAmplitudes(&n, 0, false, 127);
  EXPECT_EQ(block(120).entries[0].level, 255);
  TQSetNoteBendFrequenciesAndAmplitudes(&n, 0, false, 64);
  // Velocity 64 is about half of 127 but gives about a tenth of the full level, so the scale is
  // not linear.
  EXPECT_EQ(block(120).entries[0].level, 26);
  EXPECT_EQ(block(120).entries[0].frequency, 220.0f);
}

TEST_F(FTNoteEdits, AmplitudeIsTheSumOfTheEntryLevels) {
  ftChord({220.0f, 330.0f});
  TQSetNoteAmplitude(0);
  // Blocks 100 to 150 inclusive hold the note's entries up to block 149.
  EXPECT_EQ(note(0).pitch[0].pitchAmplitude, 50u * 100);
  EXPECT_EQ(note(0).pitch[1].pitchAmplitude, 50u * 100);
}

TEST_F(FTNoteEdits, DeletingAPitchShiftsTheEntriesOfItsBlocks) {
  ftChord({220.0f, 330.0f, 440.0f});
  // The answer is that of writing the blocks to the FT files, which this
  // song does not have; the blocks in memory change all the same.
  TQDeleteNote(0, static_cast<uint8_t>(1), TQRemovedGroup::Freed);
  ASSERT_EQ(note(0).nPitches, 2);
  EXPECT_EQ(note(0).pitch[1].frequency, 440.0f);
  EXPECT_EQ(block(120).entries[0].frequency, 220.0f);
  EXPECT_EQ(block(120).entries[1].frequency, 440.0f);
  // The last entry moved down one place, and the slot it left is cleared, as a frequency of 0
  // marks an empty entry.
  EXPECT_EQ(block(120).entries[2].frequency, 0.0f);
}

TEST_F(FTNoteEdits, DeletingTheNoteClearsItsEntries) {
  ftChord({220.0f});
  ASSERT_TRUE(TQDeleteNote(0, TQRemovedGroup::Freed));
  EXPECT_EQ(count(), 0u);
  // Blocks 100 and 149 are the first and last of the note, where a range off by one would show.
  EXPECT_EQ(block(100).entries[0].frequency, 0.0f);
  EXPECT_EQ(block(149).entries[0].frequency, 0.0f);
}

TEST_F(FTNoteEdits, RememberedBlocksComeBack) {
  NotesFound& n = ftChord({220.0f});
  // Remembered before the bend, since the bend changes only blocks in the copy; the times of -1
  // take the whole note.
  ASSERT_EQ(rememberOriginalBlocks(&n, -1.0f, -1.0f), 1);
  adjustTQBendFrequencies(&n, 0, n.harmonicStartTime, n.harmonicEndTime, std::log(2.0));
  EXPECT_FLOAT_EQ(block(120).entries[0].frequency, 440.0f);
  ASSERT_EQ(replaceOriginalBlocks(&n, -1.0f, -1.0f), 1);
  EXPECT_FLOAT_EQ(block(120).entries[0].frequency, 220.0f);
  freeEditedNoteCopies();
}

TEST_F(FTNoteEdits, TheSongFreesTheCopyOfAnEditedNotesGroups) {
  NotesFound& n = addNote(2.0f, 2.5f);
  ASSERT_NE(n.pitch[0].harmonicGroup, nullptr);
  ASSERT_EQ(rememberOriginalBlocks(&n, -1.0f, -1.0f), 1);
  ASSERT_NE(g_TQHarmonicGroupCopy[0], nullptr);
  // Frees the table's copy alone; the group copy has to survive this and go only with
  // freeEditedNoteCopies.
  freeFrequencyBlockCopy();
  EXPECT_NE(g_TQHarmonicGroupCopy[0], nullptr) << "the table's copy is the spectrum's, the groups' copy is not";
  freeEditedNoteCopies();
  EXPECT_EQ(g_TQHarmonicGroupCopy[0], nullptr);
}

}  // namespace

namespace {

TEST_F(FTNoteEdits, SlideOverTheNoteKeepsTheTimeSelection) {
  ftChord({220.0f});
  // Negative times mean that no selection is set, so the edit has to fit one around the note for
  // itself and take it away again.
  g_TQSelectedTimeStart = -1;
  g_TQSelectedTimeEnd = -1;
  TQApplyFunctionToNotePitch(0, 0, freqFuncSlideUp);
  EXPECT_FLOAT_EQ(block(100).entries[0].frequency, 220.0f) << "no slide at the start";
  // Two semitones over the note's half second: 1.6 semitones at 0.4 s.
  EXPECT_NEAR(block(140).entries[0].frequency, 220.0 * std::pow(2.0, 1.6 / 12), 0.05);
  EXPECT_EQ(g_TQSelectedTimeStart, -1.0f) << "the time selection is as it was";
  EXPECT_EQ(g_TQSelectedTimeEnd, -1.0f);
  freeEditedNoteCopies();
}

}  // namespace
