// The progress dialog while page images are prepared: each operation opens
// it with its own title and moves the bar only forwards within 0..100,
// leaving it open; the pipeline and the turning commands close it, also
// when they fail.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/resources.h"
#include "runtime/graphics/sprites.h"
#include "runtime/memory.h"
#include "runtime/paths.h"
#include "runtime/progress.h"
#include "score/doc/grey_levels.h"
#include "score/doc/page_cleanup.h"
#include "score/doc/page_deskew.h"
#include "score/doc/page_image_window.h"
#include "score/doc/page_preprocessing.h"
#include "score/doc/page_turning.h"
#include "score/doc/scan_store.h"
#include "score/doc/score_test_util.h"
#include "score/doc/test_page_image.h"

namespace page_progress_test {

// What the program did with the dialog, in order.
struct Event {
  // Decides which other fields count: title is filled only for 'o' and percent only for 'u'.
  char kind;  // 'o'pen, 'u'pdate, 'c'lose
  std::string title;
  int percent = 0;
};

// Takes the real dialog's place and turns each call into an Event, so a test can run an operation
// first and judge titles, order and percentages afterwards. Events pile up until a test clears
// them.
class RecordingDialog : public IProgressDialog {
 public:
  void Open(const char16_t* title, ProgressNote note) override {
    EXPECT_EQ(note, ProgressNote::ScoreBeingPrepared);
    std::string text;
    // Narrowing each UTF-16 unit to a char keeps the text intact only for ASCII titles; a null
    // title is recorded as an empty one.
    for (const char16_t* c = title; c && *c; ++c) text += static_cast<char>(*c);
    events.push_back({'o', text, 0});
  }
  void Update(int percent) override { events.push_back({'u', {}, percent}); }
  void Close() override { events.push_back({'c', {}, 0}); }

  std::vector<std::string> titles() const {
    std::vector<std::string> t;
    for (const Event& e : events)
      if (e.kind == 'o') t.push_back(e.title);
    return t;
  }
  int updates() const {
    int n = 0;
    for (const Event& e : events) n += e.kind == 'u';
    // The comparison adds 1 for an update and 0 for the other kinds.
    return n;
  }
  // The bar never moves back after an open and stays within 0..100.
  void expectBarOnlyRises(const std::string& what) const {
    // Below any valid percentage, so the first update after an open may be 0. An operation that
    // opens the dialog twice, as the skew measurement does, may start its bar again from 0.
    int last = -1;
    for (const Event& e : events) {
      if (e.kind != 'u') {
        last = -1;
        continue;
      }
      EXPECT_GE(e.percent, 0) << what;
      EXPECT_LE(e.percent, 100) << what;
      EXPECT_GE(e.percent, last) << what << ": the bar moved back";
      last = e.percent;
    }
  }

  std::vector<Event> events;
};

// Points the program's global page state at a clean case: the recording dialog installed, no
// stored page selected, rotation and preview off. TearDown puts back the two saved values and
// removes the dialog.
class PageProgress : public PageImageTest {
 protected:
  void SetUp() override {
    PageImageTest::SetUp();
    // The titles the tests compare are looked up by message id, so the resources must be loaded
    // before an operation opens the dialog.
    ASSERT_TRUE(Res_Load());
    Progress_InstallDialog(&dialog_);
    savedScan_ = currScan;
    savedFit_ = scannedZoomFit;
    currScan = -1;  // no stored page to write the turned image back to
    scannedZoomFit = false;
    AutoRotate = false;
    PreviewMode = false;
    folder_ = useFreshMusicPagesFolder();
    Filename_PosixToSemiPosix((folder_ / "scan.tif").c_str(), scannedFile, kPathMax);
  }
  void TearDown() override {
    // The program holds only the address of dialog_, a member of the fixture, so it must let go
    // before the fixture is destroyed.
    Progress_InstallDialog(nullptr);
    currScan = savedScan_;
    scannedZoomFit = savedFit_;
    PreviewMode = false;
    PageImageTest::TearDown();
  }

  // A 320 x 320 page of `bits` (1 or 8) with paper and ink levels: lines 2
  // pixels thick every 8 rows from y = 96 to 224, x = 64 to 256. One-bit
  // pages go to the page's image unless `grey` asks for scannedgreyArea.
  // No recorded events and no page images: the next case starts clean.
  void StartAfresh() {
    // Operations can leave their result in another image than the one they started from, so all
    // three are released, whichever MakePage filled.
    dialog_.events.clear();
    Mem_Free(scannedgreyArea);
    Mem_Free(openScan.image);
    Mem_Free(openScan.altImage);
  }

