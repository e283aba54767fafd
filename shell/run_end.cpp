// How a run ends, besides a quit the user chooses: a headless run ends by
// itself once its script (if any) has run out and nothing is left to do,
// and SIGTERM ends any run at once. Both end the event loop directly, not
// through the quit event, whose questions about unsaved work nobody could
// answer (a headless question takes its default button, which saves). A
// headless run then prints one summary line: the files it was asked to
// open, the notes of the song, the score's pages and the time taken.
// TunewrightMain (startup.cpp) starts and finishes the run through these;
// the document handlers note the files they are given.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/script.h"
#include "runtime/errors.h"
#include "score/doc/score_channels.h"
#include "shell/shell.h"
#include "song/song_model.h"

namespace {

struct Run {
  std::vector<std::string> opened;
  RunEnding ending = RunEnding::kQuit;
  int source = 0;
};

Run& R() {
  static Run run;
  return run;
}

std::atomic<bool> s_terminateRequested{false};

void OnTerminate(int) { s_terminateRequested = true; }

void EndRun(RunEnding ending) {
  R().ending = ending;
  quit = true;
  tb::QuitApplicationEventLoop();
}

// The headless run's own input source: it brings nothing in, but ends the
// run once the script is over and the program is idle (no event waiting,
// no analysis running), including while a dialog the script left open
// runs its modal loop.
bool PumpHeadlessEnd() {
  if (TakeTerminationRequest()) return true;
  if (tb::ScriptRunning() || tb::QueuedEventCount() > 0 || !tb::EventLoopIdle()) return false;
  EndRun(RunEnding::kIdle);
  return true;
}

std::string Plural(unsigned n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

void BeginRun() {
  R() = Run{};
  s_terminateRequested = false;
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  if (tb::IsHeadless()) R().source = tb::AddInputSource(tb::InputSource{PumpHeadlessEnd, nullptr});
}

bool TakeTerminationRequest() {
  if (!s_terminateRequested.exchange(false)) return false;
  std::fprintf(stderr, "Tunewright: ended by SIGTERM; nothing was saved, the crash backups are kept.\n");
  EndRun(RunEnding::kTerminated);
  return true;
}

void NoteDocumentToOpen(const std::string& path) { R().opened.push_back(path); }

RunEnding FinishRun() {
  if (R().source) tb::RemoveInputSource(R().source);
  R().source = 0;
  std::signal(SIGTERM, SIG_DFL);
  return R().ending;
}

std::string RunSummary(double seconds) {
  const Run& run = R();
  std::string files;
  for (const std::string& path : run.opened) files += (files.empty() ? "" : ", ") + path;
  unsigned notes = 0;
  const unsigned tracks = tunewrightTracks.nTracks;
  for (unsigned t = 0; t < tracks && t < kTQMaxTracks; ++t) notes += tunewrightTracks.track[t].nNotes;
  const std::string score = NumPages > 0 ? "a score of " + Plural(unsigned(NumPages), "page", "pages") : "no score";
  char time[32];
  std::snprintf(time, sizeof time, "%.1f s", seconds);
  return "Tunewright: " + (files.empty() ? std::string("opened nothing") : "opened " + files) + ": " +
         Plural(notes, "note", "notes") + " in " + Plural(tracks, "track", "tracks") + ", " + score + ", " + time +
         ".";
}
