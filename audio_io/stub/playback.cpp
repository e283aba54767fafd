// Playback is not built yet: nothing plays, nothing is prepared (see
// audio_io/playback.h).
#include "audio_io/playback.h"

#include "song/app_calls.h"
#include "song/song_model.h"

bool TQPlaying(bool) { return false; }
bool TQPlayingMultiTrack(bool) { return false; }
bool TQPlayingTemporarily() { return false; }
bool TQPlayingWave(bool) { return false; }
bool g_TQPlayingOriginalWave = false;
void TQRestartPlaybackFromCurrentPositionPt1() {}
void StopWave() {}
void StopTQMIDI() {}
void TQStopTempPlayback() {}
void PlayTQNote(uint32_t, bool) {}
float TQCalcScorePlayBackBar() { return -1.0f; }
void TQResetPlaybackInstrumentsStatus() {}
HarmonicGroup* createHarmonicGroupForPlayback(HarmonicGroup*, int, bool, float, uint32_t, uint32_t) { return nullptr; }

float g_TQMIDIDeviceLatency = 0.01f;

// No count-in sounds yet: one silent bar of the current track's time
// signature at the song's tempo, then the timer.
float TQPlayMetronome(bool, unsigned timerId, EventLoopTimerProcPtr proc) {
  const TunewrightTrack& t = TQCurrentTrack();
  const double numerator = t.timeSigNumerator > 0 ? t.timeSigNumerator : 4;
  const double denominator = t.timeSigDenominator > 0 ? t.timeSigDenominator : 4;
  const double tempo = g_TQTempo > 0 ? g_TQTempo : 120;
  const auto interval = static_cast<unsigned>(numerator * 4 / denominator * 1000.0 * 60.0 / tempo);
  SetTimer(appWin, timerId, interval, proc);
  App_Calls().updateRecordButton(1);
  return static_cast<float>(interval) / 1000.0f;
}
