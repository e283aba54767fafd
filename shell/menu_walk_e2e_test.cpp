// End to end: every menu item that is enabled does something. With a song
// and its score open, each enabled item of the wave view's and the score
// window's menu bars (their submenus too) and of the score window's context
// menus is chosen in turn; none may end in "not available". Scanning and
// page reading are not part of the program on Linux: their items are
// disabled, never enabled and answering "not available".
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "FileExporting/score_playback.h"
#include "audio_io/playback.h"
#include "platform/alerts.h"
#include "platform/audio_output.h"
#include "platform/toolbox/dialog.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/menu.h"
#include "runtime/not_available.h"
#include "score/doc/scan_store.h"
#include "score/doc/score_channels.h"
#include "score/editor/score_menus.h"
#include "shell/made_score_song.h"
#include "shell/shell.h"
#include "shell/test_support.h"
#include "shell/toolbar.h"
#include "song/song_model.h"
#include "song/waveview_calls.h"

namespace {

// An item as the walk found it enabled.
struct Enabled {
  std::string where;  // "Notes > Join Notes"
  uint32_t command;
};

// Tells the program that menu is about to open, as the menu bar does.
void Enable(tb::MenuRef menu) {
  for (const uint32_t kind : {tb::kEventMenuOpening, tb::kEventMenuEnableItems}) {
    tb::EventRef e = tb::CreateEvent(tb::kEventClassMenu, kind);
    tb::SetParam(e, tb::kEventParamDirectObject, tb::typeMenuRef, menu);
    tb::SendEventToApplication(e);
    tb::ReleaseEvent(e);
  }
}

// The enabled items of menu and of the submenus of its enabled items, as
// the program enables them when the menu is about to open.
void CollectEnabled(tb::MenuRef menu, const std::string& path, std::vector<Enabled>* out) {
  if (!menu) return;
  Enable(menu);
  if (!tb::IsMenuItemEnabled(menu, 0)) return;
  for (int16_t i = 1; i <= tb::CountMenuItems(menu); ++i) {
    const std::string text = tb::GetMenuItemText(menu, i);
    if (text.empty() || !tb::IsMenuItemEnabled(menu, i)) continue;
    const std::string where = path + " > " + text;
    if (const int16_t sub = tb::GetMenuItemHierarchicalID(menu, i)) {
      CollectEnabled(tb::GetMenuHandle(sub), where, out);
      continue;
    }
    out->push_back({where, tb::GetMenuItemCommandID(menu, i)});
  }
}

// Closes, as its close box does, every dialog that was not open before.
void CloseDialogsOpenedSince(const std::vector<tb::WindowRef>& before) {
  for (tb::WindowRef w : tb::GetWindowList()) {
    if (std::find(before.begin(), before.end(), w) != before.end() || !tb::GetDialogFromWindow(w)) continue;
    tb::EventRef close = tb::CreateEvent(tb::kEventClassWindow, tb::kEventWindowClose);
    tb::SetParam(close, tb::kEventParamDirectObject, tb::typeWindowRef, w);
    tb::SendEventToWindow(close, w);
    tb::ReleaseEvent(close);
  }
  tb::RunCurrentEventLoop(0.02);
}

class MenuWalk : public HeadlessShellTest {
 protected:
  void TearDown() override {
    audio_output::UseOutput(audio_output::Output::kDevice);
    HeadlessShellTest::TearDown();
  }
};

TEST_F(MenuWalk, NoEnabledMenuItemAnswersNotAvailable) {
  ASSERT_TRUE(ShellStartUp());
  audio_output::UseOutput(audio_output::Output::kMemory);  // playing plays
  BuildMadeScoreSong();
  RunMakeScoreCommand();
  ASSERT_GE(NumPages, 1);

  // Left alone: the commands that end the run or close a window the walk
  // goes on in (built, and covered by their own tests).
  const std::set<uint32_t> leftAlone = {tb::kHICommandQuit, 32017, 53020, 25202, 25302, 23903};
  // Walked last: the commands that take away what the others need.
  const std::set<uint32_t> last = {25411, 13013, 13014};

  std::vector<std::string> notAvailable;
  std::set<uint32_t> walked;
  // The wave view shows the notes (4) or the pitches (8); some items are
  // enabled in one display only.
  for (const uint32_t display : {4u, 8u}) {
    for (const int16_t bar : {int16_t(176), int16_t(175)}) {
      Waveview_Calls().setNoteMode(display, false);
      g_TQNoteMode = display;  // at once, not at the end of the view's transition
      // The bar the walk is in; a command that activates another window
      // makes the shell install that window's bar, so it goes back each time.
      const auto install = [bar] {
        tb::ClearMenuBar();
        tb::SetMenuBar(tb::GetNewMBar(bar));
        GetSubMenus(bar);
      };
      install();
      std::vector<Enabled> items;
      for (const int16_t id : tb::GetMenuBarIDs()) {
        tb::MenuRef menu = tb::GetMenuHandle(id);
        CollectEnabled(menu, "bar " + std::to_string(bar) + ": " + tb::GetMenuTitle(menu), &items);
      }
      ASSERT_GT(items.size(), 20u) << "the walk found the menus of bar " << bar;
      std::stable_partition(items.begin(), items.end(), [&](const Enabled& e) { return !last.count(e.command); });
      for (const Enabled& item : items) {
        if (leftAlone.count(item.command) || walked.count(item.command)) continue;
        NotAvailable_ClearCalls();
        const std::vector<tb::WindowRef> before = tb::GetWindowList();
        install();
        // As the user chooses it, with its menu's enabling run again in the
        // state the items before it left (one that an earlier item disabled
        // waits for the next pass).
        if (!tb::ChooseMenuCommand(item.command)) continue;
        walked.insert(item.command);
        tb::RunCurrentEventLoop(0.02);
        for (const std::string& call : NotAvailable_Calls()) notAvailable.push_back(item.where + ": " + call);
        // A dialog the command opened is closed, and a recording or a
        // playback it started ends, before the next.
        CloseDialogsOpenedSince(before);
        if (TQRecording() || TQPlaying(true)) DoCommand(13904);
        if (PlayingMIDI(true)) DoCommand(25702);
      }
    }
  }

  // The score window's context menus: what they do not disable is
  // offered; a choice goes to the editor's menu commands.
  std::vector<Enabled> offered;
  const auto disabled = contextMenuDisabledCommands();
  for (const int16_t id : {int16_t(209), int16_t(218)}) {
    tb::MenuRef menu = tb::GetMenu(id);
    std::vector<std::pair<tb::MenuRef, std::string>> open{{menu, "context " + tb::GetMenuTitle(menu)}};
    while (!open.empty()) {
      auto [m, path] = open.back();
      open.pop_back();
      for (int16_t i = 1; i <= tb::CountMenuItems(m); ++i) {
        const std::string text = tb::GetMenuItemText(m, i);
        if (text.empty()) continue;
        if (const int16_t sub = tb::GetMenuItemHierarchicalID(m, i)) {
          if (tb::MenuRef submenu = tb::GetMenu(sub)) open.push_back({submenu, path + " > " + text});
          continue;
        }
        const uint32_t command = tb::GetMenuItemCommandID(m, i);
        if (std::find(disabled.begin(), disabled.end(), command) == disabled.end())
          offered.push_back({path + " > " + text, command});
      }
      tb::DisposeMenu(m);
    }
  }
  for (const Enabled& item : offered) {
    NotAvailable_ClearCalls();
    if (!scoreMenuCommand(item.command)) notAvailable.push_back(item.where + ": not carried out");
    tb::RunCurrentEventLoop(0.02);
    for (const std::string& call : NotAvailable_Calls()) notAvailable.push_back(item.where + ": " + call);
  }

  std::string list;
  for (const std::string& n : notAvailable) list += "\n  " + n;
  EXPECT_TRUE(list.empty()) << "enabled, but not available:" << list;
  ShellShutDown();
}

TEST_F(MenuWalk, ScanningAndPageReadingAreNeverOffered) {
  ASSERT_TRUE(ShellStartUp());
  // The page-image window's Edit menu (Find Staves) and the Read menu, as
  // they are enabled whatever page is shown.
  tb::ClearMenuBar();
  tb::SetMenuBar(tb::GetNewMBar(168));
  tb::MenuRef read = tb::GetMenu(217);
  tb::InsertMenu(read, -1);
  for (const uint32_t command : {21514u, 21701u, 21702u, 21703u, 21705u}) {
    tb::MenuRef menu = nullptr;
    int16_t item = 0;
    ASSERT_TRUE(tb::GetIndMenuItemWithCommandID(command, &menu, &item)) << command;
    Enable(menu);
    EXPECT_FALSE(tb::IsMenuItemEnabled(menu, item)) << command << " " << tb::GetMenuItemText(menu, item);
  }
  // The page-image window's toolbar shades its read, find-staves and scan
  // buttons, in either of its forms.
  for (const bool preview : {false, true}) {
    PreviewMode = preview;
    AddScannedToolbarButtons();
    int scanning = 0;
    for (int i = 0; i < scannedTBn; ++i) {
      const ToolbarCommand* c = FindToolbarCommand(scannedTB[i].key);
      if (!c || (c->command != 21514 && c->command != 21516 && c->command != 21701)) continue;
      ++scanning;
      EXPECT_EQ(scannedTB[i].state, 3) << "the button of command " << c->command << " is shaded";
    }
    EXPECT_EQ(scanning, preview ? 1 : 3);
  }
  PreviewMode = false;
  ShellShutDown();
}

}  // namespace
