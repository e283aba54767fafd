// Tests of toolbar button placement and labels.
#include <gtest/gtest.h>

#include "platform/resources.h"
#include "shell/toolbar.h"

#include <vector>

#include "score/doc/page_state.h"
#include "score/doc/scan_store.h"
#include "shell/shell.h"
#include "shell/window_handlers.h"
#include "song/song_model.h"

namespace {

// Checks where appended toolbar entries land, how labels and commands fill them, what the mode
// buttons do, and which buttons the score and scanned toolbars hold. The placement tests work on a
// local array with a count that the append calls advance. The later tests go through globals such
// as g_TQPlaybackMode, PreviewMode and currScan, which outlive a test, so those that change them
// put fixed values there again at the end.
TEST(Toolbar, PlacementAfterButtonsAndSeparators) {
  Res_Load();
  OWNTB bar[kToolbarButtons];
  int n = 0;
  AddToOwnToolBar(bar, &n, 4, 22, 22, nullptr, u"", false, 1, 1);
  AddToOwnToolBar(bar, &n, 2, 0, 22, nullptr, u"", false, 0, 0);
  AddToOwnToolBar(bar, &n, 3, 22, 22, nullptr, u"", false, 1, 1);
  AddToOwnToolBar(bar, &n, 0, 10, 22, nullptr, u"Text", false, 0, 0);
  // Stops the test if an entry is missing, because the lines below read all four.
  ASSERT_EQ(n, 4);
  EXPECT_EQ(bar[0].x, 4);
  EXPECT_EQ(bar[0].width, 27) << "a positive width grows by 5";
  EXPECT_EQ(bar[0].height, 21);
  EXPECT_EQ(bar[0].y, 2);
  // 4 + 27 + 2 + 1 = 34: the first button's right edge, the separator's own gap of 2 and one pixel
  // more.
  EXPECT_EQ(bar[1].x, 4 + 27 + 2 + 1);
  EXPECT_EQ(bar[1].state, 4) << "separator";
  // 34 + 3 + 2 = 39: the separator's zero width is not grown by 5, so a fixed 2 follows it.
  EXPECT_EQ(bar[2].x, bar[1].x + 3 + 2) << "after a separator: gap plus 2";
  EXPECT_EQ(bar[2].state, 0);
  EXPECT_EQ(bar[3].state, 5) << "no group: text only";
}

TEST(Toolbar, LongLabelsAreCutToTheirField) {
  OWNTB bar[kToolbarButtons];
  int n = 0;
  std::u16string longLabel(300, u'x');
  AddToOwnToolBar(bar, &n, 0, 10, 22, nullptr, longLabel.c_str(), false, 0, 0);
  // 300 units go in and one place of the field is kept for the ending null, which this conversion
  // needs to find the label's end.
  EXPECT_EQ(std::u16string(bar[0].label), std::u16string(kToolbarLabelUnits - 1, u'x'));
  EXPECT_EQ(bar[0].tooltip, 0) << "the field after the label is untouched";
}

TEST(Toolbar, ButtonsByKeyTakeTheirCommandFromTheTable) {
  Res_Load();
  OWNTB bar[kToolbarButtons];
  int n = 0;
  AddToOwnToolBarNew(bar, &n, 4, 27, 22, 0, true, 1, 1);
  AddToOwnToolBarNew(bar, &n, 0, 22, 22, 6, false, 1, 1);
  AddToOwnToolBarNew(bar, &n, 0, 22, 22, 99999, false, 1, 1);
  EXPECT_EQ(bar[0].command, 25101);
  EXPECT_EQ(bar[0].tooltip, 50212);
  EXPECT_EQ(std::u16string(bar[0].label), u"Open");
  // 27 + 5 = 32 would be the width without a label, so anything above it comes from the text.
  EXPECT_GT(bar[0].width, 32) << "the label's width is added";
  EXPECT_EQ(bar[1].command, -1648999);
  EXPECT_EQ(bar[1].width, 27) << "no label, nothing added";
  EXPECT_EQ(bar[2].command, 0) << "a key not in the table";
}

TEST(Toolbar, ThirtyThirdButtonIsNotAppended) {
  OWNTB bar[kToolbarButtons];
  int n = 0;
  // Tries three appends more than the array has room for; a count that went on rising would send
  // the next write past its end.
  for (int i = 0; i < kToolbarButtons + 3; ++i) AddToOwnToolBar(bar, &n, 0, 4, 22, nullptr, u"", false, 1, 1);
  EXPECT_EQ(n, kToolbarButtons);
}

TEST(Toolbar, ModeButtonsToggleOrSetTheWaveViewsModes) {
  struct Case {
    int key;
    // Points at the global a row is about, so one loop can serve all three modes.
    uint32_t* mode;
    uint32_t before, after;
    const char* shows;
  } cases[] = {
      {4115, &g_TQPlaybackMode, 2, 1, "the playback toggle from 2 goes to 1"},
      {4115, &g_TQPlaybackMode, 1, 2, "and from 1 back to 2"},
      {4128, &g_TQPlaybackMode, 1, 2, "playback mode 2"},
      {4129, &g_TQPlaybackMode, 2, 1, "playback mode 1"},
      {4116, &g_TQNoteMode, 8, 4, "the note toggle brings note mode 4 back"},
      {4116, &g_TQNoteMode, 4, 4, "and leaves note mode 4 as it is"},
      {4117, &g_TQScaleMode, 16, 32, "the scale toggle from 16 goes to 32"},
      {4117, &g_TQScaleMode, 32, 16, "and from 32 to 16"},
  };
  // Each row sets its mode before pressing the button, so no row depends on what the one before it
  // left.
  for (const Case& c : cases) {
    *c.mode = c.before;
    EXPECT_EQ(ExcecuteGeneralButtonCommands(c.key, 0, 0), 1) << c.shows;
    EXPECT_EQ(*c.mode, c.after) << c.shows;
  }
  // The last playback row leaves that mode at 1, so it has to be put back to 2 for whatever runs
  // next.
  g_TQPlaybackMode = 2;
  g_TQNoteMode = 4;
  g_TQScaleMode = 16;
}

// The keys of a toolbar's buttons in order, separators and text left out.
std::vector<uint32_t> Keys(const OWNTB* bar, int n) {
  std::vector<uint32_t> keys;
  for (int i = 0; i < n; ++i)
    if (bar[i].state != 4 && bar[i].state != 5) keys.push_back(bar[i].key);
  return keys;
}

TEST(ScoreToolbar, TheSaveGroupHoldsTheOtherProgramsOnlyWhenInstalled) {
  Res_Load();
  struct Case {
    bool orvandel, v4;
    std::vector<uint32_t> keys;
    const char* shows;
  } cases[] = {
      {false, false, {19, 20, 26, 27, 28, 21, 24, 29, 35}, "neither installed: save and print only"},
      {true, true, {19, 20, 26, 27, 28, 21, 22, 23, 24, 29, 35}, "both: save, Orvandel, V4, print"},
      {false, true, {19, 20, 26, 27, 28, 21, 23, 24, 29, 35}, "only V4"},
  };
  for (const Case& c : cases) {
    // Each call has to rebuild the bar: the exact comparison below would fail if buttons were
    // added behind those of the previous case.
    AddOutputToolbarButtons(c.orvandel, c.v4);
    EXPECT_EQ(Keys(outputTB, outputTBn), c.keys) << c.shows;
  }
  // The page label, room for the counter, then the two page buttons at
  // indices 2 and 3, which repeat while held.
  EXPECT_EQ(std::u16string(outputTB[0].label), u"Page");
  // From here on the checks read the bar left by the last case, the one with only V4.
  EXPECT_EQ(outputTB[0].state, 5) << "text only";
  EXPECT_EQ(outputTB[1].label[0], 0);
  EXPECT_EQ(outputTB[2].key, 19u);
  EXPECT_EQ(outputTB[3].key, 20u);
  // Kind 3 marks the two page buttons; every other entry, the label and separators included, must
  // have kind 0.
  for (int i = 0; i < outputTBn; ++i) EXPECT_EQ(outputTB[i].kind, (i == 2 || i == 3) ? 3 : 0) << "button " << i;
  // The same rule as in the placement test: the right edge of the entry before, the gap, here 25,
  // and one pixel.
  EXPECT_EQ(outputTB[2].x, outputTB[1].x + outputTB[1].width + 25 + 1);
  EXPECT_EQ(outputBarDentRect.left, outputTB[0].width - 5 - 2 + 9) << "the counter's area starts after the label";
}

TEST(ScannedToolbar, PreviewModeHoldsOnlyTheScanButton) {
  Res_Load();
  PreviewMode = false;
  AddScannedToolbarButtons();
  EXPECT_EQ(Keys(scannedTB, scannedTBn), (std::vector<uint32_t>{8, 9, 10, 11, 13, 14, 15, 16, 37, 17, 38, 18}));
  EXPECT_EQ(scannedTB[0].groupPosition, 1);
  // Positions 1 and 2 in a group of size 2 make the first two buttons a joined pair, while entry 3
  // is a group of its own.
  EXPECT_EQ(scannedTB[1].groupPosition, 2) << "the read button's menu arrow is joined to it";
  EXPECT_EQ(scannedTB[1].groupSize, 2);
  EXPECT_EQ(scannedTB[3].groupSize, 1);
  PreviewMode = true;
  AddScannedToolbarButtons();
  EXPECT_EQ(Keys(scannedTB, scannedTBn), std::vector<uint32_t>{34});
  // Keys leaves out separators and text, so the count is needed to show that none of those remain
  // either.
  EXPECT_EQ(scannedTBn, 1);
  PreviewMode = false;
}

TEST(ScannedToolbar, PageButtonsStepToTheNeighbourOrTheNextFlaggedPage) {
  nScans = 10;
  // The list is unsorted on purpose. From page 4 forward both 7 and 5 qualify, and 5 must win
  // although 7 stands first, so taking the first match would fail.
  nDodgyPages = 3;
  DodgyPage[0] = 7;
  DodgyPage[1] = 2;
  DodgyPage[2] = 5;
  struct Case {
    int current;
    bool forward, flagged;
    int to;
    const char* shows;
  } cases[] = {
      {4, true, false, 5, "the next page"},
      {4, false, false, 3, "the previous page"},
      {9, true, false, -1, "none after the last"},
      {0, false, false, -1, "none before the first"},
      {4, true, true, 5, "the next flagged page"},
      {4, false, true, 2, "the previous flagged page"},
      {5, true, true, 7, "flagged pages in any order in their list"},
      {7, true, true, -1, "no flagged page after the last one"},
  };
  for (const Case& c : cases) {
    currScan = c.current;
    EXPECT_EQ(ScannedPageStep(c.forward, c.flagged), c.to) << c.shows;
  }
  // With both counts at 0 the entries still standing in DodgyPage no longer count as flagged
  // pages.
  nScans = nDodgyPages = 0;
  currScan = -1;
}

}  // namespace
