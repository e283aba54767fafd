// Tests of find and replace on a shown page: whole words and case, an
// empty search string visiting every text of a kind, replacing inside a
// text, Replace All and its message, texts that become empty or too long,
// and a text changing kind between a note and the page.
#include "score/editor/find_replace.h"

#include "platform/alerts.h"
#include "runtime/errors.h"
#include "score/editor/drawn_records.h"
#include "score/editor/keypad_test_util.h"
#include "score/editor/text_records.h"

namespace {

using namespace bar_records;
using namespace drawn_page;
using keypad_test::KeypadPageTest;

std::u16string findMessage(short id, int count = -1) {
  char16_t format[512] = {};
  Msgs_Lookup(id, format, 512);
  if (count < 0) return format;
  char16_t text[512] = {};
  _Uni_sprintf(text, 512, format, count);
  return text;
}

class FindReplaceTest : public KeypadPageTest {
 protected:
  void SetUp() override {
    KeypadPageTest::SetUp();
    folder = useFreshMusicPagesFolder();
    resetUndoBuffer();
    CurrentScoreVersion = 3;
    clearFind();
    Alert_ClearHistory();
  }
  void TearDown() override {
    clearFind();
    resetUndoBuffer();
    KeypadPageTest::TearDown();
  }
  static void clearFind() {
    g_FindAndReplace_EditRectN = -1;
    g_FindAndReplace_SelStart = g_FindAndReplace_SelEnd = -1;
  }
  static Bytes text(int kind, const std::u16string& t) { return relativeText(kind, 0, 5, t, 3); }
  // A page of one stave: a note, then each text after a note of its own.
  static void textsPage(const std::vector<Bytes>& texts) {
    std::vector<Placed> records;
    int x = 100;
    for (const Bytes& t : texts) {
      records.push_back({noteOf(kQuarter), x, x + 10, 40, 50});
      records.push_back({t, x, x + 30, 20, 30});
      x += 100;
    }
    page({records});
  }
  // The text found last, as a string.
  static std::u16string found() {
    std::unique_ptr<char16_t[]> t(
        getTextEditBlockText(reinterpret_cast<const char*>(drawn_records::recordAt(g_FindAndReplace_EditRectN))));
    return std::u16string(t.get()).substr(g_FindAndReplace_SelStart,
                                          g_FindAndReplace_SelEnd - g_FindAndReplace_SelStart);
  }
  std::filesystem::path folder;
};

TEST_F(FindReplaceTest, WholeWordsAndCase) {
  textsPage({text(kMiscStaffText, u"crescendo"), text(kMiscStaffText, u"poco cresc."),
             text(kMiscTempo, u"Allegro")});
  struct Case {
    const char16_t* find;
    bool matchCase, wholeWord;
    int at;  // the drawn position found, -1 for none
    int start;
  } cases[] = {
      {u"cresc", false, true, 3, 5},   // not inside "crescendo"; the full stop is no letter
      {u"cresc", false, false, 1, 0},  // inside "crescendo" when words do not matter
      {u"allegro", false, false, 5, 0},
      {u"allegro", true, false, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.find, c.find + std::char_traits<char16_t>::length(c.find)));
    clearFind();
    editrectn = -1;
    const bool hit = FindAndReplace_FindNext(nullptr, 0, c.find, c.matchCase, c.wholeWord);
    EXPECT_EQ(hit, c.at >= 0);
    if (hit) {
      EXPECT_EQ(g_FindAndReplace_EditRectN, c.at);
      EXPECT_EQ(g_FindAndReplace_SelStart, c.start);
    } else {
      EXPECT_EQ(g_FindAndReplace_EditRectN, -1);
    }
  }
}

TEST_F(FindReplaceTest, AnEmptySearchVisitsEveryTextOfTheKindWhole) {
  textsPage({text(kMiscDynamic, u"p"), text(kMiscTempo, u"Presto"), text(kMiscDynamic, u"ff"),
             text(kMiscDynamic, u"")});
  const int dynamics = 2 + 0;  // the first item of the kind pop-up after "any"
  std::vector<std::u16string> seen;
  while (FindAndReplace_FindNext(nullptr, dynamics, u"", false, false)) seen.push_back(found());
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"p", u"ff", u""}));
  EXPECT_EQ(g_FindAndReplace_EditRectN, -1) << "the search ends";
}