  // Draws 16 lines, the last starting at y = 216, each 192 pixels long. For one-bit pages paper
  // and ink are 0 or 1, for 8-bit pages grey levels. The finished area belongs to the global it is
  // stored in until StartAfresh or an operation frees it.
  void MakePage(int bits, int paper, int ink, bool grey) {
    constexpr int kSide = 320;
    const int mode = bits == 1 ? kSpriteMode1Bit : kSpriteMode8Bit;
    char* area = newPageSprite(kSide, kSide, mode);
    // A failed ASSERT returns from MakePage only, not from the test that called it.
    ASSERT_NE(area, nullptr);
    uint8_t* rows = reinterpret_cast<uint8_t*>(area) + kSpriteImageOffset;
    const int64_t rowBytes = Sprite_RowBytes(kSide, bits);
    auto put = [&](int x, int y, int v) {
      // One-bit pixels run from the lowest bit up: x = 64 is bit 0 of byte 8 and x = 71 its bit 7.
      // There a value of 0 changes nothing, so the pixel stays as newPageSprite made it.
      uint8_t& b = rows[y * rowBytes + (bits == 8 ? x : x / 8)];
      if (bits == 8)
        b = static_cast<uint8_t>(v);
      else if (v)
        b = static_cast<uint8_t>(b | (1 << (x % 8)));
    };
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) put(x, y, paper);
    for (int y = 96; y < 224; y += 8)
      for (int x = 64; x < 256; ++x) {
        put(x, y, ink);
        put(x, y + 1, ink);
      }
    // The recorded size and mode must agree with the area just built; the widening case, which
    // swaps the area, sets them again.
    openScan.imageInfo = {kSide, kSide, mode};
    if (grey)
      scannedgreyArea = area;
    else
      openScan.image = reinterpret_cast<sprite_areainfo*>(area);
  }

  RecordingDialog dialog_;
  std::filesystem::path folder_;
  int32_t savedScan_ = -1;
  bool savedFit_ = false;
};

