// Tests of the song's undo ring: steps stored and put back on a small song
// (notes, barlines, groups reattached by undo id, changed groups read back,
// selection), the ring's counting as it wraps, the beep when nothing is
// left, a table of damaged note-detail files refused without harm, and the
// work files put back by the undo of a time edit.
#include "waveview/undo_ring.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "instruments/percussion_editing.h"
#include "platform/alerts.h"
#include "platform/toolbox/cursor.h"
#include "song/engine_test_fixture.h"
#include "song/note_edits.h"
#include "song/note_removal.h"
#include "song/selection.h"
#include "song/time_edits.h"
#include "song/waveview_calls.h"
#include "song/view_state.h"
#include "runtime/text.h"
#include "waveview/clipboard_audio.h"
#include "waveview/selection.h"
#include "waveview/song_calls.h"
#include "waveview/status_texts.h"
#include "waveview/undo_test_song.h"

namespace {

using namespace undo_test;

class SongUndoRingTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    useFreshDataFolder("undoring");
    TQInstallWaveviewCalls();
    resetTQUndoBuffer();
    g_TQSelectedNotes = selection_;
    g_TQnSelectedNotes = 0;
    buildSong(6, 2, 4);
    Alert_ClearHistory();
  }
  void TearDown() override {
    resetTQUndoBuffer();
    g_TQnSelectedNotes = 0;
    EngineTest::TearDown();
    Waveview_InstallCalls(nullptr);
  }

  TunewrightTrack& track() { return tunewrightTracks.track[0]; }
  HarmonicGroup* group(uint32_t note) { return track().notes[note].pitch[0].harmonicGroup; }
  // An edit as the song's operations make one: a store, then the change.
  void edit(float firstNoteStart) {
    ASSERT_TRUE(updateTQUndoBuffer(nullptr));
    track().notes[0].startTime = firstNoteStart;
    currTQUndoStored = false;
  }
  void expectRing(int32_t count, int32_t oldest, int32_t current) {
    EXPECT_EQ(TQUndo.count, count);
    EXPECT_EQ(TQUndo.oldest, oldest);
    EXPECT_EQ(TQUndo.current, current);
  }

  TQSelectedNote selection_[kTQMaxUndoSelectedNotes + 8] = {};
  undo_test::KeepSelectionAndView kept_;
};

TEST_F(SongUndoRingTest, UndoAndRedoWalkTheStepsAndBeepAtEitherEnd) {
  track().notes[0].startTime = 0.0f;
  edit(1.0f);
  edit(2.0f);
  expectRing(2, 0, 2);

  const int beeps = tb::BeepCount();
  undoTQUndoBuffer(false);  // stores the present state in slot 2
  expectRing(3, 0, 1);
  EXPECT_FLOAT_EQ(track().notes[0].startTime, 1.0f);
  undoTQUndoBuffer(false);
  expectRing(3, 0, 0);
  EXPECT_FLOAT_EQ(track().notes[0].startTime, 0.0f);
  EXPECT_FALSE(canTQUndo());
  undoTQUndoBuffer(false);
  EXPECT_EQ(tb::BeepCount(), beeps + 1);
  EXPECT_EQ(TQUndo.current, 0);

  redoTQUndoBuffer();
  EXPECT_FLOAT_EQ(track().notes[0].startTime, 1.0f);
  redoTQUndoBuffer();
  EXPECT_FLOAT_EQ(track().notes[0].startTime, 2.0f);
  expectRing(3, 0, 2);
  EXPECT_FALSE(canTQRedo());
  redoTQUndoBuffer();
  EXPECT_EQ(tb::BeepCount(), beeps + 2);
  EXPECT_EQ(track().nNotes, 6u);
  EXPECT_EQ(track().nBarlines, 4u);
}