TEST_F(FindReplaceTest, ReplacingInsideATextKeepsWhatFollows) {
  textsPage({text(kMiscTempo, u"Allegro ma non troppo")});
  ASSERT_TRUE(FindAndReplace_FindNext(nullptr, 0, u"ma", true, true));
  ASSERT_TRUE(FindAndReplace_Replace(0, u"molto", false));
  EXPECT_EQ(stave(), cat({noteOf(kQuarter), text(kMiscTempo, u"Allegro molto non troppo")}));
  EXPECT_EQ(g_FindAndReplace_SelEnd, 13) << "the range ends after the replacement";

  // A replacement longer than a text may be is refused.
  ASSERT_TRUE(FindAndReplace_FindNext(nullptr, 0, u"non", true, true));
  const Bytes before = stave();
  EXPECT_FALSE(FindAndReplace_Replace(0, std::u16string(513, u'x').c_str(), false));
  EXPECT_FALSE(FindAndReplace_Replace(0, std::u16string(500, u'x').c_str(), false)) << "the text would pass 512";
  EXPECT_EQ(stave(), before);

  // Replacing the whole text by nothing deletes it.
  clearFind();
  ASSERT_TRUE(FindAndReplace_FindNext(nullptr, 0, u"Allegro molto non troppo", true, false));
  EXPECT_TRUE(FindAndReplace_Replace(0, u"", false));
  EXPECT_EQ(stave(), noteOf(kQuarter));
}

TEST_F(FindReplaceTest, ReplaceAllCountsItsReplacements) {
  textsPage({text(kMiscDynamic, u"mf"), text(kMiscStaffText, u"dolce"), text(kMiscDynamic, u"mf")});
  EXPECT_TRUE(FindAndReplace(nullptr, 10, 0, u"mf", 0, u"mp", false, true));
  EXPECT_EQ(stave(), cat({noteOf(kQuarter), text(kMiscDynamic, u"mp"), noteOf(kQuarter), text(kMiscStaffText, u"dolce"),
                          noteOf(kQuarter), text(kMiscDynamic, u"mp")}));
  ASSERT_EQ(Alert_History().size(), 1u);
  EXPECT_EQ(Alert_History()[0].params[0], findMessage(kMsgTextsReplaced, 2));

  Alert_ClearHistory();
  const Bytes before = stave();
  EXPECT_TRUE(FindAndReplace(nullptr, 10, 0, u"ff", 0, u"pp", false, true));
  EXPECT_EQ(stave(), before);
  ASSERT_EQ(Alert_History().size(), 1u);
  EXPECT_EQ(Alert_History()[0].params[0], findMessage(kMsgTextsReplaced, 0));
  EXPECT_TRUE(currUndoStored) << "no new undo step stands for nothing";

  // An empty search string replaces each text once and moves on.
  Alert_ClearHistory();
  EXPECT_TRUE(FindAndReplace(nullptr, 10, 0, u"", 0, u"p", false, false));
  EXPECT_EQ(Alert_History()[0].params[0], findMessage(kMsgTextsReplaced, 3));
}

TEST_F(FindReplaceTest, AVersionTwoTextPastItsLimitIsRefused) {
  page({{{noteOf(kQuarter), 100, 110, 40, 50}, {relativeText(kMiscStaffText, 0, 5, u"ab", 2), 100, 130}}});
  CurrentScoreVersion = 2;  // after the page, whose layout starts from the current version
  ASSERT_TRUE(FindAndReplace_FindNext(nullptr, 0, u"ab", true, false));
  const Bytes before = stave();
  EXPECT_FALSE(FindAndReplace_Replace(0, std::u16string(254, u'a').c_str(), false));
  EXPECT_EQ(stave(), before);
  EXPECT_TRUE(FindAndReplace_Replace(0, std::u16string(253, u'a').c_str(), false));
}

TEST_F(FindReplaceTest, ATempoTextBecomesATitleOnThePage) {
  textsPage({text(kMiscTempo, u"Largo")});
  setChannel(0, Bytes{kEndOfPage, kEndOfScore});
  ASSERT_TRUE(FindAndReplace_FindNext(nullptr, 0, u"Largo", true, false));
  const int titleItem = 2 + 10;  // the first page kind
  ASSERT_TRUE(FindAndReplace_Replace(titleItem, u"", false)) << "an empty replacement with a kind changes the kind";
  EXPECT_EQ(stave(), noteOf(kQuarter));
  const Bytes zero = channelBytes(0);
  ASSERT_GT(zero.size(), 2u);
  EXPECT_EQ(zero[0], makeMiscKindByte(kMiscTitle));
  std::unique_ptr<char16_t[]> t(getTextEditBlockText(reinterpret_cast<const char*>(zero.data())));
  EXPECT_EQ(std::u16string(t.get()), u"Largo");
  EXPECT_EQ(Bytes(zero.end() - 2, zero.end()), (Bytes{kEndOfPage, kEndOfScore}));
  EXPECT_EQ(g_FindAndReplace_SelEnd, 0);
}

}  // namespace
