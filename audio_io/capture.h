// capture.h - recording from an audio input device: the devices and their
// formats, the lead-up to a recording and its end, and the capture's
// overflow buffer. Not built yet: audio_io/stub/capture.cpp answers that no
// device exists and nothing records.
#pragma once

#include <cstdint>

#include "song/song_model.h"  // tWAVEFORMATEX

void TQSetupTrackForRecording();
// Stops a wave capture (now, or at the end of what is buffered); true when
// nothing records any more.
bool stopCapturingWave(bool immediately);
bool TQStopCapturingWave();
void TQSetNotRecordingState();
void enumerateRecordingDevices();
extern int32_t g_nInputDevices;
// Fills a PCM wave format from a capture preset index; false: no preset.
bool GetWaveFormatFromIndex(int index, tWAVEFORMATEX* format);
// The input device's stream format is audio_io/capture_device.h.
extern tWAVEFORMATEX g_TQSkeletonWaveFormat;
extern bool g_TQLeadingUpToCapturingWave;
// Samples the capture could not hand on yet.
extern uint8_t* g_pAudioOverflowBuffer;
extern uint32_t g_nAudioOverflowBytes;
// Makes the slow-processing warning due when capture lags.
void TQShowThreadedLatencyMessage();
