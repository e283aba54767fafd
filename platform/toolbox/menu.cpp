// Menus, the menu bar, their resources and tracking (see menu.h).
#include "platform/toolbox/menu.h"

#include <algorithm>
#include <cctype>

#include "platform/resources.h"
#include "platform/toolbox/control_theme.h"
#include "platform/toolbox/dialog_tokens.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/screen.h"
#include "platform/toolbox/window.h"

namespace tb {

// Keeps the program's menus, lays out and draws the bar and open menus, and turns a press, a
// pop-up or a shortcut into a choice: menu id in the high 16 bits, item number in the low 16, or 0
// for none. Menus come from NewMenu or from resource text through GetMenu, and must then be
// installed by InsertMenu or SetMenuBar to be found by id, key or command. MenuSelect and
// PopUpMenuSelect open a menu, run a nested event loop in Track, and close what is open before
// returning. Application handlers hear of openings, closings and enabling along the way, so they
// may change or dispose of menus in the middle of an operation.
bool PointsClose(Point a, Point b);

namespace {

constexpr int kItemHeight = 20;      // pixels
constexpr int kSeparatorHeight = 8;  // pixels
constexpr int kTitleGap = 20;        // pixels around a title in the bar
constexpr int kBarLeft = 10;         // first title's left edge

// The lists share the same pointers but differ in role: a menu belongs to all from NewMenu until
// DisposeMenu deletes it, while bar and hierarchical say where it is installed. The open list runs
// from the root menu to the deepest submenu, so an index in it is a nesting level. A hilitedTitle
// of 0 means no title is lit.
struct MenuState {
  std::vector<MenuRef> all;
  std::vector<MenuRef> bar;  // left to right
  std::vector<MenuRef> hierarchical;
  std::vector<OpenMenuView> open;
  int16_t hilitedTitle = 0;
};

MenuState& M() {
  static MenuState m;
  return m;
}

// Item numbers are 1-based, so item 3 is items[2]. Null covers an invalid menu as well as a number
// out of range, which lets callers test the one result. The pointer goes into the items vector and
// does not survive an insertion or deletion.
MenuItem* ItemOf(MenuRef menu, int16_t item) {
  if (!IsValidMenu(menu) || item < 1 || item > int(menu->items.size())) return nullptr;
  return &menu->items[item - 1];
}

char MarkByName(const std::string& name) {
  if (name == "check") return kCheckMark;
  if (name == "dash") return kDashMark;
  if (name == "bullet") return kBulletMark;
  return 0;
}

// A text that ResNumber accepts is taken as a number first, even when it has four characters;
// otherwise four characters are packed high byte first, as FourCC does, so "quit" equals
// kHICommandQuit. Zero means failure, so a written command of 0 is refused too.
uint32_t CommandFromText(const std::string& text) {
  int n = 0;
  if (ResNumber(text, n)) return uint32_t(n);
  if (text.size() == 4)
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) | (uint32_t(uint8_t(text[2])) << 8) |
           uint32_t(uint8_t(text[3]));
  return 0;
}

// Reads a MENU block; false with a message when a line is malformed.
bool ParseMenu(const ResRawBlock& block, Menu* menu, std::string& error) {
  std::vector<ResToken> head;
  if (!TokenizeResLine(block.header, head, error)) return false;
  if (head.empty() || !head[0].quoted) {
    error = "the title must be a quoted text";
    return false;
  }
  // With a null menu the block is merely checked, which is how the registered block parser uses
  // this function; GetMenu passes a real one to fill.
  if (menu) {
    menu->id = int16_t(block.id);
    menu->title = head[0].text;
  }
  for (const std::string& line : block.lines) {
    std::vector<ResToken> t;
    if (!TokenizeResLine(line, t, error)) return false;
    if (t.empty()) continue;
    MenuItem item;
    // An unquoted dash is a separator, while a quoted one is an ordinary item whose text is a
    // dash.
    if (!t[0].quoted && t[0].text == "-") {
      item.separator = true;
      item.enabled = false;
    } else if (!t[0].quoted) {
      error = "an item must begin with a quoted text";
      return false;
    } else {
      item.text = t[0].text;
      std::string key = ResOption(t, "key");
      // The size counts bytes, so a character that takes several bytes in UTF-8 is refused as
      // well.
      if (key.size() > 1) {
        error = "key= takes one character";
        return false;
      }
      // Stored in upper case because MenuKey raises the typed character before comparing.
      item.key = key.empty() ? 0 : char(std::toupper(static_cast<unsigned char>(key[0])));
      if (ResHasWord(t, "shift")) item.modifiers |= kMenuShiftModifier;
      if (ResHasWord(t, "option")) item.modifiers |= kMenuOptionModifier;
      if (ResHasWord(t, "control")) item.modifiers |= kMenuControlModifier;
      item.enabled = !ResHasWord(t, "disabled");
      // An unknown mark name gives no mark rather than an error, unlike a bad command or submenu.
      item.mark = MarkByName(ResOption(t, "mark"));
      std::string cmd = ResOption(t, "command");
      if (!cmd.empty() && !(item.commandID = CommandFromText(cmd))) {
        error = "bad command=" + cmd;
        return false;
      }
      int sub = 0;
      std::string subText = ResOption(t, "sub");
      // The upper limit is the largest int16_t, the type of a menu id. Zero is refused because a
      // submenu of 0 is how an item says it has none.
      if (!subText.empty() && (!ResNumber(subText, sub) || sub <= 0 || sub > 32767)) {
        error = "bad sub=" + subText;
        return false;
      }
      item.submenu = int16_t(sub);
    }
    if (menu) menu->items.push_back(item);
  }
  return true;
}

// A line may hold several ids, and their order becomes the order of the titles. A null ids pointer
// checks the block without storing anything; on failure the ids read so far stay in the vector,
// which GetNewMBar then discards.
bool ParseMBar(const ResRawBlock& block, std::vector<int16_t>* ids, std::string& error) {
  for (const std::string& line : block.lines) {
    std::vector<ResToken> t;
    if (!TokenizeResLine(line, t, error)) return false;
    for (const auto& tok : t) {
      int id = 0;
      if (tok.quoted || !ResNumber(tok.text, id) || id <= 0 || id > 32767) {
        error = "not a menu number: " + tok.text;
        return false;
      }
      if (ids) ids->push_back(int16_t(id));
    }
  }
  return true;
}

// Runs its body once. GetMenu and GetNewMBar call it too, so loading does not depend on
// RegisterMenuResourceTypes having been called first.
void RegisterParsers() {
  static bool done = false;
  if (done) return;
  done = true;
  Res_RegisterBlockType("MENU", [](const ResRawBlock& b, std::string& e) { return ParseMenu(b, nullptr, e); });
  Res_RegisterBlockType("MBAR", [](const ResRawBlock& b, std::string& e) { return ParseMBar(b, nullptr, e); });
}

// Handlers run before this returns and may alter or dispose of the menu, so callers that go on
// using it check it again.
void SendMenuEvent(MenuRef menu, uint32_t kind) {
  EventRef e = CreateEvent(kEventClassMenu, kind);
  SetParam(e, kEventParamDirectObject, typeMenuRef, menu);
  SendEventToApplication(e);
  ReleaseEvent(e);
}

// Distance in pixels from the menu's top edge to the item, starting after 2 pixels of padding.
// With a plain item, a separator and another plain item, item 3 starts at 2 + 20 + 8 = 30. Passing
// the count plus one gives the end of the last item, from which MenuBoundsAt takes the height.
int ItemTop(MenuRef menu, int16_t item) {
  int y = 2;
  for (int i = 1; i < item && i <= int(menu->items.size()); ++i)
    y += menu->items[i - 1].separator ? kSeparatorHeight : kItemHeight;
  return y;
}

// The 70 pixels beyond the widest text leave room for the mark on the left and the shortcut or
// submenu arrow on the right. A menu too low for the screen moves up, but not above the bottom of
// the bar: on a 600-pixel screen, one spanning 550 to 650 moves to 500 to 600.
Rect MenuBoundsAt(MenuRef menu, int top, int left) {
  int width = 120;
  for (const auto& it : menu->items) width = std::max(width, theme::LabelWidth(it.text) + 70);
  int height = ItemTop(menu, int16_t(menu->items.size() + 1)) + 2;
  Rect r = MakeRect(left, top, left + width, top + height);
  // Keep it on screen.
  if (r.bottom > ScreenHeight()) OffsetRect(r, 0, std::max<int>(GetMBarHeight() - r.top, ScreenHeight() - r.bottom));
  if (r.right > ScreenWidth()) OffsetRect(r, ScreenWidth() - r.right, 0);
  return r;
}

// Zero means either outside the menu or on its padding; Hover tells the two apart by testing the
// bounds again.
int16_t ItemAt(const OpenMenuView& view, Point p) {
  if (!PtInRect(p, view.bounds)) return 0;
  int y = p.v - view.bounds.top;
  for (int16_t i = 1; i <= int16_t(view.menu->items.size()); ++i) {
    int top = ItemTop(view.menu, i);
    int h = view.menu->items[i - 1].separator ? kSeparatorHeight : kItemHeight;
    if (y >= top && y < top + h) return i;
  }
  return 0;
}

MenuRef TitleAt(Point p) {
  if (p.v < 0 || p.v >= GetMBarHeight()) return nullptr;
  for (MenuRef m : M().bar)
    if (PtInRect(p, GetMenuTitleRect(m->id))) return m;
  return nullptr;
}

// Handlers get the chance to set item states before the menu joins the open list, and so before it
// is drawn or hit.
void Open(MenuRef menu, const Rect& bounds) {
  SendMenuEvent(menu, kEventMenuOpening);
  SendMenuEvent(menu, kEventMenuEnableItems);
  M().open.push_back(OpenMenuView{menu, bounds, 0});
  NoteScreenChanged();
}

// Closes the deepest menu first until level menus remain; 0 closes all of them. Each entry is
// popped before its event goes out, so a handler that asks for the open menus no longer sees it.
// The validity check covers a menu disposed of while it was open.
void CloseFrom(size_t level) {
  auto& open = M().open;
  while (open.size() > level) {
    MenuRef m = open.back().menu;
    open.pop_back();
    if (IsValidMenu(m)) SendMenuEvent(m, kEventMenuClosed);
  }
  NoteScreenChanged();
}

// A disabled menu blocks its items even if they are enabled themselves, and an item that leads to
// a submenu cannot be a choice.
bool Chooseable(MenuRef menu, int16_t item) {
  MenuItem* it = ItemOf(menu, item);
  return it && menu->enabled && it->enabled && !it->separator && it->submenu == 0;
}

// Moves the highlight to the point, opening and closing submenus; answers
// the level of the menu under the point (-1: none).
int Hover(Point p) {
  auto& open = M().open;
  // Deepest first, because a submenu overlaps its parent by 2 pixels and must win there.
  for (int level = int(open.size()) - 1; level >= 0; --level) {
    int16_t item = ItemAt(open[level], p);
    if (!item && !PtInRect(p, open[level].bounds)) continue;
    open[level].hilited = item;
    // Anything deeper belongs to the item that was under the pointer before; it has to go before
    // the new item's submenu is pushed at level + 1.
    CloseFrom(level + 1);
    MenuItem* it = ItemOf(open[level].menu, item);
    if (it && it->submenu && it->enabled) {
      MenuRef sub = GetMenuHandle(it->submenu);
      if (sub)
        Open(sub,
             MenuBoundsAt(sub, open[level].bounds.top + ItemTop(open[level].menu, item), open[level].bounds.right - 2));
    }
    NoteScreenChanged();
    return level;
  }
  // Off all menus, the deepest one loses its highlight while its parents keep theirs, so the path
  // to an open submenu stays lit.
  if (!open.empty()) open.back().hilited = 0;
  return -1;
}

// Runs the tracking of open menus from the event queue; answers the choice.
int32_t Track(bool fromBar, Point start) {
  bool stayOpen = false;  // click-and-release on a title keeps it open
  // One release on a title, or within 3 pixels of where a pop-up started, is forgiven so that a
  // click can open a menu and leave it open. A second such release closes it.
  bool firstUp = true;
  for (;;) {
    EventRef e = ReceiveNextEvent(30.0);
    // A wait that brings no event ends the tracking with no choice.
    if (!e) break;
    if (e->eventClass == kEventClassKeyboard && e->kind == kEventRawKeyDown) {
      uint32_t code = 0;
      GetParam(e, kEventParamKeyCode, typeUInt32, code);
      ReleaseEvent(e);
      if (code == 53) break;  // Escape closes the menus
      // Other key presses are swallowed here, so they do not reach the focused control while a
      // menu is open.
      continue;
    }
    if (e->eventClass != kEventClassMouse) {
      // Events other than mouse events and key presses still go to their handlers, so windows can
      // go on updating during the nested loop.
      DispatchEvent(e);
      ReleaseEvent(e);
      continue;
    }
    // The starting point stands in when the event carries no location.
    Point p = start;
    GetParam(e, kEventParamMouseLocation, typeQDPoint, p);
    uint32_t kind = e->kind;
    ReleaseEvent(e);
    if (fromBar) {
      MenuRef title = TitleAt(p);
      // Sliding along the bar swaps the open menu for that of the title under the pointer.
      // Comparing with the root menu avoids reopening it on each move over its own title.
      if (title && (M().open.empty() || M().open.front().menu != title)) {
        CloseFrom(0);
        Rect tr = GetMenuTitleRect(title->id);
        M().hilitedTitle = title->id;
        Open(title, MenuBoundsAt(title, GetMBarHeight(), tr.left));
      }
    }
    int level = Hover(p);
    if (kind == kEventMouseDown) {
      stayOpen = false;
      // A press outside both menus and titles dismisses them; any other press waits for its
      // release to decide.
      if (level < 0 && !(fromBar && TitleAt(p))) break;
      continue;
    }
    if (kind != kEventMouseUp) continue;
    if (level >= 0) {
      // Menu 129, item 3 answers 129 << 16 | 3, which is 0x00810003. A release on an item with a
      // submenu keeps tracking so the user can go on into it, whereas one on a separator or a
      // disabled plain item ends with 0.
      OpenMenuView v = M().open[level];
      if (v.hilited && Chooseable(v.menu, v.hilited)) return (int32_t(v.menu->id) << 16) | uint16_t(v.hilited);
      if (v.hilited && ItemOf(v.menu, v.hilited)->submenu) continue;
      // A pop-up opens under the pointer: the release of the press that
      // opened it, on no item, leaves it open.
      if (v.hilited || fromBar) break;
    }
    if (firstUp && ((fromBar && TitleAt(p)) || (!fromBar && PointsClose(p, start)))) {
      firstUp = false;
      stayOpen = true;
      continue;
    }
    (void)stayOpen;
    break;
  }
  return 0;
}

}  // namespace

