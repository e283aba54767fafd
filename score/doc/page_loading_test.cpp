// Tests of loading a page and its image: the page's data at once, its
// stored image only after a quarter of a second without a further request,
// and the image names cut from the scan's name.
#include "score/doc/page_loading.h"

#include <gtest/gtest.h>

#include "platform/alerts.h"
#include "runtime/errors.h"
#include "runtime/events.h"
#include "runtime/text.h"
#include "runtime/threads/threads.h"
#include "score/doc/page_data.h"
#include "score/doc/page_state.h"
#include "score/doc/scan_store.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_test_util.h"

namespace {

constexpr int kImageNotFetched = 446;

class PageLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    useFreshMusicPagesFolder();
    Event_Initialise();
    Alert_ClearHistory();
    Alert_ClearAnswers();
    LSHOn = false;
    // Three stored images; pages 1 and 3 of the score carry the first and
    // the third, page 2 none.
    nScans = 3;
    const char16_t* names[] = {u"Page one.bmp", u"Page two.bmp", u"Page three.bmp"};
    for (int i = 0; i < nScans; ++i) {
      ScanList[i] = ScanListEntry{};
      ScanList[i].id = int16_t(0x1000 + i);
      ScanList[i].uid = 500 + i;
      ScanList[i].dpi = 300;
      Uni_strncpy(ScanList[i].name, names[i], 256);
    }
    NumPages = 3;
    pageids[0] = 500;
    pageids[1] = 12345;
    pageids[2] = 502;
    CurrentPage = 1;
  }
  void TearDown() override {
    Event_Release(kEventNull, event_ANY, event_ANYI, loadScannedHandler);
    LSHOn = false;
    nScans = 0;
    NumPages = 0;
    CurrentPage = 0;
  }
  // An idle tick of the shell's timer as if `since` centiseconds had
  // passed since the last request (the clock may move on by one in
  // between, so cases keep a centisecond away from the limit); true when a
  // claim ran.
  static bool tickAfter(int64_t since) {
    loadScannedTime = Time_Monotonic() - since;
    return Dispatch_Null(nullptr, 0);
  }
  static int fetches() {
    int n = 0;
    for (const AlertRecord& a : Alert_History()) {
      char16_t text[256] = {};
      Msgs_Lookup(kImageNotFetched, text, 256);
      n += a.params[0] == text;
    }
    return n;
  }
};

TEST_F(PageLoading, TheImageIsLoadedOnlyWhenTheWaitIsOver) {
  const struct {
    const char* name;
    int pageShown;    // CurrentPage when the tick comes
    int64_t since;    // centiseconds since the last request
    bool waiting;     // the handler is still claimed afterwards
    bool image;       // imageexists afterwards
    int fetchedScan;  // the entry whose image was asked for; -1 none
  } cases[] = {
      {"within the wait nothing is loaded", 1, 10, true, true, -1},
      {"just within the quarter second still waits", 1, kScanLoadDelay - 1, true, true, -1},
      {"after the wait the page's image is fetched", 1, kScanLoadDelay + 2, false, true, 0},
      {"a page without a stored image loads none", 2, 40, false, false, -1},
      {"the image of the page then shown, not the first asked", 3, 40, false, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Alert_ClearHistory();
    CurrentPage = 1;
    ASSERT_TRUE(loadScanned(0, true, false));
    EXPECT_TRUE(LSHOn);
    EXPECT_EQ(currScan, 0);
    EXPECT_EQ(std::u16string(scannedFile), u"Page one.bmp");
    CurrentPage = c.pageShown;
    EXPECT_TRUE(tickAfter(c.since));
    EXPECT_EQ(LSHOn, c.waiting);
    EXPECT_EQ(imageexists, c.image);
    EXPECT_EQ(fetches(), c.fetchedScan >= 0 ? 1 : 0) << "fetching fails here, and says so";
    if (c.fetchedScan >= 0) {
      EXPECT_EQ(currScan, c.fetchedScan);
    }
    EXPECT_EQ(tickAfter(100), c.waiting) << "a finished wait releases its claim";
  }
}

TEST_F(PageLoading, ThePagesDataComeAtOnce) {
  // Page 1's data: two staves and a box, stored under its page id.
  PageList[0].scanId = 0x1000;
  PageList[0].pageUid = 500;
  pagenstaves = 2;
  for (int i = 0; i < 2; ++i) {
    pagestaves[i] = StaveData{};
    pagestaves[i].x1 = 100;
    pagestaves[i].y1 = int16_t(200 + 300 * i);
    pagestaves[i].x2 = 2000;
    pagestaves[i].y2 = int16_t(260 + 300 * i);
    pagestaves[i].nlines = 5;
  }
  openScan.nBoxes = 1;
  storePageData(false, true);
  pagenstaves = 0;
  openScan.nstaves = 0;
  openScan.nBoxes = 0;
  ASSERT_TRUE(loadScanned(0, true, false));
  EXPECT_EQ(pagenstaves, 2) << "before any idle tick";
  EXPECT_EQ(openScan.nBoxes, 1);
  EXPECT_EQ(fetches(), 0);
}

TEST_F(PageLoading, EachRequestRestartsTheWaitSoQuickTurnsLoadOneImage) {
  ASSERT_TRUE(loadScanned(0, true, false));
  EXPECT_TRUE(tickAfter(20));
  CurrentPage = 3;
  ASSERT_TRUE(loadScanned(2, true, true));  // 20 centiseconds after the first
  EXPECT_TRUE(lSUseScanStaves);
  EXPECT_EQ(nEvents, 1) << "one claim for both requests";
  EXPECT_TRUE(tickAfter(20));
  EXPECT_TRUE(LSHOn) << "20 after the second request: still waiting";
  EXPECT_EQ(fetches(), 0);
  EXPECT_TRUE(tickAfter(kScanLoadDelay + 2));
  EXPECT_FALSE(LSHOn);
  EXPECT_EQ(fetches(), 1);
  EXPECT_EQ(currScan, 2);
  EXPECT_EQ(currRotation, 0);
}

TEST_F(PageLoading, ALoadCutsTheThreeLetterExtensionForTheImageNames) {
  const struct {
    const char16_t* name;
    const char16_t* cut;
  } cases[] = {
      {u"Scan 3.tif", u"Scan 3"}, {u"x.tiff", u"x.tiff"},  // not a three-letter extension
      {u"a.bc", u"a.bc"},                                  // four units or fewer: unchanged
      {u".bmp", u".bmp"},         {u"Page", u"Page"},
  };
  for (const auto& c : cases) {
    Uni_strncpy(ScanList[1].name, c.name, 256);
    EXPECT_FALSE(loadScanned(1, false, false)) << "no stored image can be fetched here";
    EXPECT_EQ(std::u16string(bmpPath), c.cut);
    EXPECT_EQ(std::u16string(tiffPath), c.cut);
    EXPECT_EQ(currScan, 1);
  }
  EXPECT_FALSE(loadScanned(nScans, true, false)) << "an index beyond the list loads nothing";
  EXPECT_FALSE(LSHOn);
}

}  // namespace
