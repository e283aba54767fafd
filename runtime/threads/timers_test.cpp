// Tests of the id-keyed event-loop timers and the clipboard writer.
#include "runtime/threads/timers.h"
#include "runtime/threads/clipboard.h"

#include "platform/alerts.h"
#include "platform/toolbox/pasteboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// File-wide because the timer procedure gets a null userData and has no other way to reach a
// test's counter. SetUp puts it back to 0.
int g_fired = 0;
void countFiring(tb::EventLoopTimerRef, void* userData) {
  EXPECT_EQ(userData, nullptr);
  ++g_fired;
}

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tb::ResetEventLoopForTesting();
    Alert_ClearHistory();
    g_fired = 0;
  }
  // A test may end with a timer still installed, as the one that sets an id twice does; the reset
  // keeps it from firing into later tests.
  void TearDown() override { tb::ResetEventLoopForTesting(); }
};

TEST_F(TimerTest, ARepeatingTimerFiresUntilKilled) {
  ASSERT_NE(SetTimer(appWin, kTimerPollMIDIRecord, 10, countFiring), 0);
  // Runs the loop in turns of 10 ms and stops at three firings, or after 100 turns if the timer
  // never fires.
  for (int i = 0; i < 100 && g_fired < 3; ++i) tb::RunCurrentEventLoop(0.01);
  EXPECT_GE(g_fired, 3) << "repeats every 10 ms";
  EXPECT_EQ(KillTimer(appWin, kTimerPollMIDIRecord), 1);
  const int fired = g_fired;
  tb::RunCurrentEventLoop(0.05);
  EXPECT_EQ(g_fired, fired) << "no firing after KillTimer";
  EXPECT_TRUE(Alert_History().empty());
}

TEST_F(TimerTest, MisuseIsReportedAndInstallsNothing) {
  struct Case {
    const char* name;
    std::function<int()> call;
    const char16_t* message;
  };
  // An invented address: SetTimer compares it with appWin and rejects it without looking behind
  // it.
  tb::WindowRef otherWindow = reinterpret_cast<tb::WindowRef>(0x40);
  const Case cases[] = {
      {"id 0", [] { return SetTimer(appWin, 0, 100, countFiring); },
       u"MacTimer::SetTimer -- Calling SetTimer with null ID is not supported"},
      {"another window", [otherWindow] { return SetTimer(otherWindow, 5, 100, countFiring); },
       u"MacTimer::SetTimer -- Window parameter not supported"},
      {"unknown id", [] { return KillTimer(appWin, 99); }, u"MacTimer::KillTimer -- Timer not found"},
  };
  for (const Case& c : cases) {
    Alert_ClearHistory();
    EXPECT_EQ(c.call(), 0) << c.name;
    const auto alerts = Alert_History();
    // Asserted rather than expected, because the next check indexes the first alert.
    ASSERT_EQ(alerts.size(), 1u) << c.name;
    EXPECT_EQ(alerts[0].params[0], c.message) << c.name;
  }
  // 150 ms is longer than the 100 ms interval of the cases, so a timer installed in spite of the
  // error would have fired by now.
  tb::RunCurrentEventLoop(0.15);
  EXPECT_EQ(g_fired, 0);
}

TEST_F(TimerTest, SettingAnIdAgainReplacesTheEntryOnly) {
  ASSERT_NE(SetTimer(appWin, 4661, 10, countFiring), 0);
  ASSERT_NE(SetTimer(appWin, 4661, 10, countFiring), 0);
  // The table holds the second timer's reference by now, so this removes the second timer and the
  // first one stays installed.
  EXPECT_EQ(KillTimer(appWin, 4661), 1);
  EXPECT_EQ(KillTimer(appWin, 4661), 0) << "the first timer can no longer be removed by id";
  // Cleared after both kills, so what is counted from here on can come from the first timer alone.
  g_fired = 0;
  for (int i = 0; i < 100 && g_fired == 0; ++i) tb::RunCurrentEventLoop(0.01);
  EXPECT_GT(g_fired, 0) << "and keeps firing";
}

TEST(Clipboard, TextAndWaveGoOnThePasteboardUnderTheirFlavours) {
  struct Case {
    const char* name;
    unsigned format;
    const char* textFlavour;  // where the bytes must be, or null for nowhere
  };
  const Case cases[] = {
      {"text", CF_TEXT, tb::kPasteboardFlavorText},
      {"wave", CF_WAVE, tb::kPasteboardFlavorWave},
      {"any other format clears and puts nothing", 7, nullptr},
  };
  for (const Case& c : cases) {
    // Old text goes on first, so the case with an unknown format shows that the pasteboard was
    // really emptied.
    tb::PasteboardPutText("left over");
    {
      // The inner scope destroys the object before the pasteboard is read, so the bytes found
      // there cannot depend on its buffer.
      CMacClipBoardObj object(5);
      EXPECT_EQ(object.GetDataSize(), 5);
      char* buffer = object.MacClipboardLock();
      ASSERT_NE(buffer, nullptr);
      EXPECT_EQ(object.MacClipboardLock(), buffer) << "allocated once";
      std::memcpy(buffer, "notes", 5);
      EXPECT_EQ(OpenClipboard(nullptr), 1);
      EXPECT_EQ(EmptyClipboard(), 1);
      // The object's own address is passed as the handle, cast to the handle type that
      // SetClipboardData takes and gives back.
      char** data = reinterpret_cast<char**>(&object);
      EXPECT_EQ(SetClipboardData(c.format, data), data);
      EXPECT_EQ(CloseClipboard(), 1);
    }
    // Both flavours are looked up in each case, so data filed under the wrong one is noticed as
    // well.
    for (const char* flavour : {tb::kPasteboardFlavorText, tb::kPasteboardFlavorWave}) {
      std::vector<uint8_t> bytes;
      const bool present = tb::PasteboardCopyFlavor(flavour, bytes);
      const bool expected = c.textFlavour != nullptr && std::string(c.textFlavour) == flavour;
      EXPECT_EQ(present, expected) << c.name << " / " << flavour;
      if (expected) {
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "notes") << c.name;
      }
    }
  }
  EXPECT_EQ(GlobalAlloc(0, 10), nullptr);
  EXPECT_EQ(GlobalLock(nullptr), nullptr);
  EXPECT_EQ(GlobalUnlock(nullptr), 1);
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

}  // namespace
