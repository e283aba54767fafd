// Recording from a device is not built yet: no device, nothing records (see
// audio_io/capture.h).
#include "audio_io/capture.h"

void TQSetupTrackForRecording() {}
bool stopCapturingWave(bool) { return true; }
bool TQStopCapturingWave() { return false; }
bool TQStopCapturingMIDI() { return true; }
void TQSetNotRecordingState() {}
void enumerateRecordingDevices() {}
int32_t g_nInputDevices = 0;
int32_t g_nMIDIInputDevices = 0;
bool GetWaveFormatFromIndex(int, tWAVEFORMATEX*) { return false; }
tWAVEFORMATEX g_TQSkeletonWaveFormat = {};
bool g_TQLeadingUpToCapturingWave = false;
bool g_TQLeadingUpToCapturingMIDI = false;
uint8_t* g_pAudioOverflowBuffer = nullptr;
uint32_t g_nAudioOverflowBytes = 0;
void TQShowThreadedLatencyMessage() {}
