// Tests of the layout state: copying, comparing and the page geometry.
#include "score/generate/layout_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"

namespace {

class LayoutStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_numStavesPerSystem = 2;  // one two-stave track: slots 0 and 1
    g_numVoices[0] = 2;
    g_numVoices[1] = 1;
    NumPages = 0;
    g_staveHeight = 6.0;
  }
};

TEST_F(LayoutStateTest, CompareNotesOrdersCursorsVoiceByVoice) {
  auto a = std::make_unique<LayoutVariables>();
  std::memset(a.get(), 0, sizeof(LayoutVariables));
  a->noteIndex[0][0] = 4;
  a->noteIndex[1][0] = 7;
  auto b = std::make_unique<LayoutVariables>();
  copyLayoutVariables(b.get(), a.get());
  EXPECT_EQ(compareNotes(a.get(), b.get()), 0);

  // One more note, piece, rest or whole-bar-rest bar in any voice of
  // either slot puts the copy ahead.
  struct Step {
    uint32_t (LayoutVariables::*field)[kMaxStaveSlots][kSlotVoices];
    int slot, voice;
  };
  const Step steps[] = {{&LayoutVariables::noteIndex, 0, 0},
                        {&LayoutVariables::pieceIndex, 0, 1},
                        {&LayoutVariables::restIndex, 1, 0},
                        {&LayoutVariables::repeatIndex, 1, 0},
                        {&LayoutVariables::noteIndex, 1, 0}};
  for (const Step& step : steps) {
    copyLayoutVariables(b.get(), a.get());
    ++(b.get()->*step.field)[step.slot][step.voice];
    EXPECT_EQ(compareNotes(a.get(), b.get()), -1) << step.slot << "/" << step.voice;
    EXPECT_EQ(compareNotes(b.get(), a.get()), 1) << step.slot << "/" << step.voice;
  }
  // A later note index wins over an earlier piece index.
  copyLayoutVariables(b.get(), a.get());
  b->noteIndex[0][0] = 5;
  a->pieceIndex[0][0] = 9;
  EXPECT_EQ(compareNotes(a.get(), b.get()), -1);
}

TEST_F(LayoutStateTest, SetPageDataSizesOnlyAnEmptyScore) {
  struct Case {
    const ReScorePageSize* size;
    bool portrait;
    int32_t width, height;
  };
  const ReScorePageSize letter{{8.5f, 11.0f}};
  const Case cases[] = {{nullptr, true, 1050, 1485},
                        {nullptr, false, 1485, 1050},
                        {&letter, true, 1079, 1397},
                        {&letter, false, 1397, 1079}};
  for (const Case& c : cases) {
    NumPages = 0;
    SetPageData(c.size, c.portrait);
    EXPECT_EQ(openScan.pageWidth, c.width);
    EXPECT_EQ(readScan.pageHeight, c.height);
    EXPECT_EQ(StaveSize, 30);
    EXPECT_EQ(StaveWidth, 4000);
    EXPECT_EQ(readScan.numStaves, 3);
    EXPECT_EQ(openScan.dpi, 300);
    // A 6 mm stave (24 document units) is 70.9 pixels of a 300 dpi page.
    EXPECT_NEAR(outimageZoom, 1200.0 / (300.0 / 254 * 30), 1e-9);
  }
  // With pages, only the resolution and the image factors change.
  NumPages = 1;
  g_staveHeight = 4.5;
  SetPageData(nullptr, false);
  EXPECT_EQ(openScan.pageWidth, 1397);
  EXPECT_EQ(StaveSize, 30);
  EXPECT_DOUBLE_EQ(impixtomm0_2, 254.0 / 300 * 0.5);
  NumPages = 0;
}

TEST_F(LayoutStateTest, MinimumSystemHeightCountsEveryStave) {
  EXPECT_DOUBLE_EQ(calcMinSystemHeight(6.0), (6.0 + 2 * 6.0 * 0.66) * 2);
}

}  // namespace
