// Tests of the time clipboard: the times of copied notes, a paste that
// moves the later notes and grows the track, a cut and a paste through the
// keys with their undo putting back notes, block counts and the work wave
// (read back with libsndfile, a reader independent of ours), and a refused
// copy that keeps the previous clipboard.
#include "waveview/time_clipboard.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>

#include "platform/alerts.h"
#include "song/engine_settings.h"
#include "song/engine_test_fixture.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"
#include "waveview/selection.h"
#include "waveview/song_calls.h"
#include "waveview/undo_ring.h"
#include "waveview/undo_test_song.h"
#include "waveview/wave_keys.h"
#include "waveview/waveview_editing.h"

namespace {

using namespace undo_test;

// Runs the time clipboard against a small song in global state: notes are added to track 0, a time
// range is copied, pasted or cut, and the resulting notes, block count and work wave are compared
// with worked-out times. The fixture points the global selection at its own array and empties the
// clipboard, the undo ring and the alert history, so a test sees what it caused itself. Note times
// are compared to within one block. The undo test goes through the key handler and reads the work
// wave back as samples and as raw bytes.
std::vector<short> readSamples(const std::string& path, sf_count_t* frames) {
  // libsndfile requires the format field to be zero when a file is opened for reading, hence the
  // zeroed struct.
  SF_INFO info{};
  std::vector<short> samples;
  *frames = -1;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  // A file that does not open leaves the frame count at -1, which no expected length equals, so a
  // failed read cannot pass as an empty wave.
  if (!f) return samples;
  // A frame holds one sample per channel, and sf_read_short counts samples, not frames, so the
  // buffer and the request are both frames times channels.
  samples.resize(static_cast<size_t>(info.frames * info.channels));
  sf_read_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(f);
  *frames = info.frames;
  return samples;
}

// Seconds, either on the track or counted from the start of the clipboard.
struct Span {
  float start, end;
};

class TimeClipboardTest : public EngineTest {
 protected:
  undo_test::KeepSelectionAndView kept_;

  // The data folder comes before the undo reset, which wipes the undo folder under the current
  // path. The alert history is cleared last, so that alerts raised by the setup do not count in a
  // test that expects exactly one.
  void SetUp() override {
    EngineTest::SetUp();
    useFreshDataFolder("timeclip");
    TQInstallWaveviewCalls();
    resetTQUndoBuffer();
    g_TQSelectedNotes = selection_;
    // With a count of zero the entries of the array, which are not initialised, are not read as a
    // selection.
    g_TQnSelectedNotes = 0;
    g_TQUIForScoring = false;
    buildSong(0, 0, 8);
    TQClearClipboard();
    Alert_ClearHistory();
  }
  // The clipboard and undo steps go while the engine is still up; the calls installed by SetUp are
  // taken out after it has shut down.
  void TearDown() override {
    TQClearClipboard();
    resetTQUndoBuffer();
    g_TQnSelectedNotes = 0;
    g_TQSelectedTimeStart = g_TQSelectedTimeEnd = -1;
    g_TQUsingTimeSelection = false;
    EngineTest::TearDown();
    Waveview_InstallCalls(nullptr);
  }

  TunewrightTrack& track() { return tunewrightTracks.track[0]; }

  // Appends a note whose three pairs of times agree. 220 Hz is MIDI 57, an octave below 440 Hz at
  // 69. The harmonic group takes a fresh undo id, because undo reattaches groups by that id and a
  // shared one would make the match ambiguous. A failed ASSERT here leaves this helper, not the
  // calling test.
  void addNote(float start, float end) {
    ASSERT_TRUE(TQAddNote(0));
    NotesFound& n = track().notes[track().nNotes - 1];
    setDefaultNoteProperties(&n, 1);
    n.startTime = n.harmonicStartTime = n.origStartTime = start;
    n.endTime = n.harmonicEndTime = n.origEndTime = end;
    n.pitch[0].frequency = 220.0f;
    n.pitch[0].midiPitch = 57;
    n.pitch[0].harmonicGroup = makeGroup(static_cast<int32_t>(start / kBlock), 12, g_TQNextUndoId++, 220.0f);
  }

