// Recording from a device is not built yet: no device, nothing records (see
// audio_io/capture.h).
#include "audio_io/capture.h"

void TQSetupTrackForRecording() {}
bool stopCapturingWave(bool) { return true; }
bool TQStopCapturingWave() { return false; }
void TQSetNotRecordingState() {}
void enumerateRecordingDevices() {}
int32_t g_nInputDevices = 0;
// The capture presets: index / 4 the rate, index % 4 the layout (8 or 16
// bits, mono or stereo); an index past the rates keeps the record's rate.
bool GetWaveFormatFromIndex(int index, tWAVEFORMATEX* format) {
  if (!format || index < 0) return false;
  static const uint32_t rates[] = {48000, 44100, 22050, 11025, 8000};
  if (index / 4 < 5) format->samplesPerSec = rates[index / 4];
  format->bitsPerSample = (index % 4) & 1 ? 16 : 8;
  format->channels = (index % 4) >= 2 ? 2 : 1;
  format->blockAlign = static_cast<uint16_t>(format->bitsPerSample / 8 * format->channels);
  format->avgBytesPerSec = format->blockAlign * format->samplesPerSec;
  return true;
}
tWAVEFORMATEX g_TQSkeletonWaveFormat = {};
bool g_TQLeadingUpToCapturingWave = false;
uint8_t* g_pAudioOverflowBuffer = nullptr;
uint32_t g_nAudioOverflowBytes = 0;
void TQShowThreadedLatencyMessage() {}
