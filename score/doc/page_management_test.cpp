// The score window's page management without the window: which page a
// request shows, the window's title at the zoom the renderer reports, and
// deleting a page or the only page of the score (the channel bytes and the
// page table afterwards, and the questions asked first).
#include "score/doc/page_management.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/alerts.h"
#include "platform/resources.h"
#include "runtime/errors.h"
#include "runtime/text.h"
#include "score/doc/page_state.h"
#include "score/doc/score_calls_null.h"
#include "score/doc/score_document.h"
#include "score/doc/score_test_util.h"

namespace {

// Runs page requests, titles and deletions against a score held in global tables, with queued
// answers standing in for the user at the alerts. The fixture clears those globals, a helper fills
// them with a three-page score, and the tests then read back the channel bytes, the page table and
// the alert history. Where a test needs a zoom or a count of calls, it installs a stub derived
// from NullScoreCalls. Alert texts are compared through the message table, so the resources must
// be loaded before a lookup.
std::u16string Message(short id) {
  char16_t text[512] = {};
  Msgs_Lookup(id, text, 512);
  return text;
}

// The staves' bytes of a three-page score: each page ends with the end-of-
// page marker (0x88) and the last with the end of the score (0x90); the
// pages differ in length so that a wrong move shows.
const Bytes kPage1{kEndOfSegment, kEndOfPage};
const Bytes kPage2{kEndOfSegment, kEndOfSegment, kEndOfPage};
const Bytes kPage3{kEndOfSegment, kEndOfScore};

class PageManagement : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Res_Load());
    useFreshMusicPagesFolder();
    Alert_ClearAnswers();
    Alert_ClearHistory();
    emptyAllChannels();
    std::memset(&openScan, 0, sizeof openScan);
    NotEverSaved = false;
    ReadingThread = 0;
    nScans = 0;
    // DeleteScore asks whether to save an unsaved score, so a test that wants the question clears
    // this mark itself.
    outputSaved = true;
  }
  void TearDown() override {
    // The stub is a local of the test body and is already destroyed here, so its pointer goes
    // before emptyAllChannels runs.
    Score_InstallCalls(nullptr);
    emptyAllChannels();
    Alert_ClearAnswers();
  }
  // Three staves of three pages, page `shown` on show.
  void makeThreePages(int shown) {
    // Each stave gets 7 bytes, with its pages starting at offsets 0, 2 and 5.
    for (int c = 0; c < 3; ++c) setChannel(c, cat({kPage1, kPage2, kPage3}));
    openScan.numStaves = 3;
    // The page count comes from the channel bytes, so the staves and numStaves must be in place
    // first. A failed assertion below leaves only this helper, not the test that called it.
    setPageStats();
    ASSERT_EQ(NumPages, 3);
    for (int p = 0; p < 3; ++p) {
      // Ids 100 to 102 differ from the page numbers, so a test can tell whose entry went after the
      // others have moved.
      pageids[p] = 100 + p;
      PageList[p] = PageListEntry{-1, 0, 100 + p};
    }
    CurrentPage = shown;
  }
};

TEST_F(PageManagement, ARequestedPageIsClampedToTheScore) {
  struct Case {
    const char* what;
    int from, requested;
    bool shown;
    int after;
  } cases[] = {
      {"a page past the end shows the last", 1, 7, true, 3},
      {"page 0 shows the first", 3, 0, true, 1},
      {"a negative page shows the first", 2, -4, true, 1},
      {"a page inside the score is shown", 1, 2, true, 2},
      {"the page already shown does nothing", 2, 2, false, 2},
      {"clamped onto the page shown does nothing", 3, 9, false, 3},
  };
  makeThreePages(1);
  for (const Case& c : cases) {
    // Set directly, so that a case does not depend on the page the last one left. The clamp comes
    // before the comparison with the shown page: from page 3, a request for 9 becomes 3 and
    // returns false.
    CurrentPage = c.from;
    EXPECT_EQ(DisplayPageInScore(c.requested, false, false), c.shown) << c.what;
    EXPECT_EQ(CurrentPage, c.after) << c.what;
  }
  emptyAllChannels();
  EXPECT_FALSE(DisplayPageInScore(1, false, false)) << "no score, no page";
  EXPECT_EQ(CurrentPage, 0);
}

TEST_F(PageManagement, TheTitleShowsTheFileTheZoomAsTheUserSeesItAndTheUnsavedMark) {
  // The renderer's zoom: an absolute 1.33 is shown as 1.
  struct Zoom : NullScoreCalls {
    double absolute = 1.33;
    double absoluteZoomFactor() override { return absolute; }
    double zoomFactor() override { return absolute / 1.33; }
  } zoom;
  Score_InstallCalls(&zoom);
  struct Case {
    const char* what;
    double zoom;
    bool saved;
    // May carry folders: of Music:Scores:A.opt only A.opt reaches the title.
    const char16_t* path;
    std::u16string title;
  } cases[] = {
      {"normal size is 100", 1.33, true, u"Music:Scores:A.opt", u"Score A.opt - Zoom 100%"},
      {"2.0 is 150, truncated from 150.37", 2.0, true, u"A.opt", u"Score A.opt - Zoom 150%"},
      {"an unsaved score is marked", 2.0, false, u"A.opt", u"Score A.opt - Zoom 150% (not saved)"},
      {"half size", 0.665, true, u"B.opt", u"Score B.opt - Zoom 50%"},
  };
  for (const Case& c : cases) {
    zoom.absolute = c.zoom;
    outputSaved = c.saved;
    EXPECT_EQ(ScoreWindowTitle(c.path), c.title) << c.what;
  }
}