void RegisterMenuResourceTypes() { RegisterParsers(); }

MenuRef NewMenu(int16_t id, const std::string& title) {
  auto* m = new Menu;
  m->id = id;
  m->title = title;
  M().all.push_back(m);
  return m;
}

// Parses into a local menu first, so a malformed block registers nothing. Each successful call
// makes a new menu; SetMenuBar looks through the existing ones before calling it.
MenuRef GetMenu(int16_t resourceId) {
  RegisterParsers();
  ResRawBlock block;
  if (!Res_GetBlock("MENU", resourceId, block)) return nullptr;
  Menu parsed;
  std::string error;
  if (!ParseMenu(block, &parsed, error)) return nullptr;
  MenuRef m = NewMenu(parsed.id, parsed.title);
  m->items = parsed.items;
  return m;
}

// The menu leaves the three lists before it is deleted, so IsValidMenu answers false for the old
// pointer afterwards.
void DisposeMenu(MenuRef menu) {
  if (!IsValidMenu(menu)) return;
  auto& s = M();
  s.bar.erase(std::remove(s.bar.begin(), s.bar.end(), menu), s.bar.end());
  s.hierarchical.erase(std::remove(s.hierarchical.begin(), s.hierarchical.end(), menu), s.hierarchical.end());
  s.all.erase(std::remove(s.all.begin(), s.all.end(), menu), s.all.end());
  delete menu;
  NoteScreenChanged();
}