  std::vector<Span> spans() {
    std::vector<Span> out;
    for (uint32_t i = 0; i < track().nNotes; ++i) out.push_back({track().notes[i].harmonicStartTime, track().notes[i].harmonicEndTime});
    return out;
  }

  // Compares note by note in track order, so the expected list has to follow that order. The sizes
  // are asserted first because the loop indexes both lists.
  void expectSpans(const std::vector<Span>& want) {
    const std::vector<Span> got = spans();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_NEAR(got[i].start, want[i].start, kBlock) << "note " << i;
      EXPECT_NEAR(got[i].end, want[i].end, kBlock) << "note " << i;
    }
  }

  // Equal start and end give a bare paste point, as the undo test uses at 6 s.
  void selectTime(float start, float end) {
    g_TQSelectedTimeStart = start;
    g_TQSelectedTimeEnd = end;
    g_TQUsingTimeSelection = true;
  }

  TQSelectedNote selection_[kTQMaxSelectedNotes];
};

TEST_F(TimeClipboardTest, CopiedNotesKeepTheirTimesWithinTheRange) {
  addNote(1.5f, 2.5f);  // cut by the range's start
  addNote(2.2f, 2.8f);  // inside
  addNote(2.9f, 3.4f);  // cut by its end
  addNote(3.5f, 4.0f);  // after it: not copied
  addNote(0.5f, 1.0f);  // before it: not copied
  ASSERT_TRUE(copyTimeToClipboard(2.0f, 1.0f, true));
  EXPECT_EQ(g_TQClipboardObjectType, kTQObjectRangeTime);
  EXPECT_NEAR(g_TQClipboardDuration, 1.0f, kBlock);
  const Span want[] = {{0.0f, 0.5f}, {0.2f, 0.8f}, {0.9f, 1.0f}};
  ASSERT_EQ(g_TQnNotesInClipboard, 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    const NotesFound& n = g_TQNoteClipboard[i];
    EXPECT_NEAR(n.harmonicStartTime, want[i].start, kBlock) << i;
    EXPECT_NEAR(n.harmonicEndTime, want[i].end, kBlock) << i;
    EXPECT_NEAR(n.startTime, want[i].start, kBlock) << i;
    // The grid check after this adds half a block before fmod: an aligned time then leaves about
    // half a block, while without the shift a tiny rounding error could turn a remainder of 0 into
    // almost a whole block.
    EXPECT_NEAR(n.endTime, want[i].end, kBlock) << i;
    // Aligned to the block grid.
    EXPECT_NEAR(std::fmod(n.harmonicStartTime + kBlock / 2, kBlock), kBlock / 2, 1e-4) << i;
    ASSERT_NE(n.pitch[0].harmonicGroup, nullptr);
    // The first three notes of the track are the three copied ones, so one index serves both
    // arrays. A shared pointer would tie the clipboard to a group the track may free.
    EXPECT_NE(n.pitch[0].harmonicGroup, track().notes[i].pitch[0].harmonicGroup) << "a copy of its own";
  }
}

// The refused copy covers 3.5 to 5.0 s with another object type. Had it gone through, the single
// note would end at 4.5 - 3.5 = 1.0 instead of 0.5, and the type would differ.
TEST_F(TimeClipboardTest, ACopyRefusedWhileCapturingKeepsThePreviousClipboard) {
  addNote(1.5f, 2.5f);
  ASSERT_TRUE(copyTimeToClipboard(2.0f, 1.0f, true));
  addNote(4.0f, 4.5f);
  g_TQCapturingWave = true;
  EXPECT_FALSE(copyTimeToClipboard(3.5f, 1.5f, true, kTQObjectRangeObjects));
  // Cleared before the checks, since a failing ASSERT would leave the test with the flag still set
  // for the tests after it.
  g_TQCapturingWave = false;
  EXPECT_EQ(g_TQClipboardObjectType, kTQObjectRangeTime);
  ASSERT_EQ(g_TQnNotesInClipboard, 1u);
  EXPECT_NEAR(g_TQNoteClipboard[0].harmonicEndTime, 0.5f, kBlock);
}