TEST_F(SongUndoRingTest, UndoKeepsTheDisplayModesAndForgetsTheStatusBarsObject) {
  // The edit is made in one display; the user then looks at the song in
  // another and hovers a note that the undo takes away.
  g_TQNoteMode = 8;
  g_TQScaleMode = 32;
  g_TQPlaybackMode = 2;
  edit(1.0f);
  g_TQNoteMode = 4;
  g_TQScaleMode = 16;
  g_TQPlaybackMode = 1;
  Uni_strncpy(g_TQWaveviewStatusObjectStr, u"Note C4", kTQStatusObjectLength);
  Uni_strncpy(g_TQWaveviewStatusTimeStr, u"0:01.00", kTQStatusFieldLength);
  undoTQUndoBuffer(false);
  EXPECT_FLOAT_EQ(track().notes[0].startTime, 0.0f) << "the edit was undone";
  EXPECT_EQ(g_TQNoteMode, 4u) << "the display mode stays as the user chose it";
  EXPECT_EQ(g_TQScaleMode, 16u);
  EXPECT_EQ(g_TQPlaybackMode, 1u);
  EXPECT_EQ(g_TQWaveviewStatusObjectStr[0], 0) << "the status bar no longer names the hovered note";
  EXPECT_EQ(g_TQWaveviewStatusTimeStr[0], 0);
  redoTQUndoBuffer();
  EXPECT_EQ(g_TQNoteMode, 4u) << "nor does redo switch it";
}

TEST_F(SongUndoRingTest, AnEditAfterAnUndoDropsTheRedo) {
  edit(1.0f);
  edit(2.0f);
  undoTQUndoBuffer(false);
  EXPECT_TRUE(canTQRedo());
  edit(3.0f);  // stored at the shown slot without keeping later steps
  EXPECT_FALSE(canTQRedo());
  undoTQUndoBuffer(false);
  EXPECT_FLOAT_EQ(track().notes[0].startTime, 1.0f);
}

TEST_F(SongUndoRingTest, StepsKeepThePercussionEditingFlagAndSections) {
  track().skeletonSections[0] = TQSkeletonSection{0.5f, 1.0f, 100.0f, 900.0f, 4, 0, 0, 0};
  track().nSkeletonSections = 1;
  g_TQEditSkeletonMode = true;
  ASSERT_TRUE(updateTQUndoBuffer(nullptr));
  g_TQEditSkeletonMode = false;
  track().skeletonSections[1] = TQSkeletonSection{2.0f, 2.5f, 60.0f, 120.0f, 13, 0, 0, 0};
  track().nSkeletonSections = 2;
  currTQUndoStored = false;

  undoTQUndoBuffer(false);
  EXPECT_TRUE(g_TQEditSkeletonMode);
  ASSERT_EQ(track().nSkeletonSections, 1u);
  EXPECT_FLOAT_EQ(track().skeletonSections[0].endTime, 1.0f);
  redoTQUndoBuffer();
  EXPECT_FALSE(g_TQEditSkeletonMode);
  EXPECT_EQ(track().nSkeletonSections, 2u);
  g_TQEditSkeletonMode = false;
}

TEST_F(SongUndoRingTest, TheRingWrapsAfterTwentySlots) {
  for (int i = 0; i < 19; ++i) edit(static_cast<float>(i));
  expectRing(19, 0, 19);
  edit(19.0f);
  expectRing(19, 1, 0);
  EXPECT_TRUE(canTQUndo());
  EXPECT_FALSE(canTQRedo());
  // 18 undos reach the oldest step still held; the next one beeps.
  const int beeps = tb::BeepCount();
  for (int i = 0; i < 18; ++i) undoTQUndoBuffer(false);
  EXPECT_EQ(tb::BeepCount(), beeps);
  EXPECT_FLOAT_EQ(track().notes[0].startTime, 1.0f);
  undoTQUndoBuffer(false);
  EXPECT_EQ(tb::BeepCount(), beeps + 1);
}

TEST_F(SongUndoRingTest, NothingIsStoredForATrackWithoutBlocks) {
  track().nSampleBlocks = 0;
  TQundonoteslist list;
  initNotesList(&list, 0u);
  EXPECT_FALSE(updateTQUndoBuffer(&list));
  EXPECT_FALSE(list.allocated);
  EXPECT_TRUE(list.notes.empty());
  expectRing(0, 0, 0);
}

