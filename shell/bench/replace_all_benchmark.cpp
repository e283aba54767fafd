// Speed of Replace All over a large score in the running shell (headless):
// 20 pages of dense piano music, each with 100 dynamic texts after its first
// hundred chords, 2,000 texts in all. Each run replaces every one of them,
// turning one word into the other and back on the next run, from page 1.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/alerts.h"
#include "platform/preferences.h"
#include "platform/resources.h"
#include "platform/toolbox/dialog.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/script.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "score/doc/bench/dense_piano_page.h"
#include "score/doc/page_management.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/doc/score_records.h"
#include "score/editor/find_replace.h"
#include "shell/private_folders.h"
#include "shell/shell.h"

namespace {

constexpr int kPages = 20, kTextsPerPage = 100;

// A dynamic text record of the score's version holding word.
std::vector<uint8_t> dynamicText(const std::u16string& word) {
  std::vector<uint8_t> text{static_cast<uint8_t>((kMiscDynamic << 3) | kBlockMisc), 0, 0, 0, 5};
  for (char16_t c : word) {
    text.push_back(static_cast<uint8_t>(c & 0xFF));
    text.push_back(static_cast<uint8_t>(c >> 8));
  }
  text[1] = static_cast<uint8_t>(text.size() - 3);
  return text;
}

// Puts a text after each of the first kTextsPerPage chords of every page
// of channel 1.
bool addTexts(const std::u16string& word) {
  const std::vector<uint8_t> bytes(manuscriptArea[1], manuscriptArea[1] + manuscriptPtr[1]);
  const std::vector<uint8_t> text = dynamicText(word);
  std::vector<uint8_t> out;
  int onPage = 0;
  for (size_t o = 0; o < bytes.size();) {
    const int32_t n =
        getnumbytesBounded(reinterpret_cast<const char*>(&bytes[o]), static_cast<int32_t>(bytes.size() - o),
                           CurrentScoreVersion);
    if (n <= 0) return false;
    out.insert(out.end(), bytes.begin() + static_cast<long>(o), bytes.begin() + static_cast<long>(o) + n);
    if ((bytes[o] & 7) == kBlockNote && onPage < kTextsPerPage) {
      out.insert(out.end(), text.begin(), text.end());
      ++onPage;
    }
    if (bytes[o] == kEndOfPage) onPage = 0;
    o += static_cast<size_t>(n);
  }
  if (!MoreManMem(1, static_cast<int>(out.size() - bytes.size()) + 16)) return false;
  std::copy(out.begin(), out.end(), manuscriptArea[1]);
  manuscriptPtr[1] = static_cast<int32_t>(out.size());
  setPageStats();
  return true;
}

void BM_ReplaceAllOverTwentyPages(benchmark::State& state) {
  const std::string root = MakePrivateFolders();
  tb::SetHeadless(true);
  if (!Res_Load()) {
    state.SkipWithError("the resources could not be loaded");
    return;
  }
  tb::ResetEventLoopForTesting();
  tb::ResetMenusForTesting();
  ShellResetForTesting();
  prefs::SetString(u"Splash screen.", u"False");
  PrepareDataFolder();
  if (!ShellStartUp()) {
    state.SkipWithError("the shell did not start");
    return;
  }
  // The score is saved and opened as a user would open it, so that its
  // window shows page 1.
  dense_piano::buildDensePianoScore(kPages);
  const std::string opt = root + "/Large.opt";
  char16_t path[kPathMax] = {};
  if (!addTexts(u"dolce") || Filename_PosixToSemiPosix(opt.c_str(), path, kPathMax) != 0 ||
      !SaveManscrptFile(path, {}, 0, 0)) {
    state.SkipWithError("the score could not be made");
    return;
  }
  NoManscrpt();
  tb::StartScript("open " + opt + "\nwait-idle 5\n", "open");
  while (tb::ScriptRunning()) tb::RunCurrentEventLoop(0.05);
  if (!tb::ScriptError().empty() || NumPages != kPages || CurrentPage != 1) {
    state.SkipWithError("the score did not open");
    return;
  }
  tb::DialogRef dialog =
      tb::NewDialogFromItems(tb::kMovableModalWindowClass, tb::Rect{100, 100, 230, 520}, "Find", 130, true);
  const std::u16string words[2] = {u"dolce", u"espressivo"};
  char16_t format[512] = {}, expected[512] = {};
  Msgs_Lookup(kMsgTextsReplaced, format, 512);
  _Uni_sprintf(expected, 512, format, kPages * kTextsPerPage);
  int turn = 0;
  for (auto _ : state) {
    Alert_ClearHistory();
    const bool replaced =
        FindAndReplace(dialog, 10, 0, words[turn].c_str(), 0, words[1 - turn].c_str(), false, true);
    benchmark::DoNotOptimize(replaced);
    turn = 1 - turn;
    if (Alert_History().empty() || Alert_History().back().params[0] != expected) {
      state.SkipWithError("Replace All did not replace every text");
      break;
    }
  }
  state.counters["texts"] = kPages * kTextsPerPage;
  tb::DisposeDialog(dialog);
  ShellShutDown();
  ShellResetForTesting();
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_ReplaceAllOverTwentyPages)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace
