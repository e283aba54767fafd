// A private settings and data folder per test, so that tests running in
// parallel processes never share the settings store or the crash backups.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/alerts.h"
#include "platform/preferences.h"
#include "platform/resources.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/screen.h"
#include "platform/toolbox/script.h"
#include "shell/shell.h"

inline std::string MakePrivateFolders() {
  std::string base = std::filesystem::temp_directory_path().string() + "/shell-test-XXXXXX";
  char* made = mkdtemp(base.data());
  std::string root = made ? made : base;
  std::filesystem::create_directories(root + "/config");
  std::filesystem::create_directories(root + "/data");
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("HOME", root.c_str(), 1);
  prefs::ReloadForTesting();
  return root;
}

// A headless run of the whole shell in private folders: resources loaded,
// the event loop, menus, alerts and shell state reset, no loading screen.

class HeadlessShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = MakePrivateFolders();
    tb::SetHeadless(true);
    ASSERT_TRUE(Res_Load());
    tb::ResetEventLoopForTesting();
    tb::ResetMenusForTesting();
    ShellResetForTesting();
    Alert_ClearAnswers();
    Alert_ClearHistory();
    // No loading screen: start-up would otherwise wait for it.
    prefs::SetString(u"Splash screen.", u"False");
    PrepareDataFolder();
  }
  void TearDown() override {
    tb::StopScript();
    ShellResetForTesting();
    std::filesystem::remove_all(root);
  }
  std::string root;
};
