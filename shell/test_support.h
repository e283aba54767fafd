// A private settings and data folder per test, so that tests running in
// parallel processes never share the settings store or the crash backups.
#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "platform/alerts.h"
#include "platform/preferences.h"
#include "platform/resources.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/screen.h"
#include "platform/toolbox/script.h"
#include "runtime/managed_windows.h"
#include "shell/private_folders.h"
#include "shell/shell.h"
#include "shell/window_handlers.h"


// Runs script (name is used in its messages) to its end with the event
// loop turning; its first failure, "" when every step was carried out.
inline std::string RunScriptSteps(const std::string& script, const std::string& name) {
  tb::StartScript(script, name);
  while (tb::ScriptRunning()) tb::RunCurrentEventLoop(0.05);
  return tb::ScriptError();
}

// Writes a 16-bit mono wave of tones at half scale, one after another,
// each lasting `seconds`; false when it cannot be written.
inline bool WriteToneWave(const std::string& path, int rate, const std::vector<double>& frequencies,
                          double seconds) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  const auto n = static_cast<size_t>(rate * seconds);
  std::vector<short> samples(n * frequencies.size());
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<short>(16000 * std::sin(2 * M_PI * frequencies[i / n] * static_cast<double>(i) / rate));
  const bool written = sf_write_short(f, samples.data(), static_cast<sf_count_t>(samples.size())) ==
                       static_cast<sf_count_t>(samples.size());
  return sf_close(f) == 0 && written;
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

// The score and scanned-page windows stand in for the ones the score side
// will make: plain document windows with the shell's own handlers, width
// by height pixels with their top left at (left, 100).
inline void MakeDocument(tb::WindowRef& w, const char* title, tb::EventHandlerProcPtr handler, int left,
                         int width = 300, int height = 300) {
  tb::Rect r{100, int16_t(left), int16_t(100 + height), int16_t(left + width)};
  unsigned char pascal[64] = {uint8_t(std::strlen(title))};
  std::memcpy(pascal + 1, title, pascal[0]);
  FW_NewCWindow(&w, &r, pascal, 0, nullptr, 0, nullptr, {.closeBox = true});
  const tb::EventTypeSpec kinds[] = {{tb::kEventClassWindow, tb::kEventWindowActivated},
                                     {tb::kEventClassWindow, tb::kEventWindowDeactivated},
                                     {tb::kEventClassWindow, tb::kEventWindowClose},
                                     {tb::kEventClassWindow, tb::kEventWindowUpdate}};
  tb::InstallWindowEventHandler(w, handler, std::size(kinds), kinds, nullptr, nullptr);
  FW_ShowWindow(w);
}
