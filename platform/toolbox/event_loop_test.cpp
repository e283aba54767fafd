// The event loop's timers, queue, hand-offs and handler chains.
#include "platform/toolbox/event_loop.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/toolbox/events.h"

namespace tb {
namespace {

// Drives the real loop on the test's own thread and checks what timers, hand-offs, queued
// commands, typed parameters and modal loops leave behind. The loop's state is shared by the whole
// process, so it is reset before and after each test; otherwise a leftover timer or quit flag
// would change the next one. Callbacks count into local variables, which are checked once the loop
// has returned.
class EventLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetEventLoopForTesting(); }
  void TearDown() override { ResetEventLoopForTesting(); }
};

TEST_F(EventLoopTest, RepeatingTimerFiresOnMainThreadUntilRemoved) {
  int fired = 0;
  bool allOnMain = true;
  EventLoopTimerRef id = InstallEventLoopTimer(0, 0.01, [&](EventLoopTimerRef t) {
    allOnMain &= OnMainThread();
    // Removes the timer from inside its own function. The 0.2 s run leaves time for many more
    // firings at 10 ms, so a count of exactly 3 shows the removal worked.
    if (++fired == 3) RemoveEventLoopTimer(t);
  });
  ASSERT_NE(id, 0u);
  RunCurrentEventLoop(0.2);
  EXPECT_EQ(fired, 3);
  EXPECT_TRUE(allOnMain);
  EXPECT_FALSE(EventLoopTimerExists(id));
}

TEST_F(EventLoopTest, OneShotTimerAndTimerRemovedByAnother) {
  int a = 0, b = 0;
  EventLoopTimerRef second = 0;
  // This timer has the lower id, so it fires first when both are due. It captures second by
  // reference because that id is assigned only afterwards.
  InstallEventLoopTimer(0, 0, [&](EventLoopTimerRef) {
    ++a;
    RemoveEventLoopTimer(second);  // due in the same turn: must not fire
  });
  second = InstallEventLoopTimer(0, 0.01, [&](EventLoopTimerRef) { ++b; });
  RunCurrentEventLoop(0.05);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
}

TEST_F(EventLoopTest, WorkerInstallsTimerAndHandsWorkToMainThread) {
  bool ranOnMain = false;
  EventLoopTimerRef fromWorker = 0;
  std::thread worker([&] {
    EXPECT_FALSE(OnMainThread());
    RunOnMainThread([&] { ranOnMain = OnMainThread(); });
    fromWorker = InstallEventLoopTimer(0, 0, [](EventLoopTimerRef) {});
  });
  // Joining first makes the worker's writes visible here and ensures its hand-off is already
  // queued.
  worker.join();
  EXPECT_FALSE(ranOnMain);  // not run on the worker
  // Zero seconds runs a single turn, which is enough to pick up the hand-off.
  RunCurrentEventLoop(0);
  EXPECT_TRUE(ranOnMain);
  EXPECT_NE(fromWorker, 0u);
}

// Answering eventNotHandledErr lets the event go on down the chain; noErr stops it there.
OSStatus CountingHandler(EventHandlerCallRef, EventRef e, void* data) {
  auto* log = static_cast<std::vector<int>*>(data);
  uint32_t v = 0;
  GetParam(e, kEventParamDirectObject, typeUInt32, v);
  log->push_back(static_cast<int>(v));
  return v == 7 ? noErr : eventNotHandledErr;
}

TEST_F(EventLoopTest, QueuedCommandsReachApplicationHandlerAndQuitEndsLoop) {
  std::vector<int> log;
  EventTypeSpec spec{kEventClassCommand, kEventCommandProcess};
  EventHandlerRef h = nullptr;
  ASSERT_EQ(InstallApplicationEventHandler(CountingHandler, 1, &spec, &log, &h), noErr);
  for (uint32_t id : {7u, kHICommandQuit}) {
    EventRef e = CreateEvent(kEventClassCommand, kEventCommandProcess);
    SetParam(e, kEventParamDirectObject, typeUInt32, id);
    HICommand cmd;
    cmd.commandID = id;
    SetParam(e, kEventParamDirectObject, typeHICommand, cmd);
    PostEventToQueue(e);
    // Drops just the creator's reference; the queue's own keeps the event alive until it is
    // dispatched.
    ReleaseEvent(e);
  }
  RunApplicationEventLoop();  // ends through the standard handling of "quit"
  EXPECT_TRUE(ApplicationLoopQuitting());
  // Two entries show that both commands reached the handler before the loop ended.
  EXPECT_EQ(log.size(), 2u);
  RemoveEventHandler(h);
}

TEST_F(EventLoopTest, ParametersAreTyped) {
  EventRef e = CreateEvent(kEventClassMouse, kEventMouseDown);
  Point p{10, 20};
  SetParam(e, kEventParamMouseLocation, typeQDPoint, p);
  Point out;
  EXPECT_TRUE(GetParam(e, kEventParamMouseLocation, typeQDPoint, out));
  EXPECT_EQ(out, p);
  Rect r;
  EXPECT_FALSE(GetParam(e, kEventParamMouseLocation, typeQDRectangle, r));  // wrong type
  uint32_t u;
  EXPECT_FALSE(GetParam(e, kEventParamKeyModifiers, typeUInt32, u));  // absent
  // A character of more than one byte checks that text length is counted in bytes and survives the
  // round trip.
  SetEventText(e, kEventParamTextInputSendText, "é");
  EXPECT_EQ(GetEventText(e, kEventParamTextInputSendText), "é");
  ReleaseEvent(e);
}

TEST_F(EventLoopTest, ModalLoopWithNothingLeftToHappenGivesUp) {
  int dummy = 0;
  // The address merely serves as a unique window value; the modal loop stores and compares it
  // without looking inside.
  auto* w = reinterpret_cast<WindowRef>(&dummy);
  // As a pending one-shot it keeps EventLoopCanProgress true, so the loop waits the 20 ms instead
  // of giving up.
  EventLoopTimerRef t = InstallEventLoopTimer(0.02, 0, [&](EventLoopTimerRef) { QuitAppModalLoopForWindow(w); });
  EXPECT_EQ(RunAppModalLoopForWindow(w), noErr);  // ended by the timer
  EXPECT_FALSE(EventLoopTimerExists(t));
  // The first loop consumed its quit request and the timer is gone, so this one ends by giving up
  // after an idle turn.
  EXPECT_EQ(RunAppModalLoopForWindow(w), noErr);  // nothing pending: returns
  EXPECT_EQ(ModalLoopWindow(), nullptr);
}

}  // namespace
}  // namespace tb