// Compares pointers without following them, so it can be asked about a menu that has already been
// deleted.
bool IsValidMenu(MenuRef menu) { return menu && std::find(M().all.begin(), M().all.end(), menu) != M().all.end(); }
int16_t GetMenuID(MenuRef menu) { return IsValidMenu(menu) ? menu->id : 0; }
std::string GetMenuTitle(MenuRef menu) { return IsValidMenu(menu) ? menu->title : std::string(); }

// Does nothing when a menu with the same id is already installed, even a different one. A beforeID
// of -1 makes it a submenu or pop-up, 0 puts it at the right end of the bar, and an id not found
// in the bar also puts it there.
void InsertMenu(MenuRef menu, int16_t beforeID) {
  if (!IsValidMenu(menu) || GetMenuHandle(menu->id)) return;
  auto& s = M();
  if (beforeID == -1) {
    s.hierarchical.push_back(menu);
  } else {
    auto it = std::find_if(s.bar.begin(), s.bar.end(), [&](MenuRef m) { return m->id == beforeID; });
    s.bar.insert(beforeID == 0 ? s.bar.end() : it, menu);
  }
  NoteScreenChanged();
}

// Uninstalls without deleting: the menu stays valid and can be inserted again.
void DeleteMenu(int16_t id) {
  auto& s = M();
  auto match = [&](MenuRef m) { return m->id == id; };
  s.bar.erase(std::remove_if(s.bar.begin(), s.bar.end(), match), s.bar.end());
  s.hierarchical.erase(std::remove_if(s.hierarchical.begin(), s.hierarchical.end(), match), s.hierarchical.end());
  NoteScreenChanged();
}

