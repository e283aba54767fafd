// Menu-bar switching of the document windows.
#include "shell/menu_bars.h"

#include "platform/toolbox/menu.h"
#include "runtime/dialog_items.h"
#include "runtime/windows.h"
#include "score/doc/page_management.h"
#include "score/doc/scan_store.h"
#include "score/doc/score_channels.h"
#include "score/editor/performance_mode.h"
#include "shell/shell.h"

// Swaps the menu bar for the one a window needs. Each public function replaces the bar through
// InstallBar, leaves at most one of the three shared menu-on flags set, adds the bar's submenus,
// then sets item states and redraws. Ticks and enabling are computed only at install, from the
// globals as they stand then.
int EspressivoLevel = 0, SwingLevel = 0;

namespace {

// Leaves the bar cleared and currMenuHandle null when no bar can be made for the id.
void InstallBar(short id) {
  tb::ClearMenuBar();
  if (currMenuHandle) tb::DisposeMenuBar(currMenuHandle);
  currMenuHandle = tb::GetNewMBar(id);
  if (currMenuHandle) tb::SetMenuBar(currMenuHandle);
}

// Does nothing when the menu is not found or has fewer items than asked for, so ticks for submenus
// belong after GetSubMenus.
void Tick(int16_t menu, int16_t item, bool on) {
  if (tb::MenuRef m = tb::GetMenuHandle(menu))
    if (item <= tb::CountMenuItems(m)) tb::CheckMenuItem(m, item, on);
}

}  // namespace

void InstallOutputMenuBar() {
  InstallBar(175);
  nOutputRecentItems = 0;
  if (usingSysX) {
    EnableMenuItem(20003, true);
    EnableMenuItem(20005, true);
  }
  outputMenuOn = true;
  scannedMenuOn = waveviewMenuOn = false;
  GetSubMenus(175);
  Tick(255, 1, ViewToolbar);
  Tick(255, 2, ViewPalette);
  Tick(255, 4, DrawBeatCount);
  Tick(255, 5, ShowChannels);
  Tick(255, 6, DrawAttachment);
  Tick(255, 7, ShadeUnhighlightedObjects);
  Tick(255, 11, g_PerformanceMode);
  // Radio-style: level 0 ticks item 2, level -1 item 1 and level 3 item 5; a level outside -1 to 3
  // leaves all five unticked.
  for (int16_t i = 1; i <= 5; ++i) Tick(231, i, i == EspressivoLevel + 2);
  for (int16_t i = 1; i <= 6; ++i) Tick(232, i, i == SwingLevel + 1);
  EnableMenuItem(20908, false);
  EnableMenuItem(25602, false);
  EnableMenuItem(41, false);
  EnableMenuItem(42, false);
  updatePageIcons();
  tb::DrawMenuBar();
}

void InstallScannedMenuBar() {
  InstallBar(168);
  nScannedRecentItems = 0;
  if (usingSysX) {
    EnableMenuItem(20003, true);
    EnableMenuItem(20005, true);
  }
  scannedMenuOn = true;
  outputMenuOn = waveviewMenuOn = false;
  GetSubMenus(168);
  EnableMenuItem(21511, !PreviewMode);
  EnableMenuItem(217, !PreviewMode);
  for (int id : {21702, 21703, 21705}) EnableMenuItem(id, CurrentPage != 0);
  for (int id : {21504, 21505, 21506, 21507}) EnableMenuItem(id, false);
  Tick(216, 1, ViewToolbar);
  tb::DrawMenuBar();
}

void InstallWaveviewMenuBar() {
  InstallBar(176);
  if (usingSysX) {
    EnableMenuItem(20003, true);
    EnableMenuItem(20005, true);
  }
  waveviewMenuOn = true;
  outputMenuOn = scannedMenuOn = false;
  GetSubMenus(176);
  tb::DrawMenuBar();
}

void RestoreStartupMenuBar() {
  // Reads the flags while they still tell which bar is going away, so this must come before they
  // are cleared below.
  if (outputMenuOn) DeleteSubMenus(175);
  if (waveviewMenuOn) DeleteSubMenus(176);
  InstallBar(172);
  nInitRecentItems = 0;
  outputMenuOn = scannedMenuOn = waveviewMenuOn = false;
  GetSubMenus(172);
  for (int id : {20404, 20405, 20407, 20406}) EnableMenuItem(id, false);
  Tick(146, 1, ViewToolbar);
  tb::DrawMenuBar();
}