TEST_F(SongUndoRingTest, NotesListsKeepTheirLimit) {
  TQundonoteslist list;
  initNotesList(&list, 0u, 0u, kTQMaxUndoListEntries);  // one entry too many
  EXPECT_EQ(list.notes.size(), kTQMaxUndoListEntries);
  EXPECT_EQ(list.notes.back().index, kTQMaxUndoListEntries - 1);
  addToNotesList(&list, 0u, 3u);
  EXPECT_EQ(list.notes.size(), kTQMaxUndoListEntries);
  freeNotesList(&list);
  addToNotesList(&list, 0u, 3u);  // a freed list takes nothing
  EXPECT_TRUE(list.notes.empty());

  initNotesList(&list, 0u);  // the whole track: notes, then noise groups
  EXPECT_EQ(list.notes.size(), 6u);
  EXPECT_EQ(list.noise.size(), 2u);
  freeNotesList(&list);
}

TEST_F(SongUndoRingTest, SelectionListsAddOverlappingNotesPerSelectedNote) {
  track().notes[2].startTime = 0.1f;  // overlaps notes 0 and 1
  selection_[0] = {0, 0};
  selection_[1] = {1, 0};
  g_TQnSelectedNotes = 2;
  track().noiseGroups[1].selected = 1;
  TQundonoteslist list;
  initNotesListFromSelection(&list, true);
  std::vector<uint32_t> notes;
  for (const TQUndoListEntry& e : list.notes) notes.push_back(e.index);
  EXPECT_EQ(notes, (std::vector<uint32_t>{0, 2, 1, 2}));
  ASSERT_EQ(list.noise.size(), 1u);
  EXPECT_EQ(list.noise[0].index, 1u);
  freeNotesList(&list);
}

// The groups that survive in memory come back as the same records; the
// groups the edit changed come back from the note-detail file; the
// selection and the view come back with them.
TEST_F(SongUndoRingTest, UndoReattachesGroupsAndPutsBackChangedOnes) {
  selection_[0] = {4, 0};
  g_TQnSelectedNotes = 1;
  g_TQSelectedTimeStart = 1.0f;
  g_TQSelectedTimeEnd = 1.5f;
  g_TQUsingTimeSelection = true;
  g_TQSelectedBarlines[0] = 2;
  g_TQnSelectedBarlines = 1;
  const int32_t hMax = waveviewHMax;
  waveviewHMax = 100;
  waveviewHScroll = 2.5f;
  waveviewTimeZoom = 3.0f;
  HarmonicGroup* kept = group(0);
  const uint16_t amplitude = group(4)->harmonics[1]->amplitudes[3];
  const float noise = track().noiseGroups[1].amplitudes[5];

  TQundonoteslist list;
  initNotesList(&list, 0u, 4u);
  addNoiseGroupToNotesList(&list, 0u, 1u);
  ASSERT_TRUE(updateTQUndoBuffer(&list));
  // The edit: note 4 loses its group, the noise group is rescaled, a
  // barline goes, the selection and view change.
  freeTQNoteHarmonicGroupMemory(&track().notes[4], 0, TQRemovedGroup::Freed);
  track().noiseGroups[1].amplitudes[5] = 99.0f;
  track().nBarlines = 3;
  g_TQnSelectedNotes = 0;
  g_TQUsingTimeSelection = false;
  g_TQnSelectedBarlines = 0;
  waveviewHScroll = 0.0f;
  waveviewTimeZoom = 1.0f;
  currTQUndoStored = false;

  undoTQUndoBuffer(false);
  EXPECT_EQ(group(0), kept) << "a group in memory is reattached, not copied";
  ASSERT_NE(group(4), nullptr);
  EXPECT_EQ(group(4)->undoId, 104u);
  // The record keeps amplitudes to about a per cent.
  EXPECT_NEAR(group(4)->harmonics[1]->amplitudes[3], amplitude, amplitude / 100.0);
  EXPECT_EQ(group(4)->endBlock - group(4)->startBlock, 12);
  EXPECT_FLOAT_EQ(track().noiseGroups[1].amplitudes[5], noise);
  EXPECT_EQ(track().noiseGroups[1].undoId, 501u);
  EXPECT_EQ(track().nBarlines, 4u);
  ASSERT_EQ(g_TQnSelectedNotes, 1u);
  EXPECT_EQ(selection_[0].note, 4);
  EXPECT_TRUE(g_TQUsingTimeSelection);
  EXPECT_FLOAT_EQ(g_TQSelectedTimeEnd, 1.5f);
  EXPECT_FLOAT_EQ(waveviewHScroll, 2.5f);
  EXPECT_FLOAT_EQ(waveviewTimeZoom, 3.0f);
  ASSERT_EQ(g_TQnSelectedBarlines, 1u);
  EXPECT_EQ(g_TQSelectedBarlines[0], 2);
  waveviewHMax = hMax;

  redoTQUndoBuffer();  // the edited state: note 4 without its group
  EXPECT_EQ(group(4), nullptr);
  ASSERT_NE(group(0), nullptr);
  EXPECT_EQ(group(0)->undoId, 100u);
  EXPECT_EQ(track().nBarlines, 3u);
  EXPECT_FLOAT_EQ(track().noiseGroups[1].amplitudes[5], 99.0f);
}

