// Tests of the score's undo ring in a test data folder: undo and redo over
// three edits, the ring's 102 slot files and 101 reachable steps, the page
// of a step in a score that has shrunk, the folder emptied when a score is
// opened, and a snapshot that cannot be read skipped with a warning.
#include "score/editor/undo.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/alerts.h"
#include "platform/toolbox/cursor.h"
#include "runtime/paths.h"
#include "score/doc/page_state.h"
#include "score/doc/score_calls_null.h"
#include "score/doc/score_document.h"
#include "score/doc/score_test_util.h"
#include "score/editor/record_templates.h"
#include "score/editor/selection.h"
#include "score/render/drawn_objects.h"

namespace fs = std::filesystem;

namespace {

// A score of `pages` pages whose first page holds `tag` rests on stave 1,
// so that each edit leaves a score of its own.
Bytes staveChannel(int pages, int tag) {
  Bytes c;
  for (int p = 0; p < pages; ++p) {
    for (int r = 0; r < (p == 0 ? tag : 1); ++r) c.insert(c.end(), {0x55, 0x00});
    c.insert(c.end(), {kEndOfSegment, kEndOfPage});
  }
  c.push_back(kEndOfScore);
  return c;
}

Bytes emptyChannel(int pages) {
  Bytes c;
  for (int p = 0; p < pages; ++p) c.insert(c.end(), {kEndOfSegment, kEndOfPage});
  c.push_back(kEndOfScore);
  return c;
}

void makeScore(int pages, int tag) {
  setChannel(0, emptyChannel(pages));
  setChannel(1, staveChannel(pages, tag));
  for (int c = 2; c < kUsedChannels; ++c) setChannel(c, emptyChannel(pages));
  setPageStats();
}

// The shell's routing of the document's ring reset to the editor.
struct ResetCalls : NullScoreCalls {
  void resetUndoBuffer() override { ::resetUndoBuffer(); }
};

class UndoRingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shared = useFreshMusicPagesFolder();
    Alert_ClearHistory();
    Alert_ClearAnswers();
    emptyAllChannels();
    CurrentScoreVersion = 5;
    openScan.numStaves = 2;
    DocPageSizeX = 1050;
    DocPageSizeY = 1485;
    StaveSize = 30;
    StaveWidth = 4000;
    for (int s = 0; s < 2; ++s) {
      StaveNumLines[s] = s == 0 ? 0 : 5;
      InvisibleStave[s] = s == 0;
    }
    NotEverSaved = false;
    outputSaved = true;
    ndrawndata = 0;
    nedmults = 0;
    editrectn = -1;
    makeScore(2, 0);
    CurrentPage = 1;
    resetUndoBuffer();
    folder = fs::path(Filename_SemiPosixToPosix(undoFolderPath().c_str()));
  }
  void TearDown() override {
    resetUndoBuffer();
    emptyAllChannels();
    Score_InstallCalls(nullptr);
  }

  // One edit: a step is stored with the selection `selected`, then the
  // score changes to `tag` rests on its first page.
  void edit(int tag, int selected, int pages = 2) {
    editrectn = selected;
    ASSERT_TRUE(updateUndoBuffer());
    currUndoStored = false;
    makeScore(pages, tag);
  }
  static bool showsTag(int tag, int pages = 2) { return channelBytes(1) == staveChannel(pages, tag); }

  std::set<std::string> slotFiles() const {
    std::set<std::string> names;
    if (fs::exists(folder))
      for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
  }

  fs::path shared, folder;
};

TEST_F(UndoRingTest, ThreeEditsUndoRedoAndASecondRedoBeeps) {
  edit(1, 10);
  edit(2, 11);
  edit(3, 12);
  editrectn = 99;
  EXPECT_TRUE(canUndo());
  EXPECT_FALSE(canRedo());

  undoUndoBuffer();  // stores the state after the third edit, shows the one before it
  EXPECT_TRUE(showsTag(2));
  EXPECT_EQ(editrectn, 12);
  EXPECT_EQ(Undo.count, 4);
  EXPECT_TRUE(canRedo());

  redoUndoBuffer();  // the third edit again, with the selection it was made with
  EXPECT_TRUE(showsTag(3));
  EXPECT_EQ(editrectn, 12);
  const int beeps = tb::BeepCount();
  redoUndoBuffer();
  EXPECT_EQ(tb::BeepCount(), beeps + 1);
  EXPECT_TRUE(showsTag(3));

  // Undos in a row store the current state only once.
  undoUndoBuffer();
  undoUndoBuffer();
  EXPECT_TRUE(showsTag(1));
  EXPECT_EQ(Undo.count, 4);
  undoUndoBuffer();
  EXPECT_TRUE(showsTag(0));
  EXPECT_EQ(editrectn, 10);
  undoUndoBuffer();
  EXPECT_EQ(tb::BeepCount(), beeps + 2) << "nothing before the first edit";
  EXPECT_TRUE(showsTag(0));

  // An edit after an undo ends the redo history.
  redoUndoBuffer();
  EXPECT_TRUE(showsTag(1));
  edit(5, 13);
  EXPECT_FALSE(canRedo());
  EXPECT_TRUE(Alert_History().empty());
}

