// End to end: the stave-instrument pop-up of the score window. A
// Control-click on the instrument button of a later system's stave pops up
// the list of the score's channels; choosing the new stave moves the music
// of that stave from that system on into a new channel, as one undo step
// that Undo gives back.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/window.h"
#include "runtime/windows.h"
#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/render/drawn_objects.h"
#include "score/render/instrument_buttons.h"
#include "shell/made_score_song.h"
#include "shell/shell.h"
#include "shell/test_picture.h"
#include "shell/test_support.h"

namespace {

// The note heads a channel holds.
int ChannelHeads(int channel) {
  int heads = 0;
  const char* bytes = manuscriptArea[channel];
  for (int32_t at = 0; bytes && at < manuscriptPtr[channel];) {
    const int32_t n = getnumbytesBounded(bytes + at, manuscriptPtr[channel] - at, CurrentScoreVersion);
    if (n <= 0) break;
    if (recordKind(bytes + at) == kBlockNote) heads += NoteRecord(bytes + at).headCount();
    at += n;
  }
  return heads;
}

// The left edge of each note's object box, in the order the page is drawn.
std::vector<int> NoteBoxes() {
  std::vector<int> out;
  for (int p = 0; p < ndrawndata && p < openScan.nBoxes; ++p) {
    const DrawnEntry& e = drawndata[p];
    if (e.channel >= 1 && e.channel < kUsedChannels && e.offset >= 0 && e.offset < manuscriptPtr[e.channel] &&
        recordKind(manuscriptArea[e.channel] + e.offset) == kBlockNote)
      out.push_back(openScan.boxes[p][0]);
  }
  return out;
}

constexpr int kPopUpRowHeight = 20, kPopUpTopInset = 2;  // the toolbox's menu rows

class StaveInstrumentRun : public HeadlessShellTest {
 protected:
  static void Run(const std::string& script) { ASSERT_EQ(RunScriptSteps(script, "steps"), ""); }
  // The screen point of button b, as "x y".
  static std::string ButtonPoint(int b) {
    const tb::Rect r = instbuttrect[b];
    const tb::Point global = tb::LocalToGlobal(
        outputWin, tb::Point{int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2 - outputHScroll)});
    return std::to_string(global.h) + " " + std::to_string(global.v);
  }
  // Chooses row `row` (from 0) of the stave-instrument pop-up of the button
  // at `at`, whose pop-up was seen at `menu`.
  static void ChooseRow(const std::string& at, const tb::Rect& menu, int row) {
    const int y = menu.top + kPopUpTopInset + row * kPopUpRowHeight + kPopUpRowHeight / 2;
    const std::string choice = std::to_string(menu.left + 20) + " " + std::to_string(y);
    Run("move " + at + "\nwait-idle 1\nrightclick " + at + "\nmove " + choice + "\nclick " + choice +
        "\nwait-idle 1\n");
  }
  // The bounds of the pop-up the button at `at` opens; Escape closes it.
  static tb::Rect PopUpOf(const std::string& at) {
    std::map<int16_t, tb::Rect> seen;
    const int observer = tb::AddTurnObserver([&] {
      for (const tb::OpenMenuView& v : tb::GetOpenMenus())
        if (v.menu) seen[tb::GetMenuID(v.menu)] = v.bounds;
    });
    Run("move " + at + "\nwait-idle 1\nrightclick " + at + "\nwait 0.3\nkey escape\nwait-idle 1\n");
    tb::RemoveTurnObserver(observer);
    EXPECT_EQ(seen.size(), 1u) << "the pop-up opened";
    return seen.empty() ? tb::Rect{} : seen.begin()->second;
  }
};