TEST_F(TimeClipboardTest, APasteMovesTheLaterNotesAndGrowsTheTrack) {
  addNote(1.5f, 2.5f);
  addNote(5.0f, 5.5f);
  ASSERT_TRUE(copyTimeToClipboard(2.0f, 1.0f, true));
  const uint32_t blocks = track().nSampleBlocks;
  ASSERT_TRUE(pasteTimeFromClipboard(4.0f, 0, 0, false));
  // The pasted note (0 to 0.5 s of the clipboard) lands at 4 s; the note
  // behind the paste point moves on by the pasted second.
  expectSpans({{1.5f, 2.5f}, {4.0f, 4.5f}, {6.0f, 6.5f}});
  // One second is 1 / kBlock blocks, which need not be a whole number, hence the tolerance of one
  // block.
  EXPECT_NEAR(track().nSampleBlocks, blocks + 1.0 / kBlock, 1.0);
  EXPECT_TRUE(g_TQUsingTimeSelection);
  EXPECT_NEAR(g_TQSelectedTimeStart, 4.0f, kBlock);
  EXPECT_NEAR(g_TQSelectedTimeEnd, 5.0f, kBlock);
  EXPECT_EQ(g_TQnSelectedNotes, 1u) << "the pasted note is selected";
}

// The second argument replaces half a second of the track. The note from 3 to 6 keeps 3 to 4; the
// stretch from 4 to 4.5 goes; the rest, 4.5 to 6, moves on by the pasted second less the half
// second removed, to 5 to 6.5.
TEST_F(TimeClipboardTest, APasteIntoANoteSpanningThePointSplitsIt) {
  addNote(3.0f, 6.0f);
  ASSERT_TRUE(copyTimeToClipboard(1.0f, 1.0f, true));  // nothing but time
  ASSERT_TRUE(pasteTimeFromClipboard(4.0f, 0.5f, 0, false));
  expectSpans({{3.0f, 4.0f}, {5.0f, 6.5f}});
}

// A third argument above zero inserts that much silence instead of the clipboard: the later note
// moves by 2 s, from 5 to 7, not by the copied second.
TEST_F(TimeClipboardTest, ABlankPasteInsertsSilenceAndPastesNoNotes) {
  addNote(1.5f, 2.5f);
  addNote(5.0f, 5.5f);
  ASSERT_TRUE(copyTimeToClipboard(2.0f, 1.0f, true));
  ASSERT_TRUE(pasteTimeFromClipboard(4.0f, 0, 2.0f, false));
  expectSpans({{1.5f, 2.5f}, {7.0f, 7.5f}});
}

TEST_F(TimeClipboardTest, AClipboardOfAnotherRateIsRefused) {
  addNote(1.5f, 2.5f);
  ASSERT_TRUE(copyTimeToClipboard(2.0f, 1.0f, true));
  // Changes the format kept with the clipboard after the copy, so the rate is the one thing that
  // does not match the track.
  g_TQClipboardWaveFormat.samplesPerSec = 2 * kRate;
  const uint32_t blocks = track().nSampleBlocks;
  EXPECT_FALSE(pasteTimeFromClipboard(4.0f, 0, 0, false));
  EXPECT_EQ(Alert_History().size(), 1u) << "message 4060";
  EXPECT_EQ(track().nSampleBlocks, blocks);
  expectSpans({{1.5f, 2.5f}});
}