// Finds installed menus only; one that was created but not inserted answers null.
MenuRef GetMenuHandle(int16_t id) {
  for (MenuRef m : M().bar)
    if (m->id == id) return m;
  for (MenuRef m : M().hierarchical)
    if (m->id == id) return m;
  return nullptr;
}

void ClearMenuBar() {
  M().bar.clear();
  M().hierarchical.clear();
  NoteScreenChanged();
}

// The caller owns the result and frees it with DisposeMenuBar.
MenuBarHandle GetNewMBar(int16_t resourceId) {
  RegisterParsers();
  ResRawBlock block;
  if (!Res_GetBlock("MBAR", resourceId, block)) return nullptr;
  std::vector<int16_t> ids;
  std::string error;
  if (!ParseMBar(block, &ids, error)) return nullptr;
  // The handle keeps the ids; the menus themselves are loaded when the bar
  // is set, with their submenus, unless already installed.
  return new std::vector<int16_t>(ids);
}

void SetMenuBar(MenuBarHandle bar) {
  if (!bar) return;
  ClearMenuBar();
  // Submenu ids still to be installed. They wait until the whole bar is in place, since a menu
  // installed earlier as a submenu would keep its title out of the bar.
  std::vector<int16_t> pending;
  for (int16_t id : *bar) {
    MenuRef m = nullptr;
    // Reuses a menu already in memory, keeping changes the program made to its items, and loads
    // the resource otherwise.
    for (MenuRef existing : M().all)
      if (existing->id == id) m = existing;
    if (!m) m = GetMenu(id);
    if (!m) continue;
    InsertMenu(m, 0);
    for (const auto& it : m->items)
      if (it.submenu) pending.push_back(it.submenu);
  }
  while (!pending.empty()) {
    int16_t id = pending.back();
    pending.pop_back();
    // Skips ids already installed, which also ends the loop when submenus refer to each other in a
    // circle.
    if (GetMenuHandle(id)) continue;
    MenuRef m = nullptr;
    for (MenuRef existing : M().all)
      if (existing->id == id) m = existing;
    if (!m) m = GetMenu(id);
    if (!m) continue;
    InsertMenu(m, -1);
    for (const auto& it : m->items)
      if (it.submenu) pending.push_back(it.submenu);
  }
}

