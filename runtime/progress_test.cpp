// The progress calls reach the installed dialog; a program in which nothing
// installed one stops at the first call, naming the dialog's interface.
#include "runtime/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/progress_null.h"

namespace {

struct RecordingProgress : NullProgressDialog {
  std::vector<std::string> calls;
  void Open(const char16_t*, ProgressNote note) override {
    calls.push_back(note == ProgressNote::ScoreBeingPrepared ? "open score" : "open");
  }
  void Update(int percent) override { calls.push_back("update " + std::to_string(percent)); }
  void Close() override { calls.push_back("close"); }
};

TEST(ProgressCalls, ReachTheInstalledDialogUntilNullPutsTheNullOneBack) {
  RecordingProgress dialog;
  Progress_InstallDialog(&dialog);
  OpenProgressDialog(u"Exporting", ProgressNote::ScoreBeingPrepared);
  UpdateProgressDialog(40);
  CloseProgressDialog();
  Progress_InstallDialog(nullptr);
  OpenProgressDialog(u"Exporting");  // the null dialog: nothing recorded
  EXPECT_EQ(dialog.calls, (std::vector<std::string>{"open score", "update 40", "close"}));
}

TEST(ProgressCallsDeathTest, AProgramWithoutADialogStopsNamingTheInterface) {
  EXPECT_DEATH(
      {
        Progress_InstallNullDialog(nullptr);  // as in the program before start-up
        OpenProgressDialog(u"Exporting");
      },
      "IProgressDialog was called before the layer above installed it");
}

}  // namespace
