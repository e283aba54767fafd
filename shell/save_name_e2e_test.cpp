// End to end: the name the score's Save As dialog proposes. Before the
// score was ever saved it is the name of the song it was made from (or
// "Untitled"), never a bare extension; once saved, the name it was saved
// under.
#include <gtest/gtest.h>

#include <string>

#include "platform/alerts.h"
#include "platform/toolbox/dialog.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/nav_dialog.h"
#include "platform/toolbox/script.h"
#include "platform/toolbox/script_events.h"
#include "runtime/text.h"
#include "score/doc/save_commands.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "shell/made_score_song.h"
#include "shell/shell.h"
#include "shell/test_support.h"
#include "song/save_state.h"

namespace {

class SaveName : public HeadlessShellTest {
 protected:
  // Opens the score's Save As dialog, reads the name it proposes and
  // cancels it.
  std::string ProposedName() {
    std::string proposed;
    tb::StartScript("wait 0.05\n", "idle");
    tb::InstallEventLoopTimer(0.01, 0, [&](tb::EventLoopTimerRef) {
      tb::DialogRef d = tb::FrontDialog();
      if (!d) return;
      proposed = tb::GetDialogItemText(d, tb::kNavItemName);
      tb::ControlRef cancel = nullptr;
      tb::GetDialogItemAsControl(d, tb::kNavItemCancel, &cancel);
      tb::PostClick(tb::LocalToGlobal(tb::GetDialogWindow(d),
                                      tb::Point{int16_t(cancel->bounds.top + 5), int16_t(cancel->bounds.left + 5)}));
    });
    EXPECT_FALSE(FileSaveAs(25205));
    return proposed;
  }
};

TEST_F(SaveName, SaveAsProposesTheScoresOrTheSongsName) {
  ASSERT_TRUE(ShellStartUp());
  BuildMadeScoreSong();
  RunMakeScoreCommand();
  ASSERT_EQ(NumPages, 1);
  SaveFilter = 1;
  const struct {
    const char16_t *score, *song;
    const char* proposed;
  } cases[] = {
      {u"", u"Blues in F.ttw", "Blues in F.opt"},  // made from a song, never saved
      {u"", u"", "Untitled.opt"},                   // nothing has a name yet
      {u"Tune.opt", u"Blues in F.ttw", "Tune.opt"}, // saved before: that name
  };
  for (const auto& c : cases) {
    Uni_strncpy(manscrptPath, c.score, kPathMax);
    Uni_strncpy(TQttwPath, c.song, kPathMax);
    EXPECT_EQ(ProposedName(), c.proposed) << Uni_ToUTF8(c.score) << " / " << Uni_ToUTF8(c.song);
  }
  tb::StartScript("quit\n", "quit");
  Alert_QueueAnswer(3);
  ShellRunLoop();
  ShellShutDown();
}

}  // namespace
