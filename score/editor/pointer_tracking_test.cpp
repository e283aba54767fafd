// What pointer tracking finds under the pointer: the nearer of two object
// boxes (the earlier on a tie), the image-linked objects of the system
// stave, and the stave that takes over from the tracked one with and
// without the page-image strip.
#include "score/editor/pointer_tracking.h"

#include <gtest/gtest.h>

#include <cstring>

#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/render/drawn_objects.h"
#include "score/render/renderer_state.h"

namespace {

using R = CScoreRenderer;

// Fills the global drawn tables by hand and calls findUnderPointer directly, so no window or page
// file is needed. Both ends of a test reset the shared tables, and the renderer's strip height is
// restored afterwards.
class PointerTracking : public ::testing::Test {
 protected:
  void SetUp() override {
    savedStrip_ = R::m_OutimageHeight1To1;
    ndrawndata = 0;
    ndstaves = 0;
    std::memset(InvisibleStave, 0, sizeof InvisibleStave);
    // An all-zero name differs from the wait name, so objects are not hidden as if the page were
    // waiting for its image.
    std::memset(openScan.imageName, 0, sizeof openScan.imageName);
    openScan.nBoxes = 0;
  }
  void TearDown() override {
    R::m_OutimageHeight1To1 = savedStrip_;
    ndrawndata = 0;
    ndstaves = 0;
    std::memset(InvisibleStave, 0, sizeof InvisibleStave);
  }
  // Drawn staves with these middle lines, 40 units high.
  static void staves(std::initializer_list<int> middles) {
    ndstaves = 0;
    for (int y : middles) {
      dstavey[ndstaves] = y;
      dstavey1[ndstaves] = y - 20;
      dstavey2[ndstaves] = y + 20;
      // Staves start without objects. A test that adds some must then raise dstaven to the end of
      // each stave's range, or staveOfObject finds no owner.
      dstaven[ndstaves] = 0;
      ++ndstaves;
    }
  }
  static int object(int x1, int y1, int x2, int y2, int channel) {
    // DrawnEntry takes both x values before both y values, unlike this helper's corner-by-corner
    // arguments.
    drawndata[ndrawndata] = DrawnEntry{int16_t(x1), int16_t(x2), int16_t(y1), int16_t(y2), channel, -1, 0};
    return ndrawndata++;
  }
  int32_t savedStrip_ = 0;
};

TEST_F(PointerTracking, TheNearerObjectCentreWinsAndTheEarlierOnATie) {
  R::m_OutimageHeight1To1 = 120;
  staves({100});
  const int wide = object(0, 80, 100, 120, 1);   // centre (50, 100)
  const int small = object(40, 90, 60, 110, 1);  // centre (50, 100): a tie
  const int off = object(60, 90, 80, 110, 1);    // centre (70, 100)
  // Set after the objects are added so that the stave owns all three.
  dstaven[0] = ndrawndata;
  EXPECT_EQ(findUnderPointer(50, 100, 0, 0, -1).object, wide) << "a tie: the earlier";
  // At x 65 the distances are 15 to the wide box and 5 to the last one; the small box ends at 60
  // and is out.
  EXPECT_EQ(findUnderPointer(65, 100, 0, 0, -1).object, off) << "nearer to its centre";
  // Both boxes containing this point have distance 5 + 5 = 10, a tie again, so the earlier one is
  // expected.
  EXPECT_EQ(findUnderPointer(45, 95, 0, 0, -1).object, wide);
  (void)small;
  EXPECT_EQ(findUnderPointer(50, 100, 0, 0, -1).stave, 0);
  const PointerHit none = findUnderPointer(300, 100, 0, 0, -1);
  EXPECT_EQ(none.object, -1);
  EXPECT_EQ(none.stave, 0) << "on the stave's middle line, no object";
}

TEST_F(PointerTracking, AnotherStaveTakesOverOnlyWhenNearerAndCloseToItsMiddle) {
  const struct {
    const char* name;
    int strip;  // strip height, kNoOutimageStrip for none
    int tracked;
    double y;
    int stave;
  } cases[] = {
      {"7 units from the other stave, nearer than the tracked one", 120, 0, 153, 1},
      {"9 units from the other stave stays on the tracked one", 120, 0, 151, 0},
      {"beyond half the strip from the tracked one, the nearest", 120, 0, 175, 1},
      {"no stave tracked: the nearest within half the strip", 120, -1, 135, 1},
      {"without a strip a stave within 12 units takes over", kNoOutimageStrip, 0, 149, 1},
      {"without a strip 13 units is too far", kNoOutimageStrip, -1, 147, -1},
      {"off every stave's band", 120, -1, 400, -1},
  };
  // The middles are 60 apart, equal to half the strip height of 120. So y 135 is within reach of
  // both staves, 35 and 25 away, and y 400 is 240 from the nearer one and reaches neither.
  staves({100, 160});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    R::m_OutimageHeight1To1 = c.strip;
    EXPECT_EQ(findUnderPointer(10, c.y, 0, 0, c.tracked).stave, c.stave);
  }
}

TEST_F(PointerTracking, ImageLinkedObjectsCountOnlyWithTheirBoxAndTheRealImage) {
  R::m_OutimageHeight1To1 = 120;
  staves({100});
  InvisibleStave[0] = 1;  // the system stave is not drawn as a stave
  // The title's middle is at y 20, 80 units from the stave at 100 and so beyond the reach of 60.
  // That is why the stave is reported as -2 and not 0.
  const int title = object(0, 10, 200, 30, 0);
  std::strcpy(openScan.imageName, "page");
  openScan.nBoxes = 1;
  PointerHit hit = findUnderPointer(100, 20, 0, 0, -1);
  EXPECT_EQ(hit.object, title);
  EXPECT_EQ(hit.stave, -2) << "an image-linked object off the staves";
  // The title has index 0, so one box is enough to cover it and none hides it.
  openScan.nBoxes = 0;
  EXPECT_EQ(findUnderPointer(100, 20, 0, 0, -1).object, -1) << "without its box in the image";
  openScan.nBoxes = 1;
  // Copies the complete array, as the lookup compares the full field and not just the text.
  std::memcpy(openScan.imageName, kWaitImageName, sizeof kWaitImageName);
  EXPECT_EQ(findUnderPointer(100, 20, 0, 0, -1).object, -1) << "while the page waits for its image";
}

}  // namespace
