// Tests of the stave moves: empty staves and voices, a system's segment
// moved in front of another stave's records with the later pages' starts
// following, an instrument moved to a new stave (inserted after its old
// one, the staves after it renumbered, the new channel marked as channel
// 1), the stave limit, and notes moved to be drawn on the stave above or
// below.
#include "score/editor/stave_moves.h"

#include <functional>
#include <map>
#include <utility>

#include "platform/alerts.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "score/doc/page_data.h"
#include "score/doc/score_document.h"
#include "score/editor/keypad_test_util.h"
#include "score/render/instrument_buttons.h"

namespace {

using namespace bar_records;
using keypad_test::KeypadPageTest;
using keypad_test::noteOn;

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
  ASSERT_TRUE(SaveManscrptFile(path, {.quiet = true}, 0, 0));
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
    EXPECT_EQ(NoteRecord(stave().data()).crossStave(), c.after);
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

namespace {

// The page's object boxes after stave moves. The page walk gives each
// record it visits the next box: system by system it takes every stave's
// segment up to and with its system marker (the page's end markers make a
// last round), then channel 0's records. Every note here is different, so
// a note's box can be told by a tag the test gives it.
class PageBoxesTest : public StaveMovesTest {
 protected:
  struct Walked {
    Bytes record;
    int channel;
  };
  // The records of the shown page in the walk's order.
  static std::vector<Walked> walkOrder() {
    const int row = CurrentPage - 1;
    std::vector<std::vector<std::vector<Bytes>>> rounds(static_cast<size_t>(openScan.numStaves));
    size_t most = 0;
    for (int c = 1; c < openScan.numStaves; ++c) {
      const Bytes bytes = channelBytes(c);
      const int32_t end = CurrentPage < NumPages ? PagePtr[row + 1][c] : static_cast<int32_t>(bytes.size());
      std::vector<Bytes> round;
      for (int32_t o = PagePtr[row][c]; o < end;) {
        const int32_t n = getnumbytes(reinterpret_cast<const char*>(bytes.data()) + o);
        round.emplace_back(bytes.begin() + o, bytes.begin() + o + n);
        if (bytes[o] == S) rounds[c].push_back(std::exchange(round, {}));
        o += n;
      }
      if (!round.empty()) rounds[c].push_back(round);
      most = std::max(most, rounds[c].size());
    }
    std::vector<Walked> out;
    for (size_t r = 0; r < most; ++r)
      for (int c = 1; c < openScan.numStaves; ++c)
        if (r < rounds[c].size())
          for (const Bytes& record : rounds[c][r]) out.push_back({record, c});
    const Bytes texts = channelBytes(0);
    const int32_t end = CurrentPage < NumPages ? PagePtr[row + 1][0] : static_cast<int32_t>(texts.size());
    for (int32_t o = PagePtr[row][0]; o < end; ++o) out.push_back({Bytes{texts[o]}, 0});
    return out;
  }
  static bool isNote(const Bytes& r) { return recordKind(r.data()) == kBlockNote; }
  // Gives each record of the page its box in the walk's order: a note's
  // box is tagged with the note, channel 0's with their order.
  void tagBoxes() {
    tags.clear();
    const std::vector<Walked> walk = walkOrder();
    int texts = 0;
    for (size_t p = 0; p < walk.size(); ++p) {
      int16_t tag = -1;
      if (isNote(walk[p].record))
        tag = tags[walk[p].record] = static_cast<int16_t>(1000 + tags.size());
      else if (walk[p].channel == 0)
        tag = static_cast<int16_t>(2000 + texts++);
      const int16_t box[4] = {tag, static_cast<int16_t>(tag + 1), 10, 20};
      std::memcpy(openScan.boxes[p], box, sizeof box);
      openScan.boxSeconds[p] = tag;
    }
    openScan.nBoxes = static_cast<int16_t>(walk.size());
  }
  // Every record of the page finds its own box where the walk reaches it.
  void expectBoxesInWalkOrder() const {
    const std::vector<Walked> walk = walkOrder();
    ASSERT_EQ(openScan.nBoxes, static_cast<int>(walk.size())) << "a box for each record";
    int notes = 0, texts = 0;
    for (size_t p = 0; p < walk.size(); ++p) {
      const int16_t tag = openScan.boxes[p][0];
      if (isNote(walk[p].record)) {
        ASSERT_TRUE(tags.count(walk[p].record));
        EXPECT_EQ(tag, tags.at(walk[p].record)) << "the note at walk position " << p;
        EXPECT_EQ(openScan.boxSeconds[p], tag) << "its time moves with it";
        ++notes;
      } else if (walk[p].channel == 0) {
        EXPECT_EQ(tag, 2000 + texts++) << "channel 0's records stay last";
      } else {
        EXPECT_TRUE(tag == -1 || tag == -100) << "a marker's box or a placeholder at " << p;
      }
    }
    EXPECT_EQ(notes, static_cast<int>(tags.size())) << "no note lost";
  }
  std::map<Bytes, int16_t> tags;
};

TEST_F(PageBoxesTest, EveryStaveMoveLeavesTheBoxesInTheWalksOrder) {
  const auto n = [](int line) { return noteOn(line); };
  struct Case {
    const char* what;
    int page;
    std::vector<std::vector<std::vector<Bytes>>> staves;
    std::vector<std::pair<int, int>> buttons;
    int current;
    std::function<void()> move;
  } cases[] = {
      {"a segment in front of another stave's records", 2,
       {{{n(1), {}}, {n(2), n(3)}}, {{n(4), {}}, {cat({n(5), n(6)}), n(7)}}, {{{}, {}}, {n(8), n(9)}}},
       {},
       0,
       [] { ASSERT_TRUE(transferChannels(1, 3, 0)); }},
      {"the next stave moved on to make room", 2,
       {{{n(1), {}}, {n(2), {}}}, {{n(3), {}}, {n(4), {}}}, {{{}, {}}, {{}, {}}}},
       {{0, 1}, {0, 2}},
       0,
       [] { shiftStaveChannels(1, 2); }},
      {"whole staves exchanged to make room", 2,
       {{{n(1), {}}, {n(2), {}}}, {{{}, {}}, {n(3), {}}}, {{n(4), {}}, {n(5), {}}}},
       {{0, 1}, {0, 2}, {0, 3}},
       0,
       [] { transferStaveChannels(1, 3); }},
      {"the first page's tails and channels exchanged", 1,
       {{{n(1), n(2)}, {n(3), {}}}, {{n(4), n(5)}, {n(6), {}}}, {{{}, n(7)}, {n(8), {}}}},
       {{0, 1}, {0, 2}, {1, 2}, {1, 3}},
       3,
       [] { transferStaveChannels(3, 2); }},
      {"a new stave", 1,
       {{{n(1), n(2)}, {n(3), {}}}, {{n(4), n(5)}, {n(6), {}}}},
       {{0, 1}, {0, 2}, {1, 1}, {1, 2}},
       2,
       [] { transferStaveChannels(1, 3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    score(c.staves);
    CurrentPage = c.page;
    NumPages = 2;
    buttons(c.buttons, c.current);
    tagBoxes();
    const Bytes before = cat({channelBytes(1), channelBytes(2), channelBytes(3)});
    c.move();
    EXPECT_NE(cat({channelBytes(1), channelBytes(2), channelBytes(3)}), before) << "the move was made";
    expectBoxesInWalkOrder();
    // The page's data as stored and read back.
    PageList[c.page - 1] = {4096, 300, 777};
    pageids[c.page - 1] = 777;
    pagenstaves = 1;
    storePageData(true, true);
    openScan.nBoxes = 0;
    std::memset(openScan.boxes, 0, sizeof openScan.boxes);
    loadPageData(false, false);
    expectBoxesInWalkOrder();
  }
}

}  // namespace

namespace {

std::u16string staveMessage(short id) {
  char16_t text[512] = {};
  Msgs_Lookup(id, text, 512);
  return text;
}

// Whether every system's buttons show increasing staves.
bool buttonsInOrder() {
  for (int b = 1; b < ninstbutts; ++b)
    if (buttgroup[b] == buttgroup[b - 1] && buttstave[b] <= buttstave[b - 1]) return false;
  return true;
}

// On the first page an instrument starting in a later system swaps with
// the stave it is moved to: what the two staves hold before that system
// changes places, with their names, and the systems before it are put back
// in stave order pass by pass.
TEST_F(StaveMovesTest, TheFirstPagesSwapPassesPutEverySystemBackInStaveOrder) {
  const auto n = [](int line) { return noteOn(line); };
  // Staves 1 to 3 play in system 0; stave 4 starts in system 1, beside stave 1.
  score({{{n(1), n(2)}, {{}, {}}}, {{n(3), {}}, {{}, {}}}, {{n(4), {}}, {{}, {}}}, {{{}, n(5)}, {{}, {}}}});
  CurrentPage = 1;
  NumPages = 2;
  const std::vector<std::pair<int, int>> shown = {{0, 1}, {0, 2}, {0, 3}, {1, 1}, {1, 4}};
  buttons(shown, 4);
  transferStaveChannels(4, 1);
  EXPECT_TRUE(Alert_History().empty());
  ninstbutts = static_cast<int32_t>(shown.size());  // the buttons as the passes left them
  EXPECT_TRUE(buttonsInOrder());
  EXPECT_EQ(std::vector<int>(buttstave, buttstave + 5), (std::vector<int>{2, 3, 4, 1, 4}));
  // The first pass swaps staves 4 and 1 before system 1, which leaves
  // system 0 showing 4, 2, 3; two more passes carry stave 4's part down.
  const Bytes rest = {S, P, S, S, P, E};
  EXPECT_EQ(channelBytes(1), cat({Bytes{S}, n(2), rest}));
  EXPECT_EQ(channelBytes(2), cat({n(1), Bytes{S}, rest}));
  EXPECT_EQ(channelBytes(3), cat({n(3), Bytes{S}, rest}));
  EXPECT_EQ(channelBytes(4), cat({n(4), Bytes{S}, n(5), rest}));
  EXPECT_EQ(std::u16string(StaveInstrument[1]), u"D");
  EXPECT_EQ(std::u16string(StaveInstrument[2]), u"A") << "the name goes with the music before the system";
  EXPECT_EQ(std::u16string(StaveInstrument[3]), u"B");
  EXPECT_EQ(std::u16string(StaveInstrument[4]), u"C");
  EXPECT_EQ(StaveNumLines[1], 5) << "the look stays with the stave number";
  EXPECT_FALSE(outputSaved);
}

TEST_F(StaveMovesTest, SwapPassesThatCannotSettleStopAfterTwoHundredWithAMessage) {
  const auto n = [](int line) { return noteOn(line); };
  // Two buttons of system 0 show the last stave: no exchange orders them.
  score({{{n(1), n(2)}, {{}, {}}}, {{n(3), n(4)}, {{}, {}}}});
  const Bytes one = channelBytes(1), two = channelBytes(2);
  CurrentPage = 1;
  NumPages = 2;
  buttons({{0, 2}, {0, 2}, {1, 1}, {1, 2}}, 2);
  transferStaveChannels(1, 2);
  ASSERT_EQ(Alert_History().size(), 1u);
  EXPECT_EQ(Alert_History()[0].params[0], staveMessage(kMsgStavesOutOfOrder));
  // Two passes exchanged staves 1 and 2 and back; the rest changed nothing.
  EXPECT_EQ(channelBytes(1), one);
  EXPECT_EQ(channelBytes(2), two);
  EXPECT_EQ(ninstbutts, 0) << "the buttons are made again";
}

}  // namespace
