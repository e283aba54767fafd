// Score playback's state and its stop (see score_playback.h): the globals
// the renderer, the backup and the shell read, whether the score plays,
// and StopMIDI, which the score document calls when a score or page goes.
// Starting, pausing and following the music are in score_player.cpp.
#include "FileExporting/score_playback.h"

#include <unistd.h>

#include "platform/midi_file_player.h"
#include "runtime/events.h"
#include "runtime/installed_calls.h"
#include "runtime/threads/threads.h"

uint8_t playStave[kPlayStaveChannels] = {};
int32_t playbackBar = -1, playbackStave = -1;
int32_t midiStartPage = 0, midiStartStave = 0, midiStartBar = 0;
int64_t midiStartTime = 0;
int64_t g_LastPlayStartStopTime = 0;
float g_MIDIPlaybackPauseTime = -1.0f;
bool g_PlaybackSystems = true;
int32_t g_MIDIPlaybackCaller = 0;

namespace {

constinit InstalledCalls<IScorePlaybackCalls> g_calls("IScorePlaybackCalls");
std::string g_temporary;
IdleHandler g_follower = nullptr;

constexpr int kButtonPlay = 0;

}  // namespace

void ScorePlayback_InstallCalls(IScorePlaybackCalls* calls) { g_calls.Install(calls); }
void ScorePlayback_InstallNullCalls(IScorePlaybackCalls* calls) { g_calls.InstallBase(calls); }

IScorePlaybackCalls& ScorePlayback_Calls() { return g_calls.Get(); }

const std::string& ScorePlayback_TemporaryPath() { return g_temporary; }

void ScorePlayback_Started(const std::string& temporary, IdleHandler follower) {
  g_temporary = temporary;
  g_follower = follower;
}

void ScorePlayback_RemoveTemporary() {
  if (!g_temporary.empty()) unlink(g_temporary.c_str());
  g_temporary.clear();
}

bool PlayingMIDI(bool paused) { return midi_file_player::Active() || (paused && g_MIDIPlaybackPauseTime >= 0.0f); }

void StopMIDI() {
  g_MIDIPlaybackPauseTime = -1.0f;
  g_calls.Get().updatePlayButton(kButtonPlay);
  if (!midi_file_player::Active()) {
    // Paused, or never started: only a left-over temporary goes.
    ScorePlayback_RemoveTemporary();
    return;
  }
  midi_file_player::Stop();
  g_LastPlayStartStopTime = 0;
  ScorePlayback_RemoveTemporary();
  g_calls.Get().updatePlayButton(kButtonPlay);
  if (g_follower) Event_Release(kEventNull, event_ANY, event_ANYI, g_follower);
  g_follower = nullptr;
  g_calls.Get().redrawScoreWindow();
}

void ScorePlayback_Quit() {
  StopMIDI();
  ScorePlayback_RemoveTemporary();
}
