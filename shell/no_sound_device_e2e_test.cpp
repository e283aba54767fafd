// End to end: on a machine without a sound output device every player of
// the program - the wave view's notes and the score - says the same thing
// when asked to play.
#include <gtest/gtest.h>

#include <string>

#include "platform/alerts.h"
#include "platform/audio_output.h"
#include "runtime/errors.h"
#include "runtime/text.h"
#include "score/doc/score_channels.h"
#include "shell/made_score_song.h"
#include "shell/shell.h"
#include "shell/test_support.h"

namespace {

class NoSoundDevice : public HeadlessShellTest {
 protected:
  void TearDown() override {
    audio_output::UseOutput(audio_output::Output::kDevice);
    HeadlessShellTest::TearDown();
  }
};

TEST_F(NoSoundDevice, EveryPlayerSaysThereIsNoSoundOutputDevice) {
  ASSERT_TRUE(ShellStartUp());
  BuildMadeScoreSong();
  RunMakeScoreCommand();
  ASSERT_EQ(NumPages, 1);
  audio_output::UseOutput(audio_output::Output::kNone);
  char16_t expected[256] = {};
  Msgs_Lookup(676, expected, 256);
  ASSERT_EQ(Uni_ToUTF8(expected), "Nothing can be played: there is no sound output device.");
  const struct {
    const char* name;
    uint32_t command;
  } players[] = {{"Play > Play Notes of the wave view", 13903}, {"Play > Play Score", 25701}};
  for (const auto& player : players) {
    SCOPED_TRACE(player.name);
    Alert_ClearHistory();
    DoCommand(player.command);
    const auto alerts = Alert_History();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(Uni_ToUTF8(alerts[0].params[0]), Uni_ToUTF8(expected));
  }
  tb::StartScript("quit\n", "quit");
  Alert_QueueAnswer(3);
  Alert_QueueAnswer(3);
  ShellRunLoop();
  ShellShutDown();
}

}  // namespace
