// Tests of the automatic page margins: the margins of a 300-dpi page, the
// page geometry and page texts moved with the crop, a second run that
// changes nothing, empty boxes and the edited object's box under the crop,
// the room a grouped stave's name takes, and the pages left alone.
#include "score/editor/page_borders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "runtime/graphics/sprites.h"
#include "score/doc/page_management.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_test_util.h"
#include "score/editor/editor_calls_null.h"
#include "score/editor/selection.h"
#include "score/generate/layout_state.h"
#include "score/render/drawn_objects.h"
#include "score/render/instrument_buttons.h"

namespace {

struct MarginsOn : NullEditorCalls {
  bool on = true;
  bool autoPageMargins() override { return on; }
};

class PageBordersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Editor_InstallCalls(&calls);
    std::memset(static_cast<void*>(&readScan), 0, sizeof readScan);
    readScan.dpi = 300;
    readScan.nBoxes = 1;
    readScan.numStaves = 3;
    setBox(0, 1000, 1200, 800, 900);
    pagenstaves = 1;
    pagestaves[0] = StaveData{};
    pagestaves[0].x1 = 1000;
    pagestaves[0].y1 = 800;
    pagestaves[0].x2 = 1500;
    pagestaves[0].y2 = 860;
    buttstave[0] = 1;
    buttstave[1] = 2;
    StaveInstrument[1][0] = StaveInstrument[2][0] = 0;
    ndrawndata = 0;
    ndstaves = 0;
    readPage = 1;
    NumPages = 1;
    CurrentScoreVersion = 5;
    emptyAllChannels();
  }
  void TearDown() override {
    Editor_InstallCalls(nullptr);
    emptyAllChannels();
    pagenstaves = 0;
  }
  static void setBox(int i, int x1, int x2, int y1, int y2) {
    readScan.boxes[i][0] = static_cast<int16_t>(x1);
    readScan.boxes[i][1] = static_cast<int16_t>(x2);
    readScan.boxes[i][2] = static_cast<int16_t>(y1);
    readScan.boxes[i][3] = static_cast<int16_t>(y2);
  }
  MarginsOn calls;
};

TEST_F(PageBordersTest, APageIsCroppedToItsContentPlusTheMargins) {
  // Content: the box and the stave row, widened by half an inch above and
  // below and by 2 mm (23 pixels) for an unnamed stave's name.
  tb::Rect content;
  getDocumentBorders(&readScan, &content);
  EXPECT_EQ(content.top, 650);
  EXPECT_EQ(content.left, 977);
  EXPECT_EQ(content.bottom, 1010);
  EXPECT_EQ(content.right, 1500);
  getStaveBorders(&readScan, &content);
  EXPECT_EQ(content.left, 977) << "the stave alone reaches as far left";
  EXPECT_EQ(content.bottom, 1010);

  // A title in units of 0.2 mm, not drawn on a stave row, and one near the
  // page's corner that would leave the page.
  setChannel(0, cat({miscRecord(5, {0xE8, 0x03, 0xF4, 0x01, 'T', 0}, 5),
                     miscRecord(6, {0x64, 0, 0x0A, 0, 'C', 0}, 5), Bytes{kEndOfPage, kEndOfScore}}));

  applyDocumentBorders(&readScan);
  // Margins at 300 dpi: 218, 171, 153, 171 pixels.
  const int top = 650 - 218, left = 977 - 171, bottom = 1010 + 153, right = 1500 + 171;
  EXPECT_EQ(readScan.originX, left);
  EXPECT_EQ(readScan.originY, top);
  EXPECT_EQ(readScan.pageWidth, static_cast<int>((right - left) * (254.0 / 300 * 0.5)));
  EXPECT_EQ(readScan.pageHeight, static_cast<int>((bottom - top) * (254.0 / 300 * 0.5)));
  EXPECT_EQ(readScan.boxes[0][0], 1000 - left);
  EXPECT_EQ(readScan.boxes[0][3], 900 - top);
  EXPECT_EQ(pagestaves[0].x2, 1500 - left);
  EXPECT_EQ(pagestaves[0].y1, 800 - top);

  const Bytes zero = channelBytes(0);
  const double k = 254.0 / 300 * 0.5;
  auto word = [&](size_t at) { return zero[at] | (zero[at + 1] << 8); };
  EXPECT_EQ(word(3), static_cast<int>(1000 - left * k)) << "the title moves with the page";
  EXPECT_EQ(word(5), static_cast<int>(500 - top * k));
  EXPECT_EQ(word(12), 0) << "a text left of the new origin stays on the page";
  EXPECT_EQ(word(14), 0);

  // The page now starts at its content: a second run changes nothing.
  const readscanattr before = readScan;
  applyDocumentBorders(&readScan);
  EXPECT_EQ(readScan.originX, before.originX);
  EXPECT_EQ(readScan.boxes[0][0], before.boxes[0][0]);
  EXPECT_EQ(channelBytes(0), zero);
}

