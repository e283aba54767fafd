// The idle-event registry: claims, wildcards, the full table, reference
// numbers and handlers that change the table while it is walked.
#include "runtime/events.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/alerts.h"

namespace {

// Makes a window handle out of a plain number. This works because the registry compares and passes
// on handles without following them.
tb::WindowRef Win(intptr_t n) { return reinterpret_cast<tb::WindowRef>(n); }

// The handlers' numbers in the order they ran, so a test can check the order as well as which ones
// ran.
std::vector<int> g_ran;
bool H1(event_pollblock*, void*) {
  g_ran.push_back(1);
  return true;
}
bool H2(event_pollblock*, void*) {
  g_ran.push_back(2);
  return true;
}
bool H3(event_pollblock*, void*) {
  g_ran.push_back(3);
  return true;
}
bool SelfRelease(event_pollblock*, void*) {
  g_ran.push_back(9);
  // The arguments must equal those of the claim exactly, since a release matches on event, window,
  // item and handler together.
  Event_Release(kEventNull, Win(500), -1, SelfRelease);
  return true;
}
uintptr_t g_lastReference = 0;
intptr_t g_blockWindow = 0;
bool Remember(event_pollblock* b, void* ref) {
  // The reference arrives as a number carried in a pointer, so it is converted back and not
  // dereferenced.
  g_lastReference = reinterpret_cast<uintptr_t>(ref);
  g_blockWindow = b->word[1];
  return true;
}

class EventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Event_Initialise();
    // Event_Initialise clears the table but leaves the reference counter running, so it is reset
    // here for tests that expect exact numbers.
    timerref = 1;
    g_ran.clear();
    Alert_ClearHistory();
  }
};

TEST_F(EventsTest, WildcardsAndItemsDecideWhichClaimsRun) {
  Event_Claim(kEventNull, event_ANY, event_ANYI, H1);
  // Item -1 is an ordinary value and not a wildcard, so this claim does not run when item 7 is
  // dispatched.
  Event_Claim(kEventNull, Win(500), -1, H2);
  Event_Claim(kEventNull, Win(500), 7, H3);
  struct Case {
    const char* what;
    intptr_t window;
    int32_t item;
    std::vector<int> ran;
  } cases[] = {
      {"the shell's dispatch over the window", 500, -1, {1, 2}},
      {"another window: only the wildcard claim", 600, -1, {1}},
      {"a concrete item matches its claim", 500, 7, {1, 3}},
  };
  for (const Case& c : cases) {
    g_ran.clear();
    EXPECT_TRUE(Dispatch_Null(Win(c.window), c.item)) << c.what;
    EXPECT_EQ(g_ran, c.ran) << c.what;
  }
  Event_Initialise();
  EXPECT_FALSE(Dispatch_Null(Win(500), -1)) << "nothing claimed";
}

TEST_F(EventsTest, ReclaimMovesToTheEndWithANewReference) {
  GMouseWin = Win(500);
  Event_Claim(kEventNull, Win(500), -1, Remember);
  Event_Claim(kEventNull, Win(500), -1, H1);
  // The first two claims took references 1 and 2. This one removes the first, which moves H1 to
  // index 0, and is appended with reference 3.
  Event_Claim(kEventNull, Win(500), -1, Remember);
  ASSERT_EQ(nEvents, 2);
  EXPECT_EQ(EventList[0].handler, &H1);
  EXPECT_EQ(EventList[1].handler, &Remember);
  EXPECT_EQ(EventList[1].reference, 3u);
  Dispatch_Null(Win(500), -1);
  EXPECT_EQ(g_lastReference, 3u);
  EXPECT_EQ(g_blockWindow, 500) << "word 1 is the window under the pointer";
  EXPECT_FALSE(Event_Release(kEventNull, Win(500), 5, H1)) << "no such claim";
  EXPECT_TRUE(Event_Release(kEventNull, Win(500), -1, H1));
  EXPECT_EQ(nEvents, 1);
  // References run 1 to 65536 and start again.
  timerref = 65536;
  Event_Claim(kEventNull, Win(1), 0, H1);
  Event_Claim(kEventNull, Win(2), 0, H1);
  EXPECT_EQ(EventList[nEvents - 2].reference, 65536u);
  EXPECT_EQ(EventList[nEvents - 1].reference, 1u);
}

TEST_F(EventsTest, AFullTableRefusesEvenAnExistingClaim) {
  // Each claim has a window of its own, so none replaces another and all 128 places fill up.
  for (int i = 0; i < kMaxEventClaims; ++i) ASSERT_TRUE(Event_Claim(kEventNull, Win(1000 + i), -1, H1));
  // Identical to the claim in place 0, but the check for a full table comes before the release, so
  // that claim stays where it is.
  EXPECT_FALSE(Event_Claim(kEventNull, Win(1000), -1, H1));
  EXPECT_EQ(nEvents, kMaxEventClaims);
  EXPECT_EQ(EventList[0].window, Win(1000)) << "the table is unchanged";
  auto history = Alert_History();
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(history.back().resourceId, 132) << "message 640 as a stop alert";
}

TEST_F(EventsTest, AHandlerReleasingItsOwnClaimDoesNotSkipTheNext) {
  Event_Claim(kEventNull, Win(500), -1, H1);
  Event_Claim(kEventNull, Win(500), -1, SelfRelease);
  Event_Claim(kEventNull, Win(500), -1, H2);
  Event_Claim(kEventNull, Win(500), -1, H3);
  // SelfRelease runs at index 1 and removes itself, which moves H2 to index 1. The walk steps back
  // to 0, and the loop's increment brings it to 1 again, so H2 still runs.
  Dispatch_Null(Win(500), -1);
  EXPECT_EQ(g_ran, (std::vector<int>{1, 9, 2, 3}));
  EXPECT_EQ(nEvents, 3);
  EXPECT_EQ(EventList[1].handler, &H2) << "the later claims moved down by one";
}

TEST_F(EventsTest, DragHandlersAreKept) {
  // A lambda without captures converts to the plain function pointer that DragFn is. The null end
  // function is stored as given.
  Drag_SetHandlers([] {}, nullptr);
  EXPECT_NE(DragUpdateFunc, nullptr);
  EXPECT_EQ(DragEndFunc, nullptr);
}

}  // namespace
