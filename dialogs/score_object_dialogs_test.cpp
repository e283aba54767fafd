// The pieces of the score's object dialogs that the end-to-end runs do not
// reach on their own: the fingering record's nibbles under both score
// versions, the tuplet text's numbers, a multi-bar rest's bar count, and
// the rescore dialog's rows (names, voices, unusable staves, moves).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialogs/bar_count_dialogs.h"
#include "dialogs/fingering_dialog.h"
#include "dialogs/rescore_dialog.h"
#include "dialogs/tuplet_dialog.h"
#include "platform/alerts.h"
#include "platform/resources.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/cursor.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/window.h"
#include "runtime/dialog_items.h"
#include "runtime/text.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/editor/rhythm_errors.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(FingeringRecord, FingersArePackedInNibblesAfterTheHeaderOfTheScoreVersion) {
  const uint8_t saved = CurrentScoreVersion;
  struct Case {
    uint8_t version;
    Bytes record;        // header and finger bytes
    int fingers[kFingers];
  };
  // 0x7F marks the header: two bytes up to version 2, three from 3.
  const Case cases[] = {
      {2, {0x7F, 0x7F, 0x31, 0x00, 0x00}, {1, 3, 0, 0, 0}},
      {3, {0x7F, 0x7F, 0x7F, 0x31, 0x00, 0x00}, {1, 3, 0, 0, 0}},
      {3, {0x7F, 0x7F, 0x7F, 0xA2, 0x4B, 0x05}, {2, 10, 11, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.version));
    CurrentScoreVersion = c.version;
    std::vector<char> r(c.record.begin(), c.record.end());
    for (int i = 0; i < kFingers; ++i) EXPECT_EQ(getFingerForNote(r.data(), i), c.fingers[i]) << i;
  }

  // Writing a finger changes its nibble only: finger 10 is the nibble 10,
  // none the nibble 0, and the neighbour in the same byte stays.
  for (uint8_t version : {2, 3}) {
    SCOPED_TRACE(int(version));
    CurrentScoreVersion = version;
    const size_t header = version >= 3 ? 3 : 2;
    std::vector<char> r(header + 3, 0x7F);
    std::memset(r.data() + header, 0, 3);
    setFingerForNote(r.data(), 0, 10);
    setFingerForNote(r.data(), 1, 3);
    setFingerForNote(r.data(), 2, 7);
    setFingerForNote(r.data(), 1, 0);
    setFingerForNote(r.data(), 4, 0x1F);  // only the low four bits
    EXPECT_EQ(Bytes(r.begin(), r.end()).at(header), 0x0A);
    EXPECT_EQ(Bytes(r.begin(), r.end()).at(header + 1), 0x07);
    EXPECT_EQ(Bytes(r.begin(), r.end()).at(header + 2), 0x0F);
    EXPECT_EQ(r[header - 1], 0x7F) << "the header is untouched";
  }
  CurrentScoreVersion = saved;
}

TEST(TupletText, NumbersBeforeAndAfterTheFirstColon) {
  struct Case {
    const char16_t* text;
    int n, m;
  };
  const Case cases[] = {{u"3", 3, 0},  {u"5:4", 5, 4}, {u"7:", 7, 0},  {u":2", 0, 2},
                        {u"12:8:3", 12, 8}, {u"", 0, 0}, {u"6x:4", 6, 4}};
  for (const Case& c : cases) {
    int n = -1, m = -1;
    ReadTupletNumbers(c.text, &n, &m);
    EXPECT_EQ(n, c.n) << Uni_ToUTF8(c.text);
    EXPECT_EQ(m, c.m) << Uni_ToUTF8(c.text);
  }
}

TEST(MultirestRecord, TheBarCountHasTenBits) {
  EXPECT_EQ(MultirestBarCount(Bytes{0xCD, 0x00}.data()), 12);
  EXPECT_EQ(MultirestBarCount(Bytes{0xFD, 0xBF}.data()), 1023) << "voice bits above the count";
  EXPECT_EQ(MultirestBarCount(Bytes{0x0D, 0x10}.data()), 256);
  EXPECT_EQ(MultirestBarCount(Bytes{0x1D, 0x40}.data()), 1);
}

