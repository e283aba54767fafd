// Tests of the stave moves: empty staves and voices, a system's segment
// moved in front of another stave's records with the later pages' starts
// following, an instrument moved to a new stave (inserted after its old
// one, the staves after it renumbered, the new channel marked as channel
// 1), the stave limit, and notes moved to be drawn on the stave above or
// below.
#include "score/editor/stave_moves.h"

#include "platform/alerts.h"
#include "runtime/paths.h"
#include "score/doc/score_document.h"
#include "score/editor/keypad_test_util.h"
#include "score/render/instrument_buttons.h"

namespace {

using namespace bar_records;
using keypad_test::KeypadPageTest;

constexpr uint8_t S = kEndOfSegment, P = kEndOfPage, E = kEndOfScore;

class StaveMovesTest : public KeypadPageTest {
 protected:
  void SetUp() override {
    KeypadPageTest::SetUp();
    folder = useFreshMusicPagesFolder();
    resetUndoBuffer();
    Alert_ClearHistory();
  }
  void TearDown() override {
    resetUndoBuffer();
    ninstbutts = 0;
    menuicon = 0;
    KeypadPageTest::TearDown();
  }
  // Staves of two pages of two systems each; stave c's records are given
  // per page and system.
  static void score(const std::vector<std::vector<std::vector<Bytes>>>& staves) {
    emptyAllChannels();
    setChannel(0, Bytes{S, S, P, S, S, P, E});
    for (size_t s = 0; s < staves.size(); ++s) {
      Bytes c;
      for (size_t page = 0; page < staves[s].size(); ++page) {
        for (const Bytes& system : staves[s][page]) {
          c.insert(c.end(), system.begin(), system.end());
          c.push_back(S);
        }
        c.push_back(P);
      }
      c.push_back(E);
      setChannel(static_cast<int>(s) + 1, c);
    }
    setPageStats();
    openScan.numStaves = static_cast<int32_t>(staves.size()) + 1;
    for (size_t s = 0; s < staves.size(); ++s) {
      StaveInstrument[s + 1][0] = static_cast<char16_t>(u'A' + s);
      StaveInstrument[s + 1][1] = 0;
      StaveNumLines[s + 1] = static_cast<int32_t>(5 - s);
      TabStave[s + 1] = static_cast<int16_t>(s);
    }
  }
  // Buttons of the shown page: (system, stave) each; button `current` is
  // the one whose pop-up is open.
  static void buttons(const std::vector<std::pair<int, int>>& list, int current) {
    ninstbutts = static_cast<int32_t>(list.size());
    for (size_t b = 0; b < list.size(); ++b) {
      buttgroup[b] = list[b].first;
      buttstave[b] = list[b].second;
    }
    menuicon = kFirstInstrumentIcon + current;
  }
  // The structural markers of a channel, in order.
  static Bytes markers(int c) {
    Bytes out;
    for (uint8_t b : channelBytes(c))
      if (IsStructuralMarker(b)) out.push_back(b);
    return out;
  }
  std::filesystem::path folder;
};

TEST_F(StaveMovesTest, EmptyStavesAndTheVoicesAStaveUses) {
  const Bytes q0 = noteOf(kQuarter, 0), q2 = noteOf(kQuarter, 2);
  score({{{q0, q2}, {{}, {}}}, {{{}, {}}, {{}, {}}}});
  EXPECT_FALSE(emptyStave(1));
  EXPECT_TRUE(emptyStave(2)) << "only markers";
  EXPECT_FALSE(emptyStave(0));
  EXPECT_FALSE(emptyStave(3)) << "the new-stave number";
  EXPECT_EQ(voicesUsedInStave(1), 5u);
  EXPECT_EQ(voicesUsedInStave(2), 0u);
  EXPECT_EQ(voicesUsedInStave(12), 0u) << "a channel without bytes";
}

TEST_F(StaveMovesTest, ASegmentGoesInFrontOfTheOtherStavesRecords) {
  const Bytes a = noteOf(kQuarter), b = noteOf(kHalf), c = noteOf(kEighth);
  score({{{{}, cat({a, a})}, {{a}, {}}}, {{{}, b}, {{c}, {}}}});
  CurrentPage = 1;
  NumPages = 2;
  const int32_t page2From = PagePtr[1][1], page2To = PagePtr[1][2];
  int32_t start = 0, end = 0;
  getstaveptrs(1, 1, 1, &start, &end);
  EXPECT_EQ(end - start, static_cast<int32_t>(2 * a.size()));
  ASSERT_TRUE(transferChannels(1, 2, 1));
  EXPECT_EQ(channelBytes(1), cat({Bytes{S, S, P}, a, Bytes{S, S, P, E}}));
  EXPECT_EQ(channelBytes(2), cat({Bytes{S}, a, a, b, Bytes{S, P}, c, Bytes{S, S, P, E}}));
  EXPECT_EQ(PagePtr[1][1], page2From - static_cast<int32_t>(2 * a.size()));
  EXPECT_EQ(PagePtr[1][2], page2To + static_cast<int32_t>(2 * a.size()));

  // A system the channel does not reach is an empty range.
  getstaveptrs(2, 7, 1, &start, &end);
  EXPECT_EQ(start, end);
}

TEST_F(StaveMovesTest, AnInstrumentMovedToANewStaveIsInsertedAfterItsOldOne) {
  const Bytes a = noteOf(kQuarter), b = noteOf(kHalf);
  // Stave 1 has music on page 1, so on page 2 it is no start stave.
  score({{{a, {}}, {a, a}}, {{b, {}}, {b, {}}}});
  CurrentPage = 2;
  NumPages = 2;
  buttons({{0, 1}, {0, 2}, {1, 1}}, 2);  // the pop-up of stave 1 in system 1
  std::memcpy(newinstBuf, u"Horn", sizeof(u"Horn"));
  transferStaveChannels(1, 3);
  EXPECT_EQ(openScan.numStaves, 4);
  EXPECT_EQ(std::u16string(StaveInstrument[2]), u"Horn");
  EXPECT_EQ(std::u16string(StaveInstrument[3]), u"B") << "the old stave 2 moved on with its name";
  EXPECT_EQ(TabStave[3], 1) << "and its flags";
  EXPECT_EQ(StaveNumLines[2], StaveNumLines[1]) << "the new stave looks like the old one";
  EXPECT_EQ(markers(2), markers(1)) << "channel 1's markers";
  EXPECT_EQ(channelBytes(2).back(), E);
  EXPECT_EQ(channelBytes(2), cat({Bytes{S, S, P, S}, a, Bytes{S, P, E}}));
  EXPECT_EQ(channelBytes(1), cat({a, Bytes{S, S, P}, a, Bytes{S, S, P, E}}));
  EXPECT_EQ(channelBytes(3), cat({b, Bytes{S, S, P}, b, Bytes{S, S, P, E}}));
  EXPECT_EQ(buttstave[2], 2);

  // The score as saved and read back.
  char16_t path[kPathMax];
  Filename_PosixToSemiPosix((folder / "moved.opt").c_str(), path, kPathMax);
  ASSERT_TRUE(SaveManscrptFile(path, true, 0, false, false, 0, false));
  const Bytes before = channelBytes(2);
  emptyAllChannels();
  outputSaved = true;  // nothing to ask about before opening
  ASSERT_TRUE(LoadManscrptFile(path, false, false));
  EXPECT_EQ(channelBytes(2), before);
}

TEST_F(StaveMovesTest, AStaveBeyondTheLastTheScoreHoldsIsRefused) {
  const Bytes a = noteOf(kQuarter);
  std::vector<std::vector<std::vector<Bytes>>> eleven(kMaxScoreStaves, {{a, {}}, {a, {}}});
  score(eleven);
  CurrentPage = 2;
  NumPages = 2;
  buttons({{0, 1}}, 0);
  const Bytes first = channelBytes(1);
  transferStaveChannels(1, kMaxScoreStaves + 1);
  EXPECT_EQ(openScan.numStaves, kMaxScoreStaves + 1);
  EXPECT_EQ(channelBytes(1), first);
  EXPECT_EQ(Alert_History().size(), 1u);
}

TEST_F(StaveMovesTest, NotesMoveToBeDrawnOnTheStaveAboveOrBelow) {
  struct Case {
    const char* what;
    int cross, direction, after;
    bool changed;
  } cases[] = {
      {"own stave up", 0, -1, 1, true},   {"below up", 2, -1, 0, true},   {"above up", 1, -1, 1, false},
      {"own stave down", 0, 1, 2, true},  {"above down", 1, 1, 0, true},  {"below down", 2, 1, 2, false},
      {"fixed never moves", 3, -1, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page({{{noteRec({.cross = c.cross}), 100, 110}}});
    const int steps = Undo.count;
    EXPECT_EQ(AdjustNoteStaff(0, c.direction), c.changed);
    EXPECT_EQ((stave()[2] >> 3) & 3, c.after);
    EXPECT_EQ(Undo.count, steps + (c.changed ? 1 : 0)) << "an undo step only for a change";
  }
}

}  // namespace

namespace {

TEST_F(StaveMovesTest, MovingDownShiftsTheNextStaveOnIntoAFreeOne) {
  const Bytes a = noteOf(kQuarter), b = noteOf(kHalf);
  // Page 2 is shown; staves 1 and 2 played on page 1; stave 3 is empty.
  score({{{a, {}}, {a, {}}}, {{b, {}}, {b, {}}}, {{{}, {}}, {{}, {}}}});
  CurrentPage = 2;
  NumPages = 2;
  buttons({{0, 1}, {0, 2}}, 0);
  shiftStaveChannels(1, 2);
  EXPECT_EQ(channelBytes(1), cat({a, Bytes{S, S, P, S, S, P, E}}));
  EXPECT_EQ(channelBytes(2), cat({b, Bytes{S, S, P}, a, Bytes{S, S, P, E}}));
  EXPECT_EQ(channelBytes(3), cat({Bytes{S, S, P}, b, Bytes{S, S, P, E}}));
  EXPECT_EQ(menuicon, kFirstInstrumentIcon) << "the pop-up's button stays current";
}

}  // namespace