// A snapshot of the bar's ids, without the submenus; SetMenuBar finds those again through the
// items. It holds no menus, so disposing of it leaves them untouched.
MenuBarHandle GetMenuBar() { return new std::vector<int16_t>(GetMenuBarIDs()); }
void DisposeMenuBar(MenuBarHandle bar) { delete bar; }
void DrawMenuBar() { NoteScreenChanged(); }
void InvalMenuBar() { NoteScreenChanged(); }
std::vector<int16_t> GetMenuBarIDs() {
  std::vector<int16_t> ids;
  for (MenuRef m : M().bar) ids.push_back(m->id);
  return ids;
}

int16_t CountMenuItems(MenuRef menu) { return IsValidMenu(menu) ? int16_t(menu->items.size()) : 0; }

// The new item goes after the given one: 0 puts it first, and a number past the end is clamped, so
// 9 in a menu of three items appends. Later items move up one number, which also changes the
// command ids that GetMenuItemCommandID derives from their position.
void InsertMenuItemText(MenuRef menu, const std::string& text, int16_t afterItem) {
  if (!IsValidMenu(menu)) return;
  MenuItem item;
  item.text = text;
  if (text.empty() || text == "-") {
    item.separator = true;
    item.enabled = false;
    item.text.clear();
  }
  int at = std::clamp<int>(afterItem, 0, int(menu->items.size()));
  menu->items.insert(menu->items.begin() + at, item);
}
void AppendMenuItemText(MenuRef menu, const std::string& text) { InsertMenuItemText(menu, text, CountMenuItems(menu)); }
void DeleteMenuItem(MenuRef menu, int16_t item) {
  if (ItemOf(menu, item)) menu->items.erase(menu->items.begin() + (item - 1));
}
void SetMenuItemText(MenuRef menu, int16_t item, const std::string& text) {
  if (MenuItem* it = ItemOf(menu, item)) it->text = text;
}
std::string GetMenuItemText(MenuRef menu, int16_t item) {
  MenuItem* it = ItemOf(menu, item);
  return it ? it->text : std::string();
}
// Item 0 stands for the whole menu. Its flag is separate from the items' own, so enabling the menu
// again brings back their earlier states.
void EnableMenuItem(MenuRef menu, int16_t item) {
  if (item == 0 && IsValidMenu(menu))
    menu->enabled = true;
  else if (MenuItem* it = ItemOf(menu, item))
    it->enabled = true;
  NoteScreenChanged();
}
void DisableMenuItem(MenuRef menu, int16_t item) {
  if (item == 0 && IsValidMenu(menu))
    menu->enabled = false;
  else if (MenuItem* it = ItemOf(menu, item))
    it->enabled = false;
  NoteScreenChanged();
}
bool IsMenuItemEnabled(MenuRef menu, int16_t item) {
  if (item == 0) return IsValidMenu(menu) && menu->enabled;
  MenuItem* it = ItemOf(menu, item);
  return it && it->enabled && menu->enabled;
}
void CheckMenuItem(MenuRef menu, int16_t item, bool checked) { SetItemMark(menu, item, checked ? kCheckMark : 0); }
void SetItemMark(MenuRef menu, int16_t item, char mark) {
  if (MenuItem* it = ItemOf(menu, item)) it->mark = mark;
}
char GetItemMark(MenuRef menu, int16_t item) {
  MenuItem* it = ItemOf(menu, item);
  return it ? it->mark : 0;
}
void SetItemCmd(MenuRef menu, int16_t item, char key) {
  if (MenuItem* it = ItemOf(menu, item)) it->key = char(std::toupper(static_cast<unsigned char>(key)));
}
char GetItemCmd(MenuRef menu, int16_t item) {
  MenuItem* it = ItemOf(menu, item);
  return it ? it->key : 0;
}
void SetMenuItemModifiers(MenuRef menu, int16_t item, uint8_t modifiers) {
  if (MenuItem* it = ItemOf(menu, item)) it->modifiers = modifiers;
}
void SetMenuItemCommandID(MenuRef menu, int16_t item, uint32_t command) {
  if (MenuItem* it = ItemOf(menu, item)) it->commandID = command;
}
uint32_t GetMenuItemCommandID(MenuRef menu, int16_t item) {
  MenuItem* it = ItemOf(menu, item);
  if (!it) return 0;
  // An item without a command of its own gets one from its place: menu 129, item 3 answers 12903.
  // This lets such items be found and sent as commands too.
  return it->commandID ? it->commandID : uint32_t(menu->id) * 100 + uint32_t(item);
}
void SetMenuItemHierarchicalID(MenuRef menu, int16_t item, int16_t submenu) {
  if (MenuItem* it = ItemOf(menu, item)) it->submenu = submenu;
}
int16_t GetMenuItemHierarchicalID(MenuRef menu, int16_t item) {
  MenuItem* it = ItemOf(menu, item);
  return it ? it->submenu : 0;
}

