// The presenter: headless by default in tests, the command line's files as
// an open-documents event, and a real SDL window on SDL's dummy display.
#include "platform/toolbox/presenter.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/window.h"

namespace tb {
namespace {

// Starts the toolbox in two ways: headless, where command-line arguments travel through the event
// loop into a handler that leaves the file list in g_opened, and with a window on SDL's dummy
// driver. Both tests reset the event loop first, and the second switches headless mode back on at
// its end so the change does not reach other tests.
std::vector<std::string> g_opened;
OSStatus Opened(EventHandlerCallRef, EventRef e, void*) {
  g_opened = GetEventFileList(e);
  return noErr;
}

TEST(Presenter, HeadlessStartTurnsArgumentsIntoAnOpenDocumentsEvent) {
  ResetEventLoopForTesting();
  ASSERT_TRUE(IsHeadless()) << "tests run with TW_HEADLESS=1";
  EventTypeSpec spec{kEventClassAppleEvent, kEventAppleEvent};
  EventHandlerRef h = nullptr;
  InstallApplicationEventHandler(Opened, 1, &spec, nullptr, &h);
  const char* args[] = {"tunewright", "/music/song.wav", "-psn_0_1", "take.ttw"};
  std::string error;
  ASSERT_TRUE(ToolboxStart(4, const_cast<char**>(args), &error)) << error;
  EXPECT_FALSE(PresenterRunning());
  RunCurrentEventLoop(0);
  // Four arguments leave two files: the program name and the one starting with a dash drop out.
  ASSERT_EQ(g_opened.size(), 2u) << "options are not files";
  EXPECT_EQ(g_opened[0], "/music/song.wav");
  EXPECT_TRUE(g_opened[1].size() > 8 && g_opened[1].front() == '/') << "made absolute";
  ToolboxStop();
  RemoveEventHandler(h);
}

TEST(Presenter, ShowsTheScreenOnADummyDisplay) {
  ResetEventLoopForTesting();
  // Must come before StartPresenter, since SDL reads this variable when its video part starts.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  SetHeadless(false);
  bool started = StartPresenter();
  if (!started) {
    SetHeadless(true);
    GTEST_SKIP() << "SDL has no dummy display here";
  }
  WindowRef w = nullptr;
  CreateNewWindow(kDocumentWindowClass, 0, MakeRect(100, 100, 300, 200), &w);
  ShowWindow(w);
  EXPECT_TRUE(RunCurrentEventLoop(0.05));
  EXPECT_TRUE(PresenterRunning());
  StopPresenter();
  EXPECT_FALSE(PresenterRunning());
  DisposeWindow(w);
  SetHeadless(true);
}

}  // namespace
}  // namespace tb