TEST_F(SongUndoRingTest, NextUndoIdsRiseAboveTheIdsInUse) {
  g_TQNextUndoId = 0;
  g_TQNextNoiseUndoId = 3;
  group(2)->undoId = 0xFFFFFFF0u;  // compared unsigned
  setupNextUndoId();
  EXPECT_EQ(g_TQNextUndoId, 0xFFFFFFF1u);
  EXPECT_EQ(g_TQNextNoiseUndoId, 502u);
}

// A note-detail file is outside input: each damaged form is refused whole
// and leaves the song as it was.
TEST_F(SongUndoRingTest, DamagedNoteDetailFilesAreRefusedWithoutHarm) {
  ASSERT_TRUE(MakeProcessFolder(u"TQUndo"));
  const std::u16string path = TQUndoFolderPath() + u":UndoDtest";
  TQundonoteslist list;
  initNotesList(&list, 0u, 1u, 2u);
  addNoiseGroupToNotesList(&list, 0u, 0u);
  ASSERT_TRUE(SaveTQNoteDetailFile(path.c_str(), &list));
  freeNotesList(&list);
  const std::string posix = Filename_SemiPosixToPosix(path.c_str());
  const std::vector<uint8_t> good = readFile(posix);
  ASSERT_GT(good.size(), 20u);

  auto withU32 = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"cut inside the note count", {2, 0}},
      {"a huge note count", withU32(0, 0xFFFFFFFFu)},
      {"more notes than the list may hold", withU32(0, kTQMaxUndoListEntries + 1)},
      {"a track that does not exist", withU32(4, 3)},
      {"a note past the end", withU32(8, 6)},
      {"a negative note", withU32(8, 0xFFFFFFFFu)},
      {"more pitches than the note has", [&] {
         std::vector<uint8_t> b = good;
         b[12] = 2;
         return b;
       }()},
      {"a damaged group record", withU32(13, 0x12345)},
      {"bytes after the end", [&] {
         std::vector<uint8_t> b = good;
         b.push_back(0);
         return b;
       }()},
  };
  for (size_t cut = 1; cut < good.size(); cut += 7)
    cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut))});

  HarmonicGroup* before = group(1);
  const float frequency = before->frequency[0];
  float* noise = track().noiseGroups[0].amplitudes;
  for (const Case& c : cases) {
    writeFile(posix, c.bytes);
    Alert_ClearHistory();
    EXPECT_FALSE(LoadTQNoteDetailFile(path.c_str())) << c.what;
    EXPECT_EQ(Alert_History().size(), 1u) << c.what;
    EXPECT_EQ(group(1), before) << c.what;
    EXPECT_FLOAT_EQ(group(1)->frequency[0], frequency) << c.what;
    EXPECT_EQ(track().noiseGroups[0].amplitudes, noise) << c.what;
  }
  writeFile(posix, good);
  EXPECT_TRUE(LoadTQNoteDetailFile(path.c_str()));
  EXPECT_EQ(group(1)->undoId, 101u);
  EXPECT_FALSE(LoadTQNoteDetailFile((path + u"missing").c_str()));
}