// Searches the bar first, then the submenus, and the first match wins. Either out pointer may be
// null, and both are left alone when nothing is found.
bool GetIndMenuItemWithCommandID(uint32_t command, MenuRef* menu, int16_t* item) {
  std::vector<MenuRef> all = M().bar;
  all.insert(all.end(), M().hierarchical.begin(), M().hierarchical.end());
  for (MenuRef m : all)
    for (int16_t i = 1; i <= CountMenuItems(m); ++i)
      if (!m->items[i - 1].separator && GetMenuItemCommandID(m, i) == command) {
        if (menu) *menu = m;
        if (item) *item = i;
        return true;
      }
  return false;
}

// Returns 0 at once if the point is on no title. The cleanup after Track serves each way out of
// it, whether a choice, Escape or a dismissal.
int32_t MenuSelect(Point start) {
  MenuRef title = TitleAt(start);
  if (!title) return 0;
  M().hilitedTitle = title->id;
  Rect tr = GetMenuTitleRect(title->id);
  Open(title, MenuBoundsAt(title, GetMBarHeight(), tr.left));
  int32_t result = Track(true, start);
  CloseFrom(0);
  M().hilitedTitle = 0;
  return result;
}

int32_t PopUpMenuSelect(MenuRef menu, int16_t top, int16_t left, int16_t popUpItem) {
  if (!IsValidMenu(menu)) return 0;
  // A menu that is not installed is listed as hierarchical during tracking, so it can be looked up
  // by id, and taken out again afterwards.
  bool temporary = !GetMenuHandle(menu->id);
  if (temporary) InsertMenu(menu, -1);
  // The current item lies under the pointer, as the toolbox shows pop-ups.
  int shift = popUpItem > 0 ? ItemTop(menu, popUpItem) : 0;
  // For item 3 below two plain items the shift is 42, so a pop-up asked for at 300 opens at 258.
  // It does not start above the bottom of the bar.
  Open(menu, MenuBoundsAt(menu, std::max<int>(GetMBarHeight(), top - shift), left));
  int32_t result = Track(false, Point{top, left});
  CloseFrom(0);
  if (temporary) DeleteMenu(menu->id);
  return result;
}

