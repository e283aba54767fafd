// The first appearance of a channel on the shown page: only structural
// markers may stand before the page in its channel, and an earlier stave of
// the page must not show it already.
#include "score/render/stave_appearance.h"

#include <gtest/gtest.h>

#include <cstring>

#include "score/doc/page_state.h"
#include "score/doc/score_test_util.h"
#include "score/render/instrument_buttons.h"

namespace {

TEST(StaveAppearance, AStaveStartsWhereItsChannelHasOnlyMarkersBeforeThePageAndAppearsFirst) {
  emptyAllChannels();
  std::memset(&openScan, 0, sizeof openScan);
  // Two pages of one system each; channel 2 holds a record on page 1,
  // channels 1 and 3 only markers there.
  constexpr uint8_t kRecord = 0x00;  // a plain barline
  setChannel(0, {kEndOfSegment, kEndOfPage, kEndOfSegment, kEndOfPage, kEndOfScore});
  setChannel(1, {kEndOfSegment, kEndOfPage, kRecord, kEndOfSegment, kEndOfPage, kEndOfScore});
  setChannel(2, {kRecord, kEndOfSegment, kEndOfPage, kRecord, kEndOfSegment, kEndOfPage, kEndOfScore});
  setChannel(3, {kEndOfSegment, kEndOfPage, kEndOfSegment, kEndOfPage, kEndOfScore});
  openScan.numStaves = 4;
  setPageStats();
  ASSERT_EQ(NumPages, 2);
  const int32_t rows[] = {1, 2, 1, 7, 3};
  std::copy(std::begin(rows), std::end(rows), buttstave);

  struct Case {
    const char* what;
    int page, row;
    bool starts;
  } cases[] = {
      {"only markers before page 2", 2, 0, true},
      {"a record before page 2", 2, 1, false},
      {"the channel's second stave on the page", 2, 2, false},
      {"a channel the score does not have", 2, 3, false},
      {"a row outside the buttons", 2, -1, false},
      {"on page 1 nothing stands before", 1, 1, true},
      {"on page 1 a channel's second stave still is not its first", 1, 2, false},
      {"the last row, only markers before", 2, 4, true},
  };
  for (const Case& c : cases) {
    CurrentPage = c.page;
    EXPECT_EQ(isstartstave(c.row), c.starts) << c.what;
  }
  emptyAllChannels();
}

}  // namespace
