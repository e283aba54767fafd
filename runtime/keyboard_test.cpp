// Tests of the keyboard queries over the shared key bitmap.
#include "runtime/keyboard.h"

#include "platform/key_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Checks the key queries against the shared key bitmap that the tests write through keystate.
// Since that state outlives a single test, the fixture releases all keys and marks the program as
// frontmost both before and after each one. The cases cover single keys, the cancel combinations
// and a second thread.
class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keystate::ReleaseAllKeys();
    keystate::SetFrontProcess(true);
  }
  void TearDown() override { SetUp(); }
};

TEST_F(KeyboardTest, EveryCodeHasItsOwnBit) {
  for (int code = 0; code < keystate::kKeyCodes; ++code) {
    keystate::SetKeyDown(code, true);
    // The probes lie at both ends of 32-bit and 64-bit words, where a wrong shift or index would
    // show as a second key.
    for (int other : {0, 31, 32, 63, 64, 127}) EXPECT_EQ(Kbd_KeyDown(other), other == code) << code << " " << other;
    keystate::SetKeyDown(code, false);
    EXPECT_FALSE(Kbd_KeyDown(code));
  }
  keystate::SetKeyDown(-1, true);
  keystate::SetKeyDown(128, true);
  EXPECT_FALSE(Kbd_KeyDown(-1));
  EXPECT_FALSE(Kbd_KeyDown(128));
}

TEST_F(KeyboardTest, EscapeOrCommandFullStopCancelsOnlyInFront) {
  struct Case {
    const char* name;
    std::initializer_list<int> held;
    bool front;
    bool cancels;
  };
  const Case cases[] = {
      {"nothing held", {}, true, false},
      {"Escape", {53}, true, true},
      {"Command and full stop", {55, 47}, true, true},
      {"Command alone", {55}, true, false},
      {"full stop alone", {47}, true, false},
      {"Escape while another program is in front", {53}, false, false},
  };
  for (const Case& c : cases) {
    keystate::ReleaseAllKeys();
    for (int code : c.held) keystate::SetKeyDown(code, true);
    keystate::SetFrontProcess(c.front);
    EXPECT_EQ(Kbd_EscapePressed(), c.cancels) << c.name;
  }
}

TEST_F(KeyboardTest, AWorkerSeesKeysSetOnTheMainThread) {
  std::atomic<bool> seen{false};
  std::thread worker([&] {
    // 5000 tries a millisecond apart end the wait after some seconds if the key is never seen.
    for (int i = 0; i < 5000 && !seen; ++i) {
      if (Kbd_EscapePressed())
        seen = true;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  keystate::SetKeyDown(keystate::kKeyEscape, true);
  worker.join();
  EXPECT_TRUE(seen);
}

}  // namespace
