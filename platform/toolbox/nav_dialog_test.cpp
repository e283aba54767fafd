// The save dialog driven by posted clicks: a change of format in the pop-up
// reaches the caller, which proposes another name, and the room asked for
// the caller's items moves the buttons down.
#include "platform/toolbox/nav_dialog.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>

#include "platform/toolbox/control.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/script.h"
#include "platform/toolbox/script_events.h"
#include "platform/toolbox/window.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

class SaveDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEventLoopForTesting();
    DisposeAllWindowsForTesting();
    ResetMenusForTesting();
    NavClearAnswers();
    dir = fs::temp_directory_path() / ("tw_nav_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    StopScript();
    DisposeAllWindowsForTesting();
    ResetEventLoopForTesting();
    fs::remove_all(dir);
  }
  fs::path dir;
};

TEST_F(SaveDialog, AFormatChangeProposesTheCallersNameAndTheButtonsMakeRoom) {
  NavDialogOptions o;
  o.folder = dir.string();
  o.defaultName = "Tune.opt";
  o.formats = {"Score", "MIDI", "MusicXML"};
  o.extraHeight = 60;
  std::vector<int> changes;
  o.formatChanged = [&](DialogRef d, int16_t, int format) {
    changes.push_back(format);
    NavSetSaveName(d, format == 2 ? "Tune.xml" : "Tune.mid");
  };
  int16_t okTop = 0;
  // Pop the format menu open, release on its third item, then Save.
  StartScript("wait 0.05\n", "idle");
  InstallEventLoopTimer(0.01, 0, [&](EventLoopTimerRef) {
    DialogRef d = FrontDialog();
    if (!d) return;
    ControlRef popup = nullptr, ok = nullptr;
    GetDialogItemAsControl(d, kNavItemFormat, &popup);
    GetDialogItemAsControl(d, kNavItemOK, &ok);
    if (!popup || !ok) return;
    okTop = ok->bounds.top;
    WindowRef w = GetDialogWindow(d);
    const Point at = LocalToGlobal(w, Point{int16_t(popup->bounds.top + 4), int16_t(popup->bounds.left + 10)});
    PostMouseDown(at);
    PostMouseUp(Point{int16_t(at.v + 2 * 20 + 6), at.h});
    PostClick(LocalToGlobal(w, Point{int16_t(ok->bounds.top + 5), int16_t(ok->bounds.left + 5)}));
  });
  NavReply reply;
  const bool chosen = NavRunSaveDialog(o, &reply);
  if (!GetNewDialog(kNavSaveDialogId)) GTEST_SKIP() << "the save dialog's resource is not there";
  ASSERT_TRUE(chosen);
  EXPECT_EQ(okTop, 340 + 60) << "the buttons moved down by the room asked for";
  EXPECT_EQ(changes, std::vector<int>{2});
  EXPECT_EQ(reply.format, 2);
  EXPECT_EQ(reply.path, (dir / "Tune.xml").string()) << "the name the caller proposed";

  // A scripted answer needs no dialog: its format comes back as given.
  NavQueueAnswer(NavAnswer{false, (dir / "b.mid").string(), 1, {}});
  ASSERT_TRUE(NavRunSaveDialog(o, &reply));
  EXPECT_EQ(reply.format, 1);
}

}  // namespace
}  // namespace tb
