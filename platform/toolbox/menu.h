// Menus and the menu bar. A menu has an id, a title and items; an item has
// its text, a command id (by default menu id x 100 + item number), a key
// equivalent with its modifiers, a mark, an enabled state and an optional
// submenu. Menus come from MENU resources and bars from MBAR resources:
//
//   MENU 129 "File"
//     "New" key=N
//     "Open…" key=O
//     -                              (a separator)
//     "Recent files" sub=140
//     "Save as…" key=S shift
//     "Preferences…" key=, command=pref
//     "Quit" key=Q command=quit disabled mark=check
//   end
//   MBAR 172
//     129 130 131
//   end
//
// Item options: key=C (the key with Command; shift, option and control
// add modifiers), command=N or a four-letter code, sub=ID, disabled,
// mark=check|dash|bullet. The bar of the installed menus sits on the
// virtual screen; tracking by mouse and by key equivalent ends by sending
// the item's command to the active window and then the application.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/toolbox/events.h"
#include "platform/toolbox/geometry.h"

namespace tb {

constexpr char kCheckMark = 0x12;  // marks as the toolbox numbers them
constexpr char kDashMark = 0x13;
constexpr char kBulletMark = 0xA5 - 256;
constexpr uint8_t kMenuShiftModifier = 1;
constexpr uint8_t kMenuOptionModifier = 2;
constexpr uint8_t kMenuControlModifier = 4;
constexpr uint8_t kMenuNoCommandModifier = 8;

struct MenuItem {
  std::string text;  // empty with separator set for a dividing line
  bool separator = false;
  uint32_t commandID = 0;  // 0: menu id x 100 + item
  char key = 0;            // key equivalent, upper case
  uint8_t modifiers = 0;
  char mark = 0;
  bool enabled = true;
  int16_t submenu = 0;
};

struct Menu {
  int16_t id = 0;
  std::string title;
  std::vector<MenuItem> items;
  bool enabled = true;
};

using MenuBarHandle = std::vector<int16_t>*;

// Registers the MENU and MBAR block checks with the resource loader.
void RegisterMenuResourceTypes();

MenuRef NewMenu(int16_t id, const std::string& title);
// Loads menu id from the resources (a new menu each time); null if missing.
MenuRef GetMenu(int16_t resourceId);
void DisposeMenu(MenuRef menu);
bool IsValidMenu(MenuRef menu);
int16_t GetMenuID(MenuRef menu);
std::string GetMenuTitle(MenuRef menu);

// The menu list: the bar's menus (in order) and hierarchical menus.
// InsertMenu with beforeID 0 appends to the bar, -1 adds a hierarchical
// menu; DeleteMenu removes the menu from the list (it is not disposed of).
void InsertMenu(MenuRef menu, int16_t beforeID);
void DeleteMenu(int16_t id);
MenuRef GetMenuHandle(int16_t id);  // an installed menu, or null
void ClearMenuBar();
// A bar from an MBAR resource: its menus are loaded (each with its
// submenus) and the handle lists them; null if missing.
MenuBarHandle GetNewMBar(int16_t resourceId);
void SetMenuBar(MenuBarHandle bar);  // installs the handle's menus
MenuBarHandle GetMenuBar();          // a copy of the current bar's ids
void DisposeMenuBar(MenuBarHandle bar);
void DrawMenuBar();
void InvalMenuBar();
std::vector<int16_t> GetMenuBarIDs();  // the bar's menus, left to right

// Items, numbered from 1; item 0 names the whole menu where noted.
int16_t CountMenuItems(MenuRef menu);
void AppendMenuItemText(MenuRef menu, const std::string& text);  // "-" or empty: separator
void InsertMenuItemText(MenuRef menu, const std::string& text, int16_t afterItem);
void DeleteMenuItem(MenuRef menu, int16_t item);
void SetMenuItemText(MenuRef menu, int16_t item, const std::string& text);
std::string GetMenuItemText(MenuRef menu, int16_t item);
void EnableMenuItem(MenuRef menu, int16_t item);   // 0: the menu
void DisableMenuItem(MenuRef menu, int16_t item);  // 0: the menu
bool IsMenuItemEnabled(MenuRef menu, int16_t item);
void CheckMenuItem(MenuRef menu, int16_t item, bool checked);
void SetItemMark(MenuRef menu, int16_t item, char mark);
char GetItemMark(MenuRef menu, int16_t item);
void SetItemCmd(MenuRef menu, int16_t item, char key);
char GetItemCmd(MenuRef menu, int16_t item);
void SetMenuItemModifiers(MenuRef menu, int16_t item, uint8_t modifiers);
void SetMenuItemCommandID(MenuRef menu, int16_t item, uint32_t command);
uint32_t GetMenuItemCommandID(MenuRef menu, int16_t item);  // the default when none was set
void SetMenuItemHierarchicalID(MenuRef menu, int16_t item, int16_t submenu);
int16_t GetMenuItemHierarchicalID(MenuRef menu, int16_t item);
// The first item of an installed menu whose command id is command.
bool GetIndMenuItemWithCommandID(uint32_t command, MenuRef* menu, int16_t* item);

// Tracking. Both answer menu id << 16 | item, 0 when nothing was chosen.
// Before a menu opens the application gets the menu-opening and
// enable-items events for it.
int32_t MenuSelect(Point start);
int32_t PopUpMenuSelect(MenuRef menu, int16_t top, int16_t left, int16_t popUpItem);
// The item whose key equivalent is the key with the modifiers (Command
// must be among them), after the enable-items events; 0 when none or it is
// disabled.
int32_t MenuKey(char key, uint32_t modifiers);
// Chooses an item: sends its command (kHICommandFromMenu) to the active
// window and then the application. Answers the handlers' status.
OSStatus ChooseMenuItem(MenuRef menu, int16_t item);
// Chooses the installed item with that command id (as a script does),
// after the menu's enabling has run; false when no item carries it or it
// is disabled. A command that no menu carries (a toolbar button's) is sent
// as its button sends it when the installed probe says it is there and
// enabled.
bool ChooseMenuCommand(uint32_t command);
// The program's answer for commands that no menu carries: whether a control
// of its own (a toolbar button) sends that command and is enabled. Without
// a probe such a command is not there.
using CommandEnabledProbe = std::function<bool(uint32_t command)>;
void SetCommandEnabledProbe(CommandEnabledProbe probe);
void HiliteMenu(int16_t id);

// The open menu being tracked, drawn over the screen; for the composer.
struct OpenMenuView {
  MenuRef menu = nullptr;
  Rect bounds;          // global
  int16_t hilited = 0;  // item under the pointer
};
std::vector<OpenMenuView> GetOpenMenus();
// Where the bar shows each menu title (global).
Rect GetMenuTitleRect(int16_t id);

void ResetMenusForTesting();

}  // namespace tb
