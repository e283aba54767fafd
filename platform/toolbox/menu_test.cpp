// Menus from resources: key equivalents, enabling, marks, submenus and
// mouse tracking, with the chosen command reaching the application.
#include "platform/toolbox/menu.h"

#include <gtest/gtest.h>

#include "platform/resources.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/screen.h"
#include "platform/toolbox/script_events.h"
#include "platform/toolbox/window.h"

namespace tb {
namespace {

const char* kMenus = R"(
MENU 9128 "File"
  "New" key=N
  "Open…" key=O
  -
  "Export" sub=9140
  "Save as…" key=S shift
  "Quit" key=Q command=quit
end
MENU 9129 "Edit"
  "Undo" key=Z
  "Cut" key=X disabled
  "Settings" command=pref key=, mark=check
end
MENU 9140 "Export"
  "Wave" key=W option
  "MIDI"
end
MBAR 9172
  9128 9129
end
)";

struct Log {
  std::vector<uint32_t> commands;
  int enableEvents = 0;
  bool disableUndo = false;
};
Log g_log;

OSStatus AppHandler(EventHandlerCallRef, EventRef e, void*) {
  if (e->eventClass == kEventClassCommand) {
    HICommand cmd;
    GetParam(e, kEventParamDirectObject, typeHICommand, cmd);
    g_log.commands.push_back(cmd.commandID);
    return noErr;
  }
  if (e->eventClass == kEventClassMenu && e->kind == kEventMenuEnableItems) {
    ++g_log.enableEvents;
    MenuRef m = nullptr;
    GetParam(e, kEventParamDirectObject, typeMenuRef, m);
    if (GetMenuID(m) == 9129 && g_log.disableUndo) DisableMenuItem(m, 1);
    return noErr;
  }
  return eventNotHandledErr;
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Added again whenever another test has unloaded the resources.
    ResRawBlock present;
    if (!Res_GetBlock("MBAR", 9172, present)) {
      std::vector<std::string> errors;
      ASSERT_TRUE(Res_LoadText(kMenus, "menu_test", &errors)) << (errors.empty() ? "" : errors[0]);
    }
    ResetEventLoopForTesting();
    ResetMenusForTesting();
    g_log = Log{};
    MenuBarHandle bar = GetNewMBar(9172);
    ASSERT_NE(bar, nullptr);
    SetMenuBar(bar);
    DisposeMenuBar(bar);
    EventTypeSpec specs[] = {{kEventClassCommand, kEventCommandProcess}, {kEventClassMenu, kEventMenuEnableItems}};
    InstallApplicationEventHandler(AppHandler, 2, specs, nullptr, &handler);
  }
  void TearDown() override {
    RemoveEventHandler(handler);
    ResetMenusForTesting();
    ResetEventLoopForTesting();
  }
  EventHandlerRef handler = nullptr;
};

TEST_F(MenuTest, BarFromResourceWithSubmenusAndDefaultCommandIds) {
  EXPECT_EQ(GetMenuBarIDs(), (std::vector<int16_t>{9128, 9129}));
  ASSERT_NE(GetMenuHandle(9140), nullptr) << "the submenu is installed with its bar";
  MenuRef file = GetMenuHandle(9128);
  EXPECT_EQ(CountMenuItems(file), 6);
  EXPECT_EQ(GetMenuItemCommandID(file, 2), 912802u) << "menu id x 100 + item";
  EXPECT_EQ(GetMenuItemCommandID(file, 6), kHICommandQuit);
  EXPECT_EQ(GetItemMark(GetMenuHandle(9129), 3), kCheckMark);
  EXPECT_FALSE(IsMenuItemEnabled(GetMenuHandle(9129), 2));
  EXPECT_EQ(GetNewMBar(9999), nullptr);
}

TEST_F(MenuTest, KeyEquivalentsChooseEnabledItemsOnly) {
  struct Case {
    const char* what;
    char key;
    uint32_t mods;
    std::vector<uint32_t> expected;
  } cases[] = {
      {"Command-O opens", 'o', cmdKey, {912802}},
      {"Shift is part of the equivalent", 's', cmdKey | shiftKey, {912805}},
      {"without Shift, Command-S is nothing", 's', cmdKey, {}},
      {"a disabled item is not chosen", 'x', cmdKey, {}},
      {"a submenu's item with Option", 'w', cmdKey | optionKey, {914001}},
      {"punctuation keys", ',', cmdKey, {kHICommandPreferences}},
      {"no Command, no menu", 'n', 0, {}},
  };
  for (const Case& c : cases) {
    g_log.commands.clear();
    bool shift = false;
    PostKey(KeyCodeForChar(c.key, &shift), c.key, c.mods);
    RunCurrentEventLoop(0);
    EXPECT_EQ(g_log.commands, c.expected) << c.what;
  }
  // The application disables Undo when asked to enable items: Command-Z
  // then does nothing.
  g_log.disableUndo = true;
  g_log.commands.clear();
  PostKey(6, 'z', cmdKey);
  RunCurrentEventLoop(0);
  EXPECT_TRUE(g_log.commands.empty());
  EXPECT_GT(g_log.enableEvents, 0);
}

