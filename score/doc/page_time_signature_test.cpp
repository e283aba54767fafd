// The time signature in force at the top of the shown page, found from the
// staves' records before it.
#include <gtest/gtest.h>

#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_test_util.h"

namespace {

// Drives setPTimeSig over hand-built byte records and checks the two globals it fills, Pnbeats and
// Pbeattype. The fixture sets up a two-page score with page 2 shown, and Stave fills a channel
// with the records before that page followed by a 7-beat signature on the page itself. A result of
// 7 therefore means that the walk went past the page start. The first test varies the records on
// two staves, the second the page number and the page start.
Bytes timeSig(int beats, int code, bool shownOnly = false) {
  return {static_cast<uint8_t>((beats << 3) | 3), static_cast<uint8_t>(code | (shownOnly ? 0x80 : 0))};
}
const Bytes kBar{0x00};
const Bytes kSystemEnd{0x80};
const Bytes kMarker{0x10};  // a barline byte that does not end a bar

class PageTimeSignatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    emptyAllChannels();
    // setPTimeSig walks the channels from 1 up to numStaves - 1, so 3 brings in exactly the staves
    // 1 and 2 that the cases fill.
    openScan.numStaves = 3;
    NumPages = 2;
    CurrentPage = 2;
  }
  void TearDown() override {
    emptyAllChannels();
    openScan.numStaves = 0;
    NumPages = CurrentPage = 0;
    // With page 0 shown this takes the early return, which puts both globals back to -1.
    setPTimeSig();
  }
  // Channel c holds before, then the shown page's records.
  static void Stave(int c, const Bytes& before) {
    setChannel(c, cat({before, timeSig(7, 3)}));
    PagePtr[0][c] = 0;
    // PagePtr is indexed by page number less one, so row 1 holds where page 2 starts.
    PagePtr[1][c] = static_cast<int32_t>(before.size());
  }
};

TEST_F(PageTimeSignatureTest, TheLatestSignatureBeforeThePageWins) {
  struct Case {
    const char* what;
    Bytes stave1, stave2;
    int beats, code;
  } cases[] = {
      {"none before the page", cat({kBar, kBar}), cat({kBar}), -1, -1},
      {"one stave's", cat({timeSig(3, 2), kBar}), cat({kBar}), 3, 2},
      {"a later system beats more bars", cat({kBar, kBar, kBar, timeSig(3, 2)}), cat({kSystemEnd, timeSig(6, 3)}), 6, 3},
      {"more bars in the same system", cat({kBar, timeSig(3, 2)}), cat({kBar, kBar, timeSig(5, 3)}), 5, 3},
      {"fewer bars lose", cat({kBar, kBar, timeSig(3, 2)}), cat({kBar, timeSig(5, 3)}), 3, 2},
      {"at the same place the later stave wins", cat({kBar, timeSig(3, 2)}), cat({kBar, timeSig(2, 2)}), 2, 2},
      {"markers are not bars", cat({kBar, timeSig(3, 2)}), cat({kMarker, kMarker, timeSig(5, 3)}), 3, 2},
      {"a shown-only signature is not in force", cat({timeSig(3, 2)}), cat({kBar, timeSig(5, 3, true)}), 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stave(1, c.stave1);
    Stave(2, c.stave2);
    setPTimeSig();
    EXPECT_EQ(Pnbeats, c.beats);
    EXPECT_EQ(Pbeattype, c.code);
  }
}

TEST_F(PageTimeSignatureTest, TheFirstPageAndDamagedChannelsHaveNone) {
  Stave(1, cat({timeSig(3, 2)}));
  CurrentPage = 1;
  setPTimeSig();
  EXPECT_EQ(Pnbeats, -1);
  // A page start beyond the channel's bytes, and a record cut by it.
  CurrentPage = 2;
  PagePtr[1][1] = 1 << 20;
  setPTimeSig();
  EXPECT_EQ(Pnbeats, 7) << "the walk reads to the channel's end and no further";
  setChannel(1, cat({timeSig(3, 2)}));
  // The signature takes two bytes and the page now starts after the first, so its length exceeds
  // what is left and the walk stops.
  PagePtr[1][1] = 1;
  setPTimeSig();
  EXPECT_EQ(Pnbeats, -1) << "a signature cut by the page start is not read";
  CurrentPage = 9;
  setPTimeSig();
  EXPECT_EQ(Pnbeats, -1) << "a page beyond the score";
}

}  // namespace
