// raw_wave.cpp - the wave under analysis (see raw_wave.h).
#include "audio_io/raw_wave.h"

TQRawWaveform g_TQRawWave = {};
tWAVEFORMATEX g_wfxInput = {};
TQRawWaveRecord rawWaveform = {};
bool g_TQSaveHiresFTBlocks = false;
bool g_TQCanRetainStereoData = false;
uint32_t g_TQCurrentWaveFileReadPointer = 0;
std::atomic<uint32_t> g_TQCurrentWaveFileWritePointer{0};