TEST_F(UndoRingTest, AHundredAndThreeStoresKeepTheLast101Steps) {
  for (int i = 1; i <= 103; ++i) edit(i, i);
  std::set<std::string> expected;
  for (int slot = 0; slot < kUndoSlots; ++slot) {
    char name[16];
    std::snprintf(name, sizeof name, "Undo%04x", slot);
    expected.insert(name);
  }
  EXPECT_EQ(slotFiles(), expected);
  EXPECT_EQ(Undo.count, 101);
  EXPECT_EQ(Undo.oldest, 2);
  EXPECT_EQ(Undo.next, 1);

  int undos = 0;
  while (canUndo()) {
    undoUndoBuffer();
    ++undos;
  }
  EXPECT_EQ(undos, 100);  // with the state before the first undo: 101 steps
  EXPECT_TRUE(showsTag(103 - 100));
  int redos = 0;
  while (canRedo()) {
    redoUndoBuffer();
    ++redos;
  }
  EXPECT_EQ(redos, 100);
  EXPECT_TRUE(showsTag(103));
}

TEST_F(UndoRingTest, AStepOfAPageTheScoreNoLongerHasShowsItsLastPage) {
  makeScore(4, 0);
  CurrentPage = 4;
  edit(0, -1, 3);  // the edit leaves three pages
  CurrentPage = 3;
  undoUndoBuffer();
  EXPECT_EQ(NumPages, 4);
  EXPECT_EQ(CurrentPage, 4);
  redoUndoBuffer();  // the three-page score with the view of page 4
  EXPECT_EQ(NumPages, 3);
  EXPECT_EQ(CurrentPage, 3);
}

TEST_F(UndoRingTest, OpeningAScoreEmptiesOnlyThisCopysRing) {
  ResetCalls calls;
  Score_InstallCalls(&calls);
  edit(1, -1);
  edit(2, -1);
  EXPECT_EQ(slotFiles().size(), 2u);
  // Another running copy keeps its own ring beside this one.
  const fs::path other = folder.parent_path() / "other";
  writeFile(other / "Undo0000", {1, 2, 3});
  EXPECT_NE(folder.filename(), "other");
  EXPECT_EQ(folder.parent_path().filename(), "Undo");

  char16_t path[kPathMax];
  Filename_PosixToSemiPosix((shared / "song.opt").c_str(), path, kPathMax);
  ASSERT_TRUE(SaveManscrptFile(path, {.quiet = true, .keepVersion = true}, 0, 0));
  ASSERT_TRUE(LoadManscrptFile(path, false, false));
  EXPECT_TRUE(slotFiles().empty());
  EXPECT_EQ(Undo.count, 0);
  EXPECT_FALSE(canUndo());
  EXPECT_TRUE(fs::exists(other / "Undo0000"));
}

TEST_F(UndoRingTest, StartUpRemovesOnlyTheRingsOfEndedCopies) {
  edit(1, -1);
  const fs::path root = folder.parent_path();
  const fs::path ended = root / "4194399";  // above the largest process id Linux gives
  const fs::path running = root / std::to_string(getppid());
  const fs::path notARing = root / "notes";
  for (const fs::path& f : {ended, running, notARing}) writeFile(f / "Undo0000", {1});
  setupEditor();
  EXPECT_FALSE(fs::exists(ended));
  EXPECT_TRUE(fs::exists(running / "Undo0000"));
  EXPECT_TRUE(fs::exists(notARing / "Undo0000"));
  EXPECT_TRUE(fs::exists(folder));
  EXPECT_TRUE(slotFiles().empty()) << "this copy's ring starts empty";
}

TEST_F(UndoRingTest, AnUnreadableSnapshotIsSkippedWithAWarning) {
  edit(1, 10);
  edit(2, 11);
  edit(3, 12);
  writeFile(folder / "Undo0002", {'n', 'o', 't', ' ', 'a', ' ', 's', 'c', 'o', 'r', 'e'});
  undoUndoBuffer();
  EXPECT_TRUE(showsTag(1)) << "the unreadable step before the third edit is passed over";
  EXPECT_EQ(editrectn, 11);
  bool warned = false;
  for (const AlertRecord& a : Alert_History()) warned |= a.params[0].find(u"Undo0002") != std::u16string::npos;
  EXPECT_TRUE(warned);

  // With no readable step left the score stays as it is and the system
  // beeps.
  for (const char* name : {"Undo0000", "Undo0001"}) writeFile(folder / name, {0});
  const int beeps = tb::BeepCount();
  undoUndoBuffer();
  EXPECT_TRUE(showsTag(1));
  EXPECT_EQ(tb::BeepCount(), beeps + 1);
}

TEST_F(UndoRingTest, AScoreWithoutPagesStoresNothing) {
  emptyAllChannels();
  EXPECT_FALSE(updateUndoBuffer());
  EXPECT_EQ(Undo.count, 0);
  EXPECT_TRUE(currUndoStored);
  const int beeps = tb::BeepCount();
  undoUndoBuffer();
  redoUndoBuffer();
  EXPECT_EQ(tb::BeepCount(), beeps + 2);
}

}  // namespace
