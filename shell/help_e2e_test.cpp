// End to end: the Help button of the main toolbar opens the help document
// the program ships, through the desktop's opener (a stand-in here that
// records what it was asked); a help file that is missing, or that no
// program could show, is reported with its path as the system writes it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/alerts.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "shell/shell.h"
#include "shell/test_support.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::vector<std::string>> g_launched;
bool g_launchWorks = true;

bool RecordLaunch(const std::vector<std::string>& argv) {
  g_launched.push_back(argv);
  return g_launchWorks;
}

// The text of a PDF as pdftotext reads it.
std::string PdfText(const std::string& path) {
  std::string text;
  if (FILE* p = popen(("pdftotext '" + path + "' - 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
    pclose(p);
  }
  return text;
}

class HelpRun : public HeadlessShellTest {
 protected:
  void SetUp() override {
    HeadlessShellTest::SetUp();
    g_launched.clear();
    g_launchWorks = true;
    SetProgramLauncherForTesting(RecordLaunch);
  }
  void TearDown() override {
    SetProgramLauncherForTesting(nullptr);
    HeadlessShellTest::TearDown();
  }
  std::string LastAlertText() {
    const auto history = Alert_History();
    return history.empty() ? std::string() : Uni_ToUTF8(history.back().params[0]);
  }
};

TEST_F(HelpRun, TheHelpButtonOpensTheHelpDocumentThatShipsWithTheProgram) {
  ASSERT_TRUE(ShellStartUp());
  // The main toolbar's Help button sends its command; no menu carries it.
  ASSERT_EQ(RunScriptSteps("menu -1648999\n", "help"), "");
  ASSERT_EQ(g_launched.size(), 1u) << LastAlertText();
  ASSERT_EQ(g_launched[0].size(), 2u);
  EXPECT_EQ(g_launched[0][0], "xdg-open");
  const std::string help = g_launched[0][1];
  EXPECT_EQ(fs::path(help), fs::path(std::getenv("TW_SOURCE_DIR")) / "resources" / "Resources" / "TTW Help.pdf");
  ASSERT_TRUE(fs::exists(help));
  const std::string text = PdfText(help);
  for (const char* step : {"Open a recording", "Make a notated track", "Make the score", "Edit the score", "Print",
                           "Save and export"})
    EXPECT_NE(text.find(step), std::string::npos) << step << " is not in the help document";
  ShellShutDown();
}

TEST_F(HelpRun, AHelpFileThatIsMissingOrCannotBeShownIsNamedByItsPath) {
  ASSERT_TRUE(ShellStartUp());
  const std::string resources = (fs::path(std::getenv("TW_SOURCE_DIR")) / "resources" / "Resources").string();
  const struct {
    const char* name;
    const char16_t* file;
    bool opener;
    std::string said;
  } cases[] = {
      {"missing", u"TTW QuickGuide.pdf", true,
       "The help file " + resources + "/TTW QuickGuide.pdf could not be found."},
      {"no program to show it", u"TTW Help.pdf", false,
       "The help file " + resources + "/TTW Help.pdf could not be shown: no program to open it could be started."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_launchWorks = c.opener;
    Alert_ClearHistory();
    char16_t path[kPathMax] = {};
    MakeResourcesFileName(path, c.file);
    EXPECT_EQ(OpenDocument(path), 0);
    EXPECT_EQ(LastAlertText(), c.said);
  }
  ShellShutDown();
}

}  // namespace