TEST_F(StaveInstrumentRun, ANewStaveChosenOnALaterSystemTakesItsMusicAsOneUndoStep) {
  ASSERT_TRUE(ShellStartUp());
  // 64 quarter notes: the score has systems after its first.
  ASSERT_NO_FATAL_FAILURE(BuildMadeScoreSong(64));
  RunMakeScoreCommand();
  ASSERT_EQ(NumPages, 1);
  Run("wait-idle 1\n");
  ASSERT_GE(ninstbutts, 2) << "a button per system's stave";
  ASSERT_EQ(openScan.numStaves, 2) << "the system stave and one music stave";
  const int heads = ChannelHeads(1);
  ASSERT_GT(heads, 0);
  Run("screenshot " + root + "/before.png \"" + tb::GetWindowTitle(outputWin) + "\"\n");
  std::filesystem::copy_file(root + "/before.png", PictureBesideTestProgram("stave_instrument_before.png"),
                             std::filesystem::copy_options::overwrite_existing);

  // The second system's button: its rectangle is in the window's scrolled
  // pixels. The pop-up, seen while it is open: the channel, the new stave
  // and the set-up. Escape closes it untouched.
  const std::string at = ButtonPoint(1);
  const tb::Rect menu = PopUpOf(at);
  EXPECT_EQ((menu.bottom - menu.top - 2 * kPopUpTopInset) / kPopUpRowHeight, 3) << "Stave 1, new stave, set-up";
  EXPECT_EQ(ChannelHeads(1), heads) << "nothing chosen, nothing moved";

  // Again, and its second row: the music from that system on goes to a
  // new channel.
  const std::vector<int> noteBoxesBefore = NoteBoxes();
  ASSERT_FALSE(noteBoxesBefore.empty());
  ChooseRow(at, menu, 1);
  EXPECT_EQ(openScan.numStaves, 3) << "a new channel";
  EXPECT_GT(ChannelHeads(2), 0) << "the later systems' music moved into it";
  EXPECT_GT(ChannelHeads(1), 0) << "the first system's music stayed";
  EXPECT_EQ(ChannelHeads(1) + ChannelHeads(2), heads);
  // The notes keep the places on the page they had: each finds its own
  // box, the new stave's markers having got theirs where the walk meets them.
  EXPECT_EQ(NoteBoxes(), noteBoxesBefore);
  const std::string shot = root + "/new_stave.png";
  Run("screenshot " + shot + " \"" + tb::GetWindowTitle(outputWin) + "\"\n");
  std::filesystem::copy_file(shot, PictureBesideTestProgram("stave_instrument_new_stave.png"),
                             std::filesystem::copy_options::overwrite_existing);

  // One undo step gives it back.
  Run("key z cmd\nwait-idle 1\n");
  EXPECT_EQ(ChannelHeads(1), heads);
  EXPECT_EQ(ChannelHeads(2), 0);
  Run("wait-idle 1\nscreenshot " + root + "/undone.png \"" + tb::GetWindowTitle(outputWin) + "\"\n");
  std::filesystem::copy_file(root + "/undone.png", PictureBesideTestProgram("stave_instrument_undone.png"),
                             std::filesystem::copy_options::overwrite_existing);

  tb::StartScript("answer-alert 3\nquit\n", "quit");
  ShellRunLoop();
  ShellShutDown();
}

// An instrument moved back onto a stave that has music: its system's
// records go in front of that stave's, and every note of the page finds
// its own box where the page walk reaches it again.
TEST_F(StaveInstrumentRun, MovedBackOntoItsOldStaveTheNotesKeepTheirBoxes) {
  ASSERT_TRUE(ShellStartUp());
  ASSERT_NO_FATAL_FAILURE(BuildMadeScoreSong(64));
  RunMakeScoreCommand();
  Run("wait-idle 1\n");
  ASSERT_GE(ninstbutts, 2);
  const int heads = ChannelHeads(1);
  const std::vector<int> noteBoxesBefore = NoteBoxes();
  ASSERT_FALSE(noteBoxesBefore.empty());
  const std::string at = ButtonPoint(1);
  ChooseRow(at, PopUpOf(at), 1);  // to a new stave
  ASSERT_EQ(openScan.numStaves, 3);
  ASSERT_GT(ChannelHeads(2), 0);

  // The second system's button now shows stave 2: its pop-up's first row
  // is stave 1.
  int moved = -1;
  for (int b = 0; b < ninstbutts; ++b)
    if (buttgroup[b] == 1 && buttstave[b] == 2) moved = b;
  ASSERT_GE(moved, 0);
  const std::string back = ButtonPoint(moved);
  ChooseRow(back, PopUpOf(back), 0);
  EXPECT_EQ(ChannelHeads(1), heads) << "the music is back on stave 1";
  EXPECT_EQ(ChannelHeads(2), 0);
  EXPECT_EQ(NoteBoxes(), noteBoxesBefore) << "each note drawn at its own box";
  // Each record drawn has one position: the markers of the emptied stave
  // leave no entry from an earlier drawing naming a record of the page.
  std::map<std::pair<int, int>, int> named;
  for (int p = 0; p < ndrawndata; ++p)
    if (drawndata[p].channel >= 0 && drawndata[p].offset >= 0) ++named[{drawndata[p].channel, drawndata[p].offset}];
  for (const auto& [record, positions] : named)
    EXPECT_EQ(positions, 1) << "channel " << record.first << " offset " << record.second;
  const std::string shot = root + "/moved_back.png";
  Run("screenshot " + shot + " \"" + tb::GetWindowTitle(outputWin) + "\"\n");
  std::filesystem::copy_file(shot, PictureBesideTestProgram("stave_instrument_moved_back.png"),
                             std::filesystem::copy_options::overwrite_existing);

  tb::StartScript("answer-alert 3\nquit\n", "quit");
  ShellRunLoop();
  ShellShutDown();
}

}  // namespace
