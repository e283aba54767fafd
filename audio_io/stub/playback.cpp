// Stand-in of the count-in's sound (see audio_io/playback.h): the count-in
// lasts one bar of the current track's time signature at the song's tempo
// and shows on the record button, but sounds nothing until the song's MIDI
// file can be played. The issue that plays it deletes this file.
#include "audio_io/playback.h"

#include "song/app_calls.h"
#include "song/song_model.h"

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