// The add-bars dialog's count: 1 to 1023 reach the song (here without
// bars to add to, so nothing changes), anything else beeps and the dialog
// stays; the count is remembered for the next opening.
TEST(AddBarsDialog, TakesOneTo1023AndBeepsAtTheRest) {
  tb::SetHeadless(true);
  ASSERT_TRUE(Res_Load());
  tb::ResetEventLoopForTesting();
  struct Case {
    const char16_t* typed;
    bool accepted;
  };
  const Case cases[] = {{u"0", false}, {u"1024", false}, {u"", false}, {u"12a", false},
                        {u"1023", true}, {u"1", true},     {u"256", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Uni_ToUTF8(c.typed));
    OpenAddBarsDlg();
    ASSERT_NE(addbarsDlg, nullptr);
    UniSetDlgItemText(addbarsDlg, 4, c.typed);
    const int beeps = tb::BeepCount();
    int count = -1;
    EXPECT_EQ(AddBarsDlgOK(&count), c.accepted);
    EXPECT_EQ(tb::BeepCount(), beeps + (c.accepted ? 0 : 1));
    if (c.accepted) {
      EXPECT_EQ(count, std::stoi(Uni_ToUTF8(c.typed)));
      AddBarsDlgCancel(nullptr);
      OpenAddBarsDlg();
      char16_t shown[8] = {};
      UniGetDlgItemText(addbarsDlg, 4, shown, 8);
      EXPECT_EQ(std::u16string(shown), std::u16string(c.typed)) << "remembered";
    }
    AddBarsDlgCancel(nullptr);
  }
  tb::DisposeAllWindowsForTesting();
}

class RescoreDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tb::SetHeadless(true);
    ASSERT_TRUE(Res_Load());
    tb::ResetEventLoopForTesting();
    tb::DisposeAllWindowsForTesting();
    Alert_ClearHistory();
    // Four staves: two violins (one written in lower case), a stave
    // without a name that uses voice 3, and a cello with a bad bar.
    openScan.numStaves = 5;
    const char16_t* names[] = {u"Violin", u"violin", u"", u"Cello"};
    for (int s = 1; s <= 4; ++s) {
      std::memset(StaveInstrument[s], 0, sizeof StaveInstrument[s]);
      std::char_traits<char16_t>::copy(StaveInstrument[s], names[s - 1], std::char_traits<char16_t>::length(names[s - 1]));
      DisposeManHandle(s);
      manuscriptPtr[s] = 0;
    }
    const uint8_t note[] = {0x0C, 0x14, 0x00, 0x00, 0x10, 0x10};  // a note of one head in voice 3
    ASSERT_TRUE(MoreManMem(3, sizeof note));
    std::memcpy(manuscriptArea[3], note, sizeof note);
    manuscriptPtr[3] = sizeof note;
    g_NBadBars = 1;
    g_BadBarList[0] = BadTimingPos{0, 1, 4, 0};
  }
  void TearDown() override {
    if (rescoreDlg) RescoreDlgCancel();
    g_NBadBars = 0;
    for (int s = 1; s <= 4; ++s) {
      DisposeManHandle(s);
      manuscriptPtr[s] = 0;
      StaveInstrument[s][0] = 0;
    }
    openScan.numStaves = 0;
    tb::DisposeAllWindowsForTesting();
  }
  static tb::Point InRow(int row, int x) {
    const tb::Rect r = tb::LCellRect(tb::Cell{int16_t(row), 0}, rescoreList);
    return tb::Point{int16_t((r.top + r.bottom) / 2), int16_t(r.left + x)};
  }
  static std::vector<int> Voices() {
    std::vector<int> out;
    for (const RescoreStaves& e : g_RescoreStaves) out.push_back(e.chosenVoices);
    return out;
  }
  static bool Enabled(int item) { return tb::IsControlActive(GetDlgItem(rescoreDlg, item)); }
};