TEST_F(PageProgress, EachOperationOpensTheDialogWithItsTitleAndMovesTheBarForwards) {
  struct Case {
    const char* what;
    int bits, paper, ink;
    bool grey;
    std::function<void()> run;
    // The exact titles in order, so an extra or repeated open fails the case as well.
    std::vector<std::string> titles;
    bool moves;  // the bar is set at least once
  };
  // One entry per grey level. It is declared outside the lambdas because they capture it by
  // reference and run later, in the loop.
  std::vector<double> hist(256);
  const std::vector<Case> cases = {
      {"threshold", 8, 230, 20, true,
       [&] {
         MakeHistogram(hist.data(), 256);
         GetGreyThreshold(hist.data(), 256, true, false, nullptr, nullptr);
       },
       {"Finding the threshold..."}, false},
      {"inversion", 8, 20, 230, true,
       [&] {
         // Paper 20 and ink 230 make a dark page: the lines cover 6144 of 102400 pixels, about 6
         // per cent, so the histogram is mostly dark and there is something to invert.
         MakeHistogram(hist.data(), 256);
         AutoInvert(hist.data(), 256);
       },
       {"Inverting the page image..."}, true},
      {"upside down", 1, 0, 1, false, [] { UpsideDown(); }, {"Turning the page image upside down..."}, true},
      {"black and white", 8, 230, 20, true, [] { ConvertToBW(128); },
       {"Converting the page image to black and white..."}, true},
      {"median", 8, 230, 20, false, [] { MedianFilter(&openScan.image); }, {"Smoothing the page image..."}, true},
      {"right angle", 1, 0, 1, false, [] { IsAtRightAngle(openScan.image, 2, 1, false); },
       {"Finding the page's orientation..."}, true},
      {"skew", 1, 0, 1, true, [] { GetSkewAngle(2, 1, false); },
       {"Finding the page's orientation...", "Measuring the page's skew..."}, true},
      {"rotation", 1, 0, 1, true, [] { RotateBWImage(1.0, scannedgreyArea, openScan.image); },
       {"Straightening the page image..."}, true},
      {"grey rotation", 8, 230, 20, true, [] { RotateGreyImage(-1.0, 128, 20, 230); },
       {"Straightening the page image..."}, true},
      {"quarter turn", 1, 0, 1, false, [] { Rotate90CW(); }, {"Turning the page image..."}, true},
      {"widening", 8, 0, 0, true,
       [] {
         // A 16-level page: two pixels a byte.
         Mem_Free(scannedgreyArea);
         // Replaces the 8-bit area MakePage built, which is why this case's paper and ink levels
         // do not matter.
         scannedgreyArea = newPageSprite(320, 320, 20);
         openScan.imageInfo = {320, 320, 20};
         ResampleImageTo256(16);
       },
       {"Widening the page image to 256 grey levels..."}, true},
      {"inked area", 1, 0, 1, false,
       [] {
         tb::Rect r{};
         EXPECT_TRUE(SetBoundary(&r));
       },
       {"Finding the printed area..."}, true},
      {"clean-up", 1, 0, 1, false, [] { cleanUpImage(); }, {"Cleaning up the page image..."}, true},
      {"crop", 1, 0, 1, false, [] { EXPECT_TRUE(Crop(tb::Rect{10, 10, 300, 300})); }, {"Cropping the page image..."},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Must come before MakePage, which overwrites the image pointers without freeing what they
    // held.
    StartAfresh();
    std::strcpy(openScan.imageName, "page");
    MakePage(c.bits, c.paper, c.ink, c.grey);
    c.run();
    EXPECT_EQ(dialog_.titles(), c.titles);
    if (c.moves) {
      EXPECT_GT(dialog_.updates(), 0);
    }
    dialog_.expectBarOnlyRises(c.what);
    for (const Event& e : dialog_.events) EXPECT_NE(e.kind, 'c') << "the caller closes the dialog";
  }
}

TEST_F(PageProgress, TheSkewSearchStepsTheBarThroughItsFourSearches) {
  MakePage(1, 0, 1, true);
  GetSkewAngle(2, 1, false);
  std::vector<int> afterSkewOpens;
  bool skew = false;
  for (const Event& e : dialog_.events) {
    // Follows the latest open, so the updates of the orientation search, which runs first under
    // its own title, are left out.
    if (e.kind == 'o') skew = e.title == "Measuring the page's skew...";
    if (skew && e.kind == 'u') afterSkewOpens.push_back(e.percent);
  }
  // Seven equal steps rounded to the nearest per cent: 2 * 100 / 7 is 28.57 and shows as 29, where
  // the truncating PageProgressEvery64 would give 28.
  EXPECT_EQ(afterSkewOpens, (std::vector<int>{0, 14, 29, 43, 57, 71, 86, 100}));
}

TEST_F(PageProgress, ThePipelineClosesTheDialogWhenItEndsAndWhenItFails) {
  struct Case {
    const char* what;
    // Here bits of 0 marks the blank page, and depth is the number of levels told to
    // PreProcessImage. The third case announces 16 levels over an 8-bit area, unlike the true
    // 16-level area of the widening case.
    int bits, depth;
    bool preview;
    bool ready;
  };
  const Case cases[] = {
      {"grey page", 8, 256, false, true},
      {"one-bit page", 1, 2, false, true},
      {"16-level page that cannot be widened", 8, 16, false, false},
      {"preview of a blank page", 0, 2, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartAfresh();
    if (c.bits == 0) {
      MakePage(1, 0, 0, true);  // no ink at all
    } else {
      MakePage(c.bits, c.bits == 1 ? 0 : 230, c.bits == 1 ? 1 : 20, true);
    }
    // Set only around the call, so a failing check further down cannot leave preview on.
    PreviewMode = c.preview;
    EXPECT_EQ(PreProcessImage(c.depth, true), c.ready);
    PreviewMode = false;
    // An ASSERT, not an EXPECT, because back() on an empty vector is undefined.
    ASSERT_FALSE(dialog_.events.empty());
    EXPECT_EQ(dialog_.events.back().kind, 'c');
    EXPECT_FALSE(dialog_.titles().empty()) << "the operations showed their progress";
  }
}

TEST_F(PageProgress, TheTurningCommandsCloseTheDialogAfterTheTurn) {
  MakePage(1, 0, 1, false);
  turnPageQuarter(true);
  ASSERT_FALSE(dialog_.events.empty());
  EXPECT_EQ(dialog_.titles(), std::vector<std::string>{"Turning the page image..."});
  EXPECT_EQ(dialog_.events.back().kind, 'c');

  // Nothing to turn: the dialog is still closed.
  Mem_Free(openScan.image);
  // Without this the close left by the quarter turn would satisfy the check below.
  dialog_.events.clear();
  turnPageUpsideDown();
  ASSERT_FALSE(dialog_.events.empty());
  EXPECT_EQ(dialog_.events.back().kind, 'c');
}

}  // namespace page_progress_test