// Finds the item for a shortcut among installed menus; Command must be held. The remaining
// modifiers must match exactly for a letter, while for other characters Shift is ignored on both
// sides.
int32_t MenuKey(char key, uint32_t modifiers) {
  if (!(modifiers & cmdKey)) return 0;
  char want = char(std::toupper(static_cast<unsigned char>(key)));
  uint8_t mods = 0;
  if (modifiers & shiftKey) mods |= kMenuShiftModifier;
  if (modifiers & optionKey) mods |= kMenuOptionModifier;
  if (modifiers & controlKey) mods |= kMenuControlModifier;
  std::vector<MenuRef> all = M().bar;
  all.insert(all.end(), M().hierarchical.begin(), M().hierarchical.end());
  for (MenuRef m : all)
    for (int16_t i = 1; i <= CountMenuItems(m); ++i) {
      const MenuItem& it = m->items[i - 1];
      // Shifted punctuation arrives as its own character: take the shift
      // as part of the key then.
      bool shiftInKey = !std::isalpha(static_cast<unsigned char>(want));
      uint8_t need = shiftInKey ? uint8_t(it.modifiers & ~kMenuShiftModifier) : it.modifiers;
      uint8_t have = shiftInKey ? uint8_t(mods & ~kMenuShiftModifier) : mods;
      if (it.separator || it.key != want || need != have || (it.modifiers & kMenuNoCommandModifier)) continue;
      // Handlers may enable or disable the item now, or dispose of the menu, so both are checked
      // afterwards. The first matching item decides: if it cannot be chosen the answer is 0 and no
      // later match is tried.
      SendMenuEvent(m, kEventMenuEnableItems);
      if (!IsValidMenu(m) || !Chooseable(m, i)) return 0;
      return (int32_t(m->id) << 16) | uint16_t(i);
    }
  return 0;
}

OSStatus ChooseMenuItem(MenuRef menu, int16_t item) {
  if (!Chooseable(menu, item)) return paramErr;
  HICommand cmd;
  cmd.attributes = kHICommandFromMenu;
  cmd.commandID = GetMenuItemCommandID(menu, item);
  cmd.menu = menu;
  cmd.menuItem = uint16_t(item);
  return ProcessHICommand(cmd);
}

CommandEnabledProbe& EnabledProbe() {
  static CommandEnabledProbe probe;
  return probe;
}

void SetCommandEnabledProbe(CommandEnabledProbe probe) { EnabledProbe() = std::move(probe); }

bool ChooseMenuCommand(uint32_t command) {
  MenuRef m = nullptr;
  int16_t item = 0;
  if (!GetIndMenuItemWithCommandID(command, &m, &item)) {
    // With no installed item for the command, the probe decides whether it may be sent; without a
    // probe it is refused. The command then carries no menu or item.
    if (!EnabledProbe() || !EnabledProbe()(command)) return false;
    HICommand cmd;
    cmd.commandID = command;
    ProcessHICommand(cmd);
    return true;
  }
  // The item's state may be out of date until handlers have had this event, so the test has to
  // come after it.
  SendMenuEvent(m, kEventMenuEnableItems);
  if (!Chooseable(m, item)) return false;
  ChooseMenuItem(m, item);
  return true;
}

void HiliteMenu(int16_t id) {
  M().hilitedTitle = id;
  NoteScreenChanged();
}

std::vector<OpenMenuView> GetOpenMenus() { return M().open; }

