// score_playback_calls_null.h - NullScorePlaybackCalls: score playback's
// calls as a program without the shell answers them: nothing is shown, no
// selection or song exists, the playback cannot be heard, and the clock is
// the monotonic one; for test programs. score_playback_calls_null.cpp
// installs one in every test program that links the exports; a test derives
// from it to change some answers.
#pragma once

#include "FileExporting/score_playback.h"
#include "runtime/threads/threads.h"

class NullScorePlaybackCalls : public IScorePlaybackCalls {
 public:
  bool canPlayback() override { return false; }
  void updatePlayButton(int) override {}
  bool scoreWindowOpen() override { return false; }
  void redrawScoreWindow() override {}
  void redrawStaveInOutput(int) override {}
  void showTurnedPage() override {}
  bool performanceMode() override { return false; }
  bool performanceSection(int*, int*) override { return false; }
  void sendScoreKey(int) override {}
  bool selectedStart(uint8_t*, int*, int32_t*) override { return false; }
  bool songPlaying() override { return false; }
  void stopSong() override {}
  void reportProblem(const std::u16string&) override {}
  int64_t now() override { return Time_Monotonic(); }
};

// Installs the calls that ScorePlayback_InstallCalls(nullptr) puts back.
void ScorePlayback_InstallNullCalls(IScorePlaybackCalls* calls);
