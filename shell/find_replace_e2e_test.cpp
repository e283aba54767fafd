// Find and replace in the running program: a saved score of three pages,
// each holding one text, opened as the user would; a search started on
// page 3 finds its text, asks once whether to go on from the first page,
// then finds the texts of pages 1, 2 and 3 in turn and ends on page 3 with
// "not found", showing the page it started on. Replace All then changes
// every text, which the saved and reopened score still holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/alerts.h"
#include "platform/toolbox/dialog.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "score/doc/bench/dense_piano_page.h"
#include "score/doc/page_management.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/doc/score_records.h"
#include "score/doc/score_test_util.h"
#include "score/editor/find_replace.h"
#include "score/editor/text_records.h"
#include "score/render/drawn_objects.h"
#include "shell/test_support.h"

namespace fs = std::filesystem;

namespace {

class FindReplaceRun : public HeadlessShellTest {};

// Puts a dynamic text after the first note of each page of channel 1.
void addPageTexts(const std::u16string& word) {
  std::vector<uint8_t> bytes(manuscriptArea[1], manuscriptArea[1] + manuscriptPtr[1]);
  const std::vector<uint8_t> text = relativeText(kMiscDynamic, 0, 5, word, CurrentScoreVersion);
  std::vector<uint8_t> out;
  bool pending = true;
  for (size_t o = 0; o < bytes.size();) {
    const int32_t n = getnumbytesBounded(reinterpret_cast<const char*>(&bytes[o]), bytes.size() - o, CurrentScoreVersion);
    ASSERT_GT(n, 0);
    out.insert(out.end(), bytes.begin() + o, bytes.begin() + o + n);
    if (pending && recordKind(&bytes[o]) == kBlockNote) {
      out.insert(out.end(), text.begin(), text.end());
      pending = false;
    }
    if (bytes[o] == kEndOfPage) pending = true;
    o += n;
  }
  ASSERT_TRUE(MoreManMem(1, static_cast<int>(out.size() - bytes.size()) + 16));
  std::copy(out.begin(), out.end(), manuscriptArea[1]);
  manuscriptPtr[1] = static_cast<int32_t>(out.size());
  setPageStats();
}

std::u16string foundText() {
  const DrawnEntry& e = drawndata[g_FindAndReplace_EditRectN];
  std::unique_ptr<char16_t[]> t(getTextEditBlockText(manuscriptArea[e.channel] + e.offset));
  return t ? std::u16string(t.get()) : u"";
}

TEST_F(FindReplaceRun, ASearchFromPageThreeAsksOnceAndCoversTheScore) {
  ASSERT_TRUE(ShellStartUp());
  dense_piano::buildDensePianoScore(3);
  addPageTexts(u"dolce");
  const std::string opt = root + "/Three.opt";
  char16_t path[kPathMax] = {};
  ASSERT_EQ(Filename_PosixToSemiPosix(opt.c_str(), path, kPathMax), 0);
  ASSERT_TRUE(SaveManscrptFile(path, {}, 0, 0));
  NoManscrpt();
  ASSERT_EQ(RunScriptSteps("open " + opt + "\nwait-idle 5\n", "open"), "");
  ASSERT_EQ(NumPages, 3);
  ASSERT_TRUE(DisplayPageInScore(3, false, false));
  ASSERT_EQ(RunScriptSteps("wait-idle 2\n", "page"), "");
  ASSERT_EQ(CurrentPage, 3);

  // A dialog of the caution alert's items stands in for the find dialog.
  tb::DialogRef dialog = tb::NewDialogFromItems(tb::kMovableModalWindowClass, tb::Rect{100, 100, 230, 520}, "Find", 130, true);
  ASSERT_NE(dialog, nullptr);
  Alert_ClearHistory();
  Alert_QueueAnswer(1);  // go on from the first page
  std::vector<int> pages;
  while (FindAndReplace_FindNext(dialog, 0, u"dolce", false, true)) {
    pages.push_back(CurrentPage);
    EXPECT_EQ(foundText(), u"dolce");
    ASSERT_LT(pages.size(), 10u);
  }
  EXPECT_EQ(pages, (std::vector<int>{3, 1, 2, 3}));
  EXPECT_EQ(CurrentPage, 3) << "the page the search started on is shown again";
  ASSERT_EQ(Alert_History().size(), 2u) << "the question once, then not found";
  char16_t text[512] = {};
  Msgs_Lookup(kMsgSearchFromStart, text, 512);
  EXPECT_EQ(Alert_History()[0].params[0], text);
  Msgs_Lookup(kMsgNothingFound, text, 512);
  EXPECT_EQ(Alert_History()[1].params[0], text);

  // Replace All changes the three texts; saved and opened again, the
  // score holds the new words.
  Alert_ClearHistory();
  EXPECT_TRUE(FindAndReplace(dialog, 10, 0, u"dolce", 0, u"espressivo", false, true));
  char16_t format[512] = {}, expected[512] = {};
  Msgs_Lookup(kMsgTextsReplaced, format, 512);
  _Uni_sprintf(expected, 512, format, 3);
  ASSERT_EQ(Alert_History().size(), 1u);
  EXPECT_EQ(Alert_History()[0].params[0], expected);
  EXPECT_EQ(CurrentPage, 3);
  tb::DisposeDialog(dialog);
  ASSERT_TRUE(SaveManscrptFile(path, {}, 0, 0));
  NoManscrpt();
  ASSERT_EQ(RunScriptSteps("open " + opt + "\nwait-idle 5\n", "reopen"), "");
  int found = 0;
  g_FindAndReplace_EditRectN = -1;
  while (FindAndReplace_FindNext(nullptr, 0, u"espressivo", true, true)) ++found;
  EXPECT_EQ(found, 3);
  ShellShutDown();
}

}  // namespace