// Titles sit side by side from x = 10, each as wide as its label plus 20. Labels 40 and 50 wide
// give 10 to 70 and 70 to 140. Drawing and hit testing both use this, so they agree; an id not in
// the bar gives an empty rectangle.
Rect GetMenuTitleRect(int16_t id) {
  int x = kBarLeft;
  for (MenuRef m : M().bar) {
    int w = theme::LabelWidth(m->title, theme::kLabelSize, true) + kTitleGap;
    if (m->id == id) return MakeRect(x, 0, x + w, GetMBarHeight());
    x += w;
  }
  return Rect{};
}

void ResetMenusForTesting() {
  // Closing comes before disposal so that the closing events carry menus that still exist.
  CloseFrom(0);
  // Loops over a copy because DisposeMenu erases from the original list.
  for (MenuRef m : std::vector<MenuRef>(M().all)) DisposeMenu(m);
  M().hilitedTitle = 0;
}

// The limit applies to each axis by itself: 3 across and 3 down still counts as close, 4 on either
// does not.
bool PointsClose(Point a, Point b) { return std::abs(a.h - b.h) <= 3 && std::abs(a.v - b.v) <= 3; }

// Draws the menu bar and any open menus onto the composed screen.
void DrawMenuBarInto(GrafPtr screen) {
  PortSaver saver(screen);
  PenNormal();
  // A bar of no height is not drawn, but open pop-ups still are.
  if (GetMBarHeight() > 0) {
    Rect bar = MakeRect(0, 0, ScreenWidth(), GetMBarHeight());
    theme::FillColor(bar, theme::kWhite);
    RGBForeColor(theme::kEdge);
    MoveTo(0, GetMBarHeight() - 1);
    LineTo(ScreenWidth() - 1, GetMBarHeight() - 1);
    for (MenuRef m : M().bar) {
      Rect tr = GetMenuTitleRect(m->id);
      if (m->id == M().hilitedTitle) theme::FillColor(tr, theme::kAccent);
      RGBForeColor(m->id == M().hilitedTitle ? theme::kWhite : (m->enabled ? theme::kInk : theme::kInactiveInk));
      theme::DrawLabel(m->title, tr.left + kTitleGap / 2, 16, theme::kLabelSize, true);
    }
  }
  // Runs from the root to the deepest submenu, so a submenu is painted over the edge of its
  // parent.
  for (const OpenMenuView& v : M().open) {
    theme::FillColor(v.bounds, theme::kWhite);
    theme::FrameColor(v.bounds, theme::kEdge);
    for (int16_t i = 1; i <= CountMenuItems(v.menu); ++i) {
      const MenuItem& it = v.menu->items[i - 1];
      int top = v.bounds.top + ItemTop(v.menu, i);
      if (it.separator) {
        RGBForeColor(theme::kFaceDark);
        MoveTo(v.bounds.left + 1, top + kSeparatorHeight / 2);
        LineTo(v.bounds.right - 2, top + kSeparatorHeight / 2);
        continue;
      }
      // Hover highlights whatever item is under the pointer, so a disabled one is filtered out
      // here and keeps its inactive look.
      bool lit = i == v.hilited && IsMenuItemEnabled(v.menu, i);
      if (lit)
        theme::FillColor(MakeRect(v.bounds.left + 1, top, v.bounds.right - 1, top + kItemHeight), theme::kAccent);
      RGBForeColor(lit ? theme::kWhite : (IsMenuItemEnabled(v.menu, i) ? theme::kInk : theme::kInactiveInk));
      if (it.mark)
        theme::DrawLabel(it.mark == kCheckMark ? "✓" : it.mark == kDashMark ? "-" : "•", v.bounds.left + 6, top + 15);
      theme::DrawLabel(it.text, v.bounds.left + 20, top + 15);
      std::string key;
      // The submenu arrow takes the place of a shortcut. Otherwise an item with key S and Shift
      // reads "Shift+Ctrl+S".
      if (it.submenu)
        key = "▸";
      else if (it.key) {
        // Command is the Ctrl key here, Option Alt and Control Super.
        if (it.modifiers & kMenuControlModifier) key += "Super+";
        if (it.modifiers & kMenuOptionModifier) key += "Alt+";
        if (it.modifiers & kMenuShiftModifier) key += "Shift+";
        key += std::string("Ctrl+") + it.key;
      }
      // Aligned right: the text ends 10 pixels inside the menu's right edge whatever its width.
      if (!key.empty()) theme::DrawLabel(key, v.bounds.right - 10 - theme::LabelWidth(key), top + 15);
    }
  }
}

}  // namespace tb
