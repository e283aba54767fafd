// Tests of adding a generated page to the score: the page's bytes join
// every channel at the page's start behind the same markers, a page taken
// back leaves the score as it was, and each page gets a page-data id of its
// own.
#include "score/generate/page_assembly.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "score/doc/page_state.h"
#include "score/doc/score_records.h"
#include "score/doc/score_test_util.h"

namespace {

constexpr uint8_t kSegmentEnd = kEndOfSegment;

class PageAssemblyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    emptyAllChannels();
    for (int c = 0; c < kUsedChannels; ++c) {
      DisposeManHandleT(c);
      manuscriptPtrT[c] = 0;
    }
    CurrentScoreVersion = 5;
    DocPageSizeX = DocPageSizeY = 0;
  }
  void TearDown() override { SetUp(); }

  // A score of one page whose every channel holds one system.
  static void oneSystemScore() {
    for (int c = 0; c < kUsedChannels; ++c)
      setChannel(c, {uint8_t(c == 1 ? 0x0c : 0), kSegmentEnd, kEndOfPage, kEndOfScore});
    setPageStats();
    CurrentPage = 1;
  }

  // Opens the next page as the page pipeline does: each channel's
  // end-of-score marker goes and its end becomes the page's start.
  static void openNextPage(GeneratedPageStart* start) {
    ASSERT_TRUE(prepareGeneratedPage(start));
    ++NumPages;
    CurrentPage = NumPages;
    for (int c = 0; c < kUsedChannels; ++c) {
      if (manuscriptPtr[c] > 0 && uint8_t(manuscriptArea[c][manuscriptPtr[c] - 1]) == kEndOfScore) --manuscriptPtr[c];
      PagePtr[NumPages - 1][c] = manuscriptPtr[c];
    }
  }

  // The writer's output for the page: a system whose segment differs per
  // channel.
  static void writeTemporaryPage() {
    for (int c = 0; c < kUsedChannels; ++c) {
      const Bytes system{uint8_t(8 * (c % 8)), kSegmentEnd};
      ASSERT_TRUE(MoreManMemT(c, static_cast<int>(system.size())));
      std::memcpy(manuscriptAreaT[c], system.data(), system.size());
      manuscriptPtrT[c] = static_cast<int32_t>(system.size());
    }
  }
};

TEST_F(PageAssemblyTest, APageJoinsEveryChannelBehindTheSameMarkers) {
  oneSystemScore();
  const int32_t firstPage[kUsedChannels] = {};
  GeneratedPageStart start;
  openNextPage(&start);
  writeTemporaryPage();
  ASSERT_TRUE(moveTemporaryPageIntoScore(start));

  for (int c = 0; c < kUsedChannels; ++c) {
    SCOPED_TRACE("channel " + std::to_string(c));
    const Bytes first{uint8_t(c == 1 ? 0x0c : 0), kSegmentEnd, kEndOfPage};
    EXPECT_EQ(channelBytes(c), cat({first, {uint8_t(8 * (c % 8)), kSegmentEnd, kEndOfPage, kEndOfScore}}));
    EXPECT_EQ(manuscriptAreaT[c], nullptr) << "the temporary channel is emptied";
    EXPECT_EQ(manuscriptPtrT[c], 0);
    EXPECT_EQ(PagePtr[1][c], 3);
  }
  // The page table agrees with the markers the channels now carry.
  const int32_t pages = NumPages;
  int32_t second[kUsedChannels];
  for (int c = 0; c < kUsedChannels; ++c) second[c] = PagePtr[1][c];
  setPageStats();
  EXPECT_EQ(NumPages, pages);
  for (int c = 0; c < kUsedChannels; ++c) {
    EXPECT_EQ(PagePtr[0][c], firstPage[c]);
    EXPECT_EQ(PagePtr[1][c], second[c]);
  }
}

TEST_F(PageAssemblyTest, ThePageOfAnEmptyScoreIsItsFirst) {
  GeneratedPageStart start;
  openNextPage(&start);
  writeTemporaryPage();
  ASSERT_TRUE(moveTemporaryPageIntoScore(start));
  EXPECT_EQ(NumPages, 1);
  EXPECT_EQ(channelBytes(3), (Bytes{24, kSegmentEnd, kEndOfPage, kEndOfScore}));
  setPageStats();
  EXPECT_EQ(NumPages, 1) << "an end of page directly before the end of score opens no page";
}

TEST_F(PageAssemblyTest, APageTakenBackLeavesTheScoreAsItWas) {
  struct Case {
    const char* name;
    bool withScore;
  };
  for (const Case& c : {Case{"after a page of the score", true}, Case{"as the first page", false}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.withScore) oneSystemScore();
    std::vector<Bytes> before;
    for (int k = 0; k < kUsedChannels; ++k) before.push_back(channelBytes(k));
    const int32_t pages = NumPages, shown = CurrentPage;
    DocPageSizeX = 1050;
    DocPageSizeY = 1485;

    GeneratedPageStart start;
    openNextPage(&start);
    DocPageSizeX = 1485;
    writeTemporaryPage();
    abandonGeneratedPage(start);

    for (int k = 0; k < kUsedChannels; ++k) {
      EXPECT_EQ(channelBytes(k), before[k]) << "channel " << k;
      EXPECT_EQ(manuscriptAreaT[k], nullptr);
      EXPECT_EQ(manuscriptPtrT[k], 0);
    }
    EXPECT_EQ(NumPages, pages);
    EXPECT_EQ(CurrentPage, shown);
    EXPECT_EQ(DocPageSizeX, 1050);
    EXPECT_EQ(DocPageSizeY, 1485);
  }
}

TEST_F(PageAssemblyTest, EachPageGetsAPageDataIdNoOtherPageUses) {
  NumPages = 3;
  PageList[0].scanId = kFirstGeneratedScanId + 1;
  PageList[1].scanId = kFirstGeneratedScanId;
  PageList[2].scanId = kFirstGeneratedScanId;  // the new page's own old id does not count
  PageList[2].pageUid = 0;
  addGeneratedPageEntry(3);
  EXPECT_EQ(PageList[2].scanId, kFirstGeneratedScanId + 2);
  EXPECT_EQ(PageList[2].dpi, 300);
  EXPECT_NE(PageList[2].pageUid, 0);
  EXPECT_EQ(ScoreId[2], -1);
  EXPECT_EQ(pageids[2], -1);

  std::set<int32_t> uids;
  for (int page = 1; page <= 3; ++page) {
    addGeneratedPageEntry(page);
    uids.insert(PageList[page - 1].pageUid);
  }
  EXPECT_EQ(uids.size(), 3u) << "every page has a uid of its own";
  std::set<int16_t> ids;
  for (int k = 0; k < 3; ++k) ids.insert(PageList[k].scanId);
  EXPECT_EQ(ids.size(), 3u);
}

}  // namespace
