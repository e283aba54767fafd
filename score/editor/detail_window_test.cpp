// The detail window's view of the page image: the point it centres on and
// the box it marks around the object under the pointer.
#include "score/editor/detail_window.h"

#include "score/editor/keypad_test_util.h"

namespace {

using namespace bar_records;

class DetailWindow : public keypad_test::KeypadPageTest {
 protected:
  void SetUp() override {
    KeypadPageTest::SetUp();
    // One stave from 40 to 64 has a gap of 6 and a middle of 52; the tests' numbers rest on these
    // and on the 800 by 1200 image.
    pagenstaves = 1;
    pagestaves[0] = {};
    pagestaves[0].y1 = 40;
    pagestaves[0].y2 = 64;  // five lines 6 pixels apart
    pagestaves[0].nlines = 5;
    openScan.imageInfo = {800, 1200, 0};
  }
  void TearDown() override {
    // These are process-wide, so they are put back for tests that expect no stave and no pointer.
    pagenstaves = 0;
    inoutput = false;
    KeypadPageTest::TearDown();
  }
};

TEST_F(DetailWindow, TheMarkAroundANoteReachesAlongItsStem) {
  struct Case {
    const char* what;
    Bytes record;
    int y1, y2;  // page box, the x range being 100-110
    bool marked;
    DetailBox box;
  };
  // With a gap of 6, stem up gives 50 - 12 - 4 = 34 and 60 + 4 = 64. The whole note gives 50 - 3 -
  // 4 = 43 and 60 + 3 + 4 = 67.
  const Case cases[] = {
      {"stem up: two gaps above", noteRec({.heads = {16}}), 50, 60, true, {96, 34, 114, 64}},
      {"stem down: two gaps below", noteRec({.heads = {20}, .stemDown = true}), 50, 60, true, {96, 46, 114, 76}},
      {"a whole note: half a gap both ways", noteRec({.value = kWhole, .heads = {16}}), 50, 60, true, {96, 43, 114, 67}},
      {"a rest: its box widened", restRec({}), 50, 60, true, {96, 46, 114, 64}},
      {"an empty page box", noteRec({.heads = {16}}), 50, 50, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page({{{c.record, 100, 110, c.y1, c.y2}}});
    // Set again once the page is laid out, since without a stave the gap would be the box height,
    // 10.
    pagenstaves = 1;
    DetailBox box{};
    EXPECT_EQ(detailMarkBox(0, &box), c.marked);
    if (c.marked) {
      EXPECT_EQ(box, c.box);
    }
  }
  // The null box is turned down before the position is looked at.
  EXPECT_FALSE(detailMarkBox(1, nullptr));
  DetailBox box{};
  EXPECT_FALSE(detailMarkBox(-1, &box));
  EXPECT_FALSE(detailMarkBox(ndrawndata, &box));
}

TEST_F(DetailWindow, WithThePointerElsewhereItShowsTheFirstStaveMiddle) {
  inoutput = false;
  EXPECT_EQ(detailCentre(), (DetailPoint{400, 52}));
  pagenstaves = 0;
  EXPECT_EQ(detailCentre(), (DetailPoint{400, 600})) << "no staves: the image's middle";
}

}  // namespace