TEST_F(RescoreDialogTest, RowsNameTheStavesAndOfferTheirVoices) {
  OpenRescoreDlg();
  ASSERT_NE(rescoreDlg, nullptr);
  ASSERT_NE(rescoreList, nullptr);
  EXPECT_EQ(tb::LRowCount(rescoreList), 4);
  ASSERT_EQ(g_RescoreNames.size(), 4u);
  EXPECT_EQ(Uni_ToUTF8(g_RescoreNames[0].c_str()), "Violin a") << "namesakes get a letter each";
  EXPECT_EQ(Uni_ToUTF8(g_RescoreNames[1].c_str()), "violin b");
  EXPECT_EQ(Uni_ToUTF8(g_RescoreNames[2].c_str()), "Stave 3") << "a stave without a name";
  EXPECT_EQ(Uni_ToUTF8(g_RescoreNames[3].c_str()), "Cello");
  EXPECT_EQ(Voices(), (std::vector<int>{1, 1, 7, 0})) << "voice 3 used: voices 1 to 3; the cello is unusable";
  EXPECT_EQ(g_RescoreStaves[3].flags, kRescoreUnusable);
  EXPECT_EQ(getSelectedRescoreItem(), 0);
  EXPECT_FALSE(Enabled(3)) << "the first row cannot go up";
  EXPECT_TRUE(Enabled(8));

  // In the third row: voice 2 off, then everything left of the columns
  // off, then a click brings back all it offers.
  RescoreListClick(rescoreDlg, rescoreList, InRow(2, g_RescoreVoiceX + g_RescoreVoiceWidth + 3));
  EXPECT_EQ(g_RescoreStaves[2].chosenVoices, 5);
  EXPECT_EQ(getSelectedRescoreItem(), 2);
  RescoreListClick(rescoreDlg, rescoreList, InRow(2, 20));
  EXPECT_EQ(g_RescoreStaves[2].chosenVoices, 0);
  RescoreListClick(rescoreDlg, rescoreList, InRow(2, g_RescoreVoiceX + 3 * g_RescoreVoiceWidth + 3));
  EXPECT_EQ(g_RescoreStaves[2].chosenVoices, 7);
  // Voice 4 is not offered by the first violin: its click changes nothing.
  RescoreListClick(rescoreDlg, rescoreList, InRow(0, g_RescoreVoiceX + 3 * g_RescoreVoiceWidth + 3));
  EXPECT_EQ(g_RescoreStaves[0].chosenVoices, 1);

  // The cello cannot be taken: a message, no voices.
  RescoreListClick(rescoreDlg, rescoreList, InRow(3, g_RescoreVoiceX + 3));
  EXPECT_EQ(g_RescoreStaves[3].chosenVoices, 0);
  EXPECT_EQ(Alert_History().size(), 1u);
  EXPECT_FALSE(Enabled(6)) << "the last row cannot go down";
  EXPECT_TRUE(Enabled(3));

  // The unnamed stave to the top: the rows swap, names with them.
  RescoreListClick(rescoreDlg, rescoreList, InRow(2, 20));
  MoveRescoreStave(rescoreDlg, rescoreList, 2, 0);
  EXPECT_EQ(g_RescoreStaves[0].staveNumber, 3);
  EXPECT_EQ(g_RescoreStaves[2].staveNumber, 1);
  EXPECT_EQ(Uni_ToUTF8(g_RescoreNames[0].c_str()), "Stave 3");
  EXPECT_EQ(getSelectedRescoreItem(), 0);
}

TEST_F(RescoreDialogTest, OKClosesTheDialogAndRemembersThePageChoice) {
  OpenRescoreDlg();
  ASSERT_NE(rescoreDlg, nullptr);
  ControlRef popup = GetDlgItem(rescoreDlg, 9);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(tb::GetControl32BitMaximum(popup), kRescorePageSizes);
  EXPECT_EQ(tb::GetControl32BitValue(popup), 1) << "letter first";
  EXPECT_TRUE(IsDlgButtonChecked(rescoreDlg, 10)) << "portrait first";
  tb::SetControl32BitValue(popup, 5);
  CheckRadioButton(rescoreDlg, 10, 11, 11);
  // No voice chosen anywhere: nothing is laid out.
  for (RescoreStaves& e : g_RescoreStaves) e.chosenVoices = 0;
  int orientation = 0, size = 0;
  RescoreDlgOK(&orientation, &size);
  EXPECT_EQ(rescoreDlg, nullptr);
  EXPECT_EQ(rescoreList, nullptr);
  EXPECT_EQ(orientation, 11);
  EXPECT_EQ(size, 4);
  EXPECT_FLOAT_EQ(g_PageSizes[size].sides[0], 8.27f) << "A4";
  OpenRescoreDlg();
  EXPECT_EQ(tb::GetControl32BitValue(GetDlgItem(rescoreDlg, 9)), 5) << "the last page size again";
  EXPECT_TRUE(IsDlgButtonChecked(rescoreDlg, 11));
}

}  // namespace