TEST_F(MenuTest, MouseTrackingChoosesAndEscapeOrOutsideCancels) {
  Rect title = GetMenuTitleRect(9128);
  Point press{10, int16_t(title.left + 5)};
  // Press on "File", drag to the second item, let go: Open.
  PostMouseDown(press);
  PostMouseUp(Point{int16_t(GetMBarHeight() + 2 + 20 + 5), int16_t(title.left + 30)});
  RunCurrentEventLoop(0);
  EXPECT_EQ(g_log.commands, (std::vector<uint32_t>{912802}));
  // Click and release on the title keeps the menu open; a click outside closes it.
  g_log.commands.clear();
  PostClick(press);
  PostClick(Point{600, 900});
  RunCurrentEventLoop(0);
  EXPECT_TRUE(g_log.commands.empty());
  EXPECT_TRUE(GetOpenMenus().empty());
  // Choosing by command id, as a script does.
  EXPECT_TRUE(ChooseMenuCommand(912801));
  EXPECT_FALSE(ChooseMenuCommand(912902)) << "disabled";
  EXPECT_FALSE(ChooseMenuCommand(123456)) << "no such item";
  EXPECT_EQ(g_log.commands, (std::vector<uint32_t>{912801}));
}

TEST_F(MenuTest, APopUpStaysOpenAfterTheReleaseThatOpenedItAndAClickChooses) {
  // The pop-up opens with its top left corner under the pointer: the
  // release of the opening press there (on no item) leaves it open, and a
  // click on the second row then chooses it.
  const Point at{200, 300};
  PostMouseUp(at);
  PostClick(Point{int16_t(at.v + 2 + 20 + 5), int16_t(at.h + 30)});
  EXPECT_EQ(PopUpMenuSelect(GetMenuHandle(9128), at.v, at.h, 0), (int32_t(9128) << 16) | 2);
  EXPECT_TRUE(GetOpenMenus().empty());
  // A release away from the opening point and off the menu closes it.
  PostMouseUp(Point{600, 900});
  EXPECT_EQ(PopUpMenuSelect(GetMenuHandle(9128), at.v, at.h, 0), 0);
}

}  // namespace
}  // namespace tb

namespace tb {
namespace {

TEST(ProgramMenus, TheFourBarsLoadFromTheResourcesWithTheShellsCommands) {
  RegisterMenuResourceTypes();
  Res_Load();
  for (const std::string& e : Res_LoadErrors())
    if (e.find("MENU") != std::string::npos || e.find("MBAR") != std::string::npos) ADD_FAILURE() << e;
  struct Case {
    int16_t bar;
    std::vector<uint32_t> commands;
  } cases[] = {
      {172, {20001, 25101, 25109, 14601, 25801}},
      {175, {25202, 25204, 25401, 24701, 25511, 25701}},
      {168, {23903, 23905, 21511, 24801, 21601}},
      {176, {25302, 25313, 13001, 13301, 13813, 13904, 14205, 14704}},
  };
  for (const Case& c : cases) {
    ResetMenusForTesting();
    MenuBarHandle bar = GetNewMBar(c.bar);
    ASSERT_NE(bar, nullptr) << c.bar;
    SetMenuBar(bar);
    EXPECT_EQ(GetMenuBarIDs().size(), bar->size()) << "every menu of bar " << c.bar << " exists";
    DisposeMenuBar(bar);
    for (uint32_t cmd : c.commands)
      EXPECT_TRUE(GetIndMenuItemWithCommandID(cmd, nullptr, nullptr)) << c.bar << ": " << cmd;
    EXPECT_TRUE(GetIndMenuItemWithCommandID(kHICommandQuit, nullptr, nullptr));
  }
  ResetMenusForTesting();
}

}  // namespace
}  // namespace tb
