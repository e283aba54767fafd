// The status read-outs of a capture or load (see capture_display.h).
#include "waveview/capture_display.h"

#include <cstdint>

#include "audio_io/latency.h"
#include "audio_io/midi.h"
#include "audio_io/raw_wave.h"
#include "audio_io/wave_loader.h"
#include "runtime/errors.h"
#include "runtime/strings.h"
#include "song/engine_settings.h"
#include "song/song_model.h"
#include "waveview/display_defaults.h"
#include "waveview/status_texts.h"

// Turns the byte and sample counters of a capture or load into the status bar's object and time
// texts. MIDI capture shows the length of the wave written so far; a wave capture or a load shows
// the time analysed and the wave's whole length. The functions of the pointer read-outs are not
// called here: their fields are simply emptied at the end.
float g_TQLoadingTimeProcessed = 0.0f;

namespace {

void setObjectText(int number) {
  UniLoadString(hInst, number, g_TQWaveviewStatusObjectStr, kTQStatusObjectLength);
}

}  // namespace

void updateLatencyAndProcessorUsageDisplay() {
  const tWAVEFORMATEX* f = g_TQRawWave.format;
  // Without a usable format, 16 bits and one channel stand in, and a rate of 0 turns off the
  // divisions by it below.
  const double bits = f && f->bitsPerSample ? f->bitsPerSample : 16;
  const double rate = f && f->samplesPerSec ? f->samplesPerSec : 0;
  const double channels = g_TQCanRetainStereoData && f && f->channels ? f->channels : 1;
  if (g_TQCapturingMIDI || g_TQLeadingUpToCapturingMIDI) {
    setObjectText(kStrCapturingObject);
    // For 16-bit mono at 44100 Hz, 88200 bytes give 88200 * 8 / 16 / 1 / 44100 = 1 second.
    if (rate > 0)
      g_TQWholeWaveformDuration =
          static_cast<float>(g_TQCurrentWaveFileWritePointer * 8.0 / bits / channels / rate);
    TQMakeTimeString(g_TQWaveviewStatusTimeStr, g_TQWholeWaveformDuration);
    TQMakeTimeString(g_TQWaveviewStatusTimeToStr, g_TQWholeWaveformDuration);
  } else {
    const double analysed = (static_cast<double>(g_dwLastSampleRead) - g_dwFirstSampleRead) * bits / 8;
    double lag = 0;
    if (g_TQCapturingWave) {
      // Bytes written but not yet analysed; a negative result counts as no lag.
      lag = g_TQCurrentWaveFileWritePointer - g_dwFirstSampleRead * bits / 8 - analysed;
      if (lag < 0) lag = 0;
    }
    const double trackRate = TQCurrentTrack().waveFormat.samplesPerSec;
    g_TQCurrentRecordingLatencySecs = trackRate > 0 ? static_cast<float>(lag * 8 / bits / trackRate) : 0.0f;
    setObjectText(g_TQFinishRecordingAt >= 0 ? kStrFinishingObject
                  : g_TQLoadingWave          ? kStrLoadingObject
                                             : kStrCapturingObject);
    const double processed = rate > 0 ? analysed * 8 / bits / channels / rate : 0;
    const double shown = g_TQLoadingWave || rate <= 0 ? processed : processed + g_dwFirstSampleRead / rate;
    g_TQLoadingTimeProcessed = static_cast<float>(shown);
    TQMakeTimeString(g_TQWaveviewStatusTimeStr, g_TQLoadingTimeProcessed);
    TQMakeTimeString(g_TQWaveviewStatusTimeToStr, g_TQWholeWaveformDuration);
  }
  g_TQWaveviewStatusSemitoneStr[0] = 0;
  g_TQWaveviewStatusFrequencyStr[0] = 0;
  g_TQWaveviewStatusFrequency = 0.0f;
  g_TQWaveviewStatusPitch = 0;
  // -1 stands for no note, since 0 is a valid index.
  g_TQWaveviewStatusNote = -1;
}