TEST_F(PageManagement, DeletingAPageTakesItsBytesOutOfEveryStaveAndThePageTable) {
  struct Case {
    const char* what;
    int page;
    Bytes after;
    // Offset of the second remaining page: 3 once page 1 is gone, because page 2 is 3 bytes long,
    // and otherwise 2, behind the untouched page 1.
    int32_t secondPageStart;
    // The page number stays where it can: deleting page 2 shows the old page 3 as page 2, while
    // deleting page 3 falls back to the new last page.
    int shownAfter;
  } cases[] = {
      {"the last page: the staves end with the end of the score where it began", 3,
       cat({kPage1, kPage2, Bytes{kEndOfScore}}), 2, 2},
      {"the first page: pages 2 and 3 move up by its length", 1, cat({kPage2, kPage3}), 3, 1},
      {"a middle page", 2, cat({kPage1, kPage3}), 2, 2},
  };
  for (const Case& c : cases) {
    makeThreePages(c.page);
    Alert_QueueAnswer(1);  // yes, delete it
    DeletePage(false, false);
    ASSERT_EQ(Alert_History().size(), 1u) << c.what;
    EXPECT_EQ(Alert_History()[0].params[0], Message(513)) << c.what;
    Alert_ClearHistory();
    EXPECT_EQ(NumPages, 2) << c.what;
    EXPECT_EQ(CurrentPage, c.shownAfter) << c.what;
    for (int s = 0; s < 3; ++s) {
      EXPECT_EQ(channelBytes(s), c.after) << c.what << ", stave " << s;
      EXPECT_EQ(PagePtr[0][s], 0) << c.what;
      EXPECT_EQ(PagePtr[1][s], c.secondPageStart) << c.what;
    }
    // Page numbers start at 1 but the table at 0, so deleting page 3 must remove id 102.
    const int32_t deletedId = 100 + c.page - 1;
    EXPECT_NE(pageids[0], deletedId) << c.what;
    EXPECT_NE(pageids[1], deletedId) << c.what;
  }
}

TEST_F(PageManagement, ARefusedQuestionOrAPageBeingReadDeletesNothing) {
  makeThreePages(2);
  const Bytes before = channelBytes(0);
  Alert_QueueAnswer(2);
  DeletePage(false, false);
  EXPECT_EQ(NumPages, 3);
  EXPECT_EQ(channelBytes(0), before);

  CurrentPage = 1;
  // During a reading DeletePage reports message 1202 instead of asking, so no answer is queued and
  // the history grows from one entry to two.
  ReadingThread = 1;
  DeletePage(false, false);
  ASSERT_EQ(Alert_History().size(), 2u);
  EXPECT_EQ(Alert_History()[1].params[0], Message(1202));
  EXPECT_EQ(NumPages, 3);
  EXPECT_FALSE(DeleteScore(0, true)) << "nor is the score deleted while a page is read";
  EXPECT_EQ(NumPages, 3);
  ReadingThread = 0;
}

TEST_F(PageManagement, ADeletedScoreTakesItsNameItsBadBarsAndItsUndoStepsWithIt) {
  struct Calls : NullScoreCalls {
    int badBarResets = 0, undoResets = 0;
    void ResetBadBars() override { ++badBarResets; }
    void resetUndoBuffer() override { ++undoResets; }
  };
  for (const bool resetUndo : {true, false}) {
    SCOPED_TRACE(resetUndo ? "the undo ring emptied too" : "the undo ring kept");
    // A new stub in each round starts the counts at 0; it is uninstalled before it goes out of
    // scope.
    Calls calls;
    Score_InstallCalls(&calls);
    makeThreePages(2);
    Uni_strncpy(lastScName, u"Etude", kPathMax);
    ASSERT_TRUE(DeleteScore(0, resetUndo));
    EXPECT_EQ(NumPages, 0);
    EXPECT_EQ(std::u16string(lastScName), kDefaultScoreName);
    EXPECT_EQ(calls.badBarResets, 1) << "the list of bars with rhythm errors was this score's";
    EXPECT_EQ(calls.undoResets, resetUndo ? 1 : 0);
    Score_InstallCalls(nullptr);
  }
}

TEST_F(PageManagement, DeletingTheOnlyPageOfAnUnsavedScoreAsksTheSaveQuestion) {
  setChannel(0, Bytes{kEndOfSegment, kEndOfScore});
  openScan.numStaves = 1;
  setPageStats();
  CurrentPage = 1;
  outputSaved = false;

  Alert_QueueAnswer(2);  // cancel: the score stays
  DeletePage(false, false);
  // A single entry with the save text shows that the page question, message 513, was not asked as
  // well.
  ASSERT_EQ(Alert_History().size(), 1u);
  EXPECT_EQ(Alert_History()[0].resourceId, 131);
  EXPECT_EQ(Alert_History()[0].params[0], Message(3475));
  EXPECT_EQ(NumPages, 1);

  Alert_QueueAnswer(3);  // don't save: the score goes
  DeletePage(false, false);
  EXPECT_EQ(Alert_History().size(), 2u);
  EXPECT_EQ(NumPages, 0);
  EXPECT_EQ(CurrentPage, 0);
  EXPECT_TRUE(outputSaved);
  EXPECT_EQ(manuscriptPtr[0], 0);
  // An empty score keeps a stave size of 1 rather than 0, since the document units divide 24 by
  // it.
  EXPECT_EQ(StaveSize, 1);
}

}  // namespace