// The keys cut and paste time; undo of each puts back the notes, the block
// count and the work wave, byte for byte and as another reader sees it.
TEST_F(TimeClipboardTest, UndoOfACutAndOfAPastePutsBackNotesAndAudio) {
  // The length is 9 s rounded down to whole blocks. The audio comparison further on uses sample
  // offsets as vector offsets, which needs one sample per frame.
  giveTrackWave(1, 16, static_cast<uint32_t>(9.0 / kBlock) * kBlockSamples);
  track().flags |= kTQTrackNoHiresTable;
  addNote(1.0f, 1.5f);
  addNote(2.2f, 2.8f);
  addNote(5.0f, 5.5f);
  // The bytes of the file, header included, are kept from before the cut as the reference for both
  // undos.
  const std::vector<uint8_t> wave = readFile(workWavePath(0));
  const uint32_t blocks = track().nSampleBlocks;
  sf_count_t frames = 0;
  const std::vector<short> samples = readSamples(workWavePath(0), &frames);
  ASSERT_EQ(frames, static_cast<sf_count_t>(blocks) * kBlockSamples);

  selectTime(2.0f, 3.0f);
  selectTQNotesWithinTimeSelection(false);
  waveviewKey(wave_key::kCut);
  expectSpans({{1.0f, 1.5f}, {4.0f, 4.5f}});
  // Taken as a difference of block numbers, because both ends of the range fall on the block grid
  // and their distance may differ by a block from one second divided by the block length.
  const uint32_t cutBlocks = sampleBlockFromTime(3.0) - sampleBlockFromTime(2.0);
  EXPECT_EQ(track().nSampleBlocks, blocks - cutBlocks);
  sf_count_t cutFrames = 0;
  const std::vector<short> afterCut = readSamples(workWavePath(0), &cutFrames);
  EXPECT_EQ(cutFrames, frames - static_cast<sf_count_t>(cutBlocks) * kBlockSamples);
  EXPECT_EQ(g_TQClipboardObjectType, kTQObjectRangeTime);

  waveviewKey(wave_key::kUndo);
  expectSpans({{1.0f, 1.5f}, {2.2f, 2.8f}, {5.0f, 5.5f}});
  EXPECT_EQ(track().nSampleBlocks, blocks);
  // The cut rewrote this file, so equal bytes show that undo put the earlier copy back.
  EXPECT_EQ(readFile(workWavePath(0)), wave);

  // Paste the cut second back at 6 s.
  selectTime(6.0f, 6.0f);
  // The undo left the clipboard alone, so it still holds the cut second. Its note sits at 0.2 to
  // 0.8 there and lands at 6.2 to 6.8.
  waveviewKey(wave_key::kPaste);
  expectSpans({{1.0f, 1.5f}, {2.2f, 2.8f}, {5.0f, 5.5f}, {6.2f, 6.8f}});
  EXPECT_EQ(track().nSampleBlocks, blocks + cutBlocks);
  sf_count_t pastedFrames = 0;
  const std::vector<short> afterPaste = readSamples(workWavePath(0), &pastedFrames);
  // Asserted, since the comparison after it walks iterators into the pasted wave and needs its
  // full length.
  ASSERT_EQ(pastedFrames, frames + static_cast<sf_count_t>(cutBlocks) * kBlockSamples);
  const size_t at = sampleFromSampleBlock(sampleBlockFromTime(6.0));
  const size_t from = sampleFromSampleBlock(sampleBlockFromTime(2.0));
  EXPECT_TRUE(std::equal(afterPaste.begin() + at, afterPaste.begin() + at + cutBlocks * kBlockSamples,
                         samples.begin() + from))
      << "the pasted audio is the cut second";

  waveviewKey(wave_key::kUndo);
  expectSpans({{1.0f, 1.5f}, {2.2f, 2.8f}, {5.0f, 5.5f}});
  EXPECT_EQ(track().nSampleBlocks, blocks);
  EXPECT_EQ(readFile(workWavePath(0)), wave);
}

// The pitches 62 and 66 have a mean of 64. Asking for 60 gives an adjustment of 60 - 64 = -4,
// which takes the notes to 58 and 62 and keeps the interval between them.
TEST_F(TimeClipboardTest, SetClipboardPitchMovesTheMeanPitch) {
  addNote(1.0f, 1.5f);
  addNote(1.5f, 2.0f);
  track().notes[0].pitch[0].frequency = static_cast<float>(440.0 * std::exp2((62 - 69) / 12.0));
  track().notes[0].pitch[0].midiPitch = 62;
  track().notes[1].pitch[0].frequency = static_cast<float>(440.0 * std::exp2((66 - 69) / 12.0));
  track().notes[1].pitch[0].midiPitch = 66;
  ASSERT_TRUE(copyTimeToClipboard(0.5f, 2.0f, true));
  setClipboardPitch(60);
  EXPECT_EQ(g_TQClipboardPitchAdjustment, -4);
  EXPECT_EQ(g_TQNoteClipboard[0].pitch[0].midiPitch, 58);
  EXPECT_EQ(g_TQNoteClipboard[1].pitch[0].midiPitch, 62);
  // Zero is not taken as a pitch to move to: it sets the adjustment back to 0.
  setClipboardPitch(0);
  EXPECT_EQ(g_TQClipboardPitchAdjustment, 0);
}

}  // namespace