// A page whose stave starts near its left edge grows to the left, so the
// crop moves everything right. An empty box (x1 < 0, as a page-end marker
// has) is neither content nor moved, so the crop after it finds nothing to
// change; the box of the object being edited moves with the page, so that
// storing the object again puts it where it is drawn.
TEST_F(PageBordersTest, TheCropMovesUsedBoxesAndTheEditedBoxAndLeavesEmptyOnes) {
  pagestaves[0].x1 = 50;
  setBox(0, 80, 120, 800, 900);
  setBox(1, -100, -99, 0, 0);
  readScan.nBoxes = 2;
  openScan = readScan;
  readScan.nBoxes = 0;
  pagedatax1 = 80;
  pagedatax2 = 120;
  pagedatay1 = 800;
  pagedatay2 = 900;

  applyDocumentBorders(&openScan);
  const int left = 50 - 23 - 171, top = 650 - 218;  // the name's 2 mm, the margins
  ASSERT_EQ(openScan.originX, left);
  EXPECT_EQ(openScan.boxes[0][0], 80 - left);
  const int16_t empty[4] = {-100, -99, 0, 0};
  EXPECT_TRUE(std::equal(empty, empty + 4, openScan.boxes[1])) << "the empty box is left as it was";
  EXPECT_EQ(pagedatax1, 80 - left);
  EXPECT_EQ(pagedatax2, 120 - left);
  EXPECT_EQ(pagedatay1, 800 - top);
  EXPECT_EQ(pagedatay2, 900 - top);

  const readscanattr cropped = openScan;
  applyDocumentBorders(&openScan);
  EXPECT_EQ(openScan.originX, cropped.originX) << "a second crop finds the page as it left it";
  EXPECT_EQ(openScan.originY, cropped.originY);
  EXPECT_EQ(openScan.pageHeight, cropped.pageHeight);
  EXPECT_EQ(openScan.boxes[0][0], cropped.boxes[0][0]);
  EXPECT_EQ(pagedatax1, 80 - left);
}

TEST_F(PageBordersTest, AGroupedStavesNameTakesATenthOfAnInchMore) {
  auto leftWith = [](int secondRowSystem) {
    pagenstaves = 2;
    pagestaves[1] = pagestaves[0];
    pagestaves[1].y1 = 1000;
    pagestaves[1].y2 = 1060;
    pagestaves[0].group = 0;
    pagestaves[1].group = static_cast<int16_t>(secondRowSystem);
    tb::Rect box;
    getStaveBorders(&readScan, &box);
    return box.left;
  };
  std::memcpy(StaveInstrument[1], u"Piano", sizeof(u"Piano"));
  std::memcpy(StaveInstrument[2], u"Piano", sizeof(u"Piano"));
  EXPECT_EQ(leftWith(1) - leftWith(0), 300 / 10);
}

TEST_F(PageBordersTest, PagesThatCannotBeCroppedAreLeftAsTheyWere) {
  struct Case {
    const char* what;
    bool on;
    int boxes, rows;
  } cases[] = {{"margins off", false, 1, 1}, {"no object boxes", true, 0, 1}, {"no staves", true, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls.on = c.on;
    readScan.nBoxes = static_cast<int16_t>(c.boxes);
    pagenstaves = c.rows;
    applyDocumentBorders(&readScan);
    EXPECT_EQ(readScan.originX, 0);
    EXPECT_EQ(readScan.pageWidth, 0);
    EXPECT_EQ(readScan.boxes[0][0], 1000);
  }
}

}  // namespace