// An undo of a time edit puts back the work wave and the block count the
// step was stored with, and a redo the edited ones.
TEST_F(SongUndoRingTest, UndoOfATimeEditPutsBackTheWorkWave) {
  const std::vector<uint8_t> samples = giveTrackWave(1, 16, 40 * kBlockSamples);
  const std::vector<uint8_t> original = readFile(workWavePath(0));
  const uint32_t blocks = track().nSampleBlocks;

  ASSERT_TRUE(updateTQUndoBuffer(nullptr));
  ASSERT_TRUE(pasteWavesFromClipboard(10, 0, 5));  // five blocks of silence
  track().nSampleBlocks += 5;
  currTQUndoStored = false;
  const std::vector<uint8_t> pasted = readFile(workWavePath(0));
  ASSERT_EQ(pasted.size(), original.size() + 5 * kBlockSamples * 2);

  undoTQUndoBuffer(false);
  EXPECT_EQ(readFile(workWavePath(0)), original);
  EXPECT_EQ(track().nSampleBlocks, blocks);
  redoTQUndoBuffer();
  EXPECT_EQ(readFile(workWavePath(0)), pasted);
  EXPECT_EQ(track().nSampleBlocks, blocks + 5);
  undoTQUndoBuffer(false);
  EXPECT_EQ(readFile(workWavePath(0)), original);
}

// The undo folder's paths may run past the usual 260 units of a path
// buffer when the data folder lies deep; they are used whole.
TEST_F(SongUndoRingTest, UndoOfATimeCutPutsBackTheWorkWave) {
  giveTrackWave(1, 16, 40 * kBlockSamples);
  track().flags |= kTQTrackNoHiresTable;
  const std::vector<uint8_t> original = readFile(workWavePath(0));
  const uint32_t blocks = track().nSampleBlocks;

  ASSERT_TRUE(updateTQUndoBuffer(nullptr));
  removeTimeFromSong(static_cast<float>(10 * kBlock), static_cast<float>(4 * kBlock), true);
  currTQUndoStored = false;
  ASSERT_EQ(readFile(workWavePath(0)).size(), original.size() - 4 * kBlockSamples * 2);

  undoTQUndoBuffer(false);
  EXPECT_EQ(readFile(workWavePath(0)), original);
  EXPECT_EQ(track().nSampleBlocks, blocks);
}

TEST_F(SongUndoRingTest, LongUndoPathsAreKeptWhole) {
  char16_t data[kPathMax];
  std::u16string deep = MusicPagesPath;
  deep += u":" + std::u16string(kPathMax - 36 - deep.size(), u'd');
  ASSERT_LT(deep.size(), static_cast<size_t>(kPathMax));
  std::filesystem::create_directories(Filename_SemiPosixToPosix(deep.c_str()));
  std::copy(MusicPagesPath, MusicPagesPath + kPathMax, data);
  std::copy(deep.c_str(), deep.c_str() + deep.size() + 1, MusicPagesPath);
  initialiseMusicPagesFolder(false);
  ASSERT_GT(TQUndoDetailPath(0).size(), static_cast<size_t>(kPathMax));

  edit(1.0f);
  edit(2.0f);
  undoTQUndoBuffer(false);
  EXPECT_FLOAT_EQ(track().notes[0].startTime, 1.0f);
  EXPECT_TRUE(std::filesystem::exists(Filename_SemiPosixToPosix(TQUndoDetailPath(0).c_str())));
  resetTQUndoBuffer();
  std::copy(data, data + kPathMax, MusicPagesPath);
}

TEST_F(SongUndoRingTest, TheUndoFolderBelongsToThisRunningCopy) {
  edit(1.0f);
  const std::filesystem::path folder = Filename_SemiPosixToPosix(TQUndoFolderPath().c_str());
  EXPECT_EQ(folder.filename().string(), std::to_string(getpid()));
  EXPECT_TRUE(std::filesystem::exists(folder / "Undo0000"));
  EXPECT_TRUE(std::filesystem::exists(folder / "UndoD0000"));
  // A folder of a copy that has ended goes at the next reset's first store.
  const std::filesystem::path ended = folder.parent_path() / "999999999";
  std::filesystem::create_directories(ended);
  RemoveEndedCopiesFolders(u"TQUndo");
  EXPECT_FALSE(std::filesystem::exists(ended));
  resetTQUndoBuffer();
  EXPECT_FALSE(std::filesystem::exists(folder / "Undo0000"));
}

}  // namespace
