// Tests of the old score's page texts on the first page of a rescored
// score: which records are taken, how their places scale from the old page
// to the new one, and where texts go when their lists are full.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "score/doc/page_state.h"
#include "score/doc/score_records.h"
#include "score/doc/score_test_util.h"
#include "score/generate/generation_test_song.h"
#include "score/generate/page_rendering.h"

namespace {

class PageTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CurrentScoreVersion = 5;
    openScan.dpi = readScan.dpi = 300;
    openScan.pageWidth = 1050;
    openScan.pageHeight = 1485;
    texts16_ = std::make_unique<text16[]>(kMaxTexts16 + kObjectSpare);
    texts256_ = std::make_unique<text256[]>(kMaxTexts256 + kObjectSpare);
    objects_ = QuilloraObjects{};
    objects_.texts16 = texts16_.get();
    objects_.texts256 = texts256_.get();
    objects_.nTexts16 = &n16_;
    objects_.nTexts256 = &n256_;
  }

  void render(const Bytes& channel, int32_t oldWidth, int32_t oldHeight, int page = 1) {
    buffer_ = channel;
    AbsolutePageData old{};
    old.texts = reinterpret_cast<char*>(buffer_.data());
    old.length = static_cast<int32_t>(buffer_.size());
    old.pageWidth = oldWidth;
    old.pageHeight = oldHeight;
    renderAbsoluteText(&objects_, &old, page);
  }

  std::unique_ptr<text16[]> texts16_;
  std::unique_ptr<text256[]> texts256_;
  int32_t n16_ = 0, n256_ = 0;
  QuilloraObjects objects_;
  Bytes buffer_;
};

TEST_F(PageTextsTest, PageTextsKeepTheirPlaceOnAPageOfAnotherSize) {
  // The old page was half as wide and as high as this one.
  render(cat({Bytes{kEndOfSegment}, absoluteTextRecord(kMiscTitle, 262, 50, u"Sonata"),
              absoluteTextRecord(kMiscComposer, 400, 100, u"Anon")}),
         525, 742);
  ASSERT_EQ(n16_, 2);
  const text16& title = texts16_[0];
  EXPECT_EQ(std::u16string(title.text), u"Sonata");
  EXPECT_EQ(title.type, 1);
  // 262 x 2 in 0.2 mm is 104.8 mm, 1237.79... pixels at 300 dpi.
  EXPECT_EQ(title.left, 1238);
  // 50 x 1485 / 742 in 0.2 mm at 300 dpi: 236.4... pixels.
  EXPECT_EQ(title.y, 236);
  EXPECT_EQ(title.bottom, 236);
  EXPECT_EQ(title.top, 236 - 23) << "2 mm above its line";
  EXPECT_EQ(title.right, 1238 + 70) << "one mm per character";
  EXPECT_EQ(texts16_[1].type, 2);
  EXPECT_EQ(texts16_[1].left, 1890);
}

TEST_F(PageTextsTest, HalfAPixelRoundsAwayFromZero) {
  // Scale 127 / 600 x 300 / 127: exactly half the stored value.
  openScan.pageWidth = 127;
  openScan.pageHeight = 127;
  render(absoluteTextRecord(kMiscTitle, 5, 7, u"T"), 600, 600);
  ASSERT_EQ(n16_, 1);
  EXPECT_EQ(texts16_[0].left, 3);
  EXPECT_EQ(texts16_[0].y, 4);
}

TEST_F(PageTextsTest, OnlyPageTextsBeforeThePageEndAreTaken) {
  const Bytes channel =
      cat({absoluteTextRecord(kMiscLyricist, 10, 10, u"L"), absoluteTextRecord(kMiscCopyright, 10, 10, u"C"),
           absoluteTextRecord(kMiscGeneralText, 10, 10, u"G"), absoluteTextRecord(kMiscSubtitle, 10, 10, u"S"),
           absoluteTextRecord(kMiscPageNumber, 10, 10, u"1"), relativeText(kMiscStaffText, 0, 0, u"x", 5),
           miscRecord(kMiscStaveStart, {0, 0, 0, 0}, 5), Bytes{kEndOfPage},
           absoluteTextRecord(kMiscTitle, 10, 10, u"next page")});
  render(channel, 1050, 1485);
  ASSERT_EQ(n16_, 4);
  const int16_t types[] = {3, 4, 18, 17};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(texts16_[i].type, types[i]) << i;

  n16_ = 0;
  render(channel, 1050, 1485, 2);
  EXPECT_EQ(n16_, 0) << "only the first page gets the old page texts";
}

TEST_F(PageTextsTest, LongTextsGoToTheLongListAndAreCutToItsEntry) {
  const std::u16string twenty(20, u'a');
  const std::u16string tooLong(170, u'b');
  render(cat({absoluteTextRecord(kMiscTitle, 0, 0, twenty), absoluteTextRecord(kMiscTitle, 0, 0, tooLong)}), 1050,
         1485);
  EXPECT_EQ(n16_, 0);
  ASSERT_EQ(n256_, 2);
  EXPECT_EQ(std::u16string(texts256_[0].text), twenty);
  EXPECT_EQ(std::u16string(texts256_[1].text), tooLong.substr(0, 159));

  // With the short list full a short text goes to the long list, and with
  // both full it is dropped.
  n16_ = kMaxTexts16;
  n256_ = kMaxTexts256 - 1;
  render(cat({absoluteTextRecord(kMiscTitle, 0, 0, u"short"), absoluteTextRecord(kMiscTitle, 0, 0, u"dropped")}), 1050,
         1485);
  EXPECT_EQ(n16_, kMaxTexts16);
  EXPECT_EQ(n256_, kMaxTexts256);
  EXPECT_EQ(std::u16string(texts256_[kMaxTexts256 - 1].text), u"short");
}

TEST_F(PageTextsTest, ADamagedRecordEndsTheTexts) {
  Bytes channel = absoluteTextRecord(kMiscTitle, 0, 0, u"kept");
  Bytes cut = absoluteTextRecord(kMiscComposer, 0, 0, u"cut short");
  cut.resize(cut.size() - 4);
  render(cat({channel, cut}), 1050, 1485);
  EXPECT_EQ(n16_, 1);
}

}  // namespace
