// Companding and centring of a wave, and the plug-in capture operations.
// Companding levels out the loudness of the analysed 8-bit wave stretch by
// stretch (about one second each); centring removes the constant offset of
// a block of samples; the plug-in operations end a capture that an audio
// plug-in host drives and write its notes and bends as MIDI files beside
// the wave. Nothing else in the program calls these yet.
#pragma once

#include <cstdint>
#include <cstdio>

void CompandWaveform();
void CompandBlock(uint32_t firstBlock, uint32_t lastBlock, uint32_t blockSize, uint32_t blocksPerStretch, float gain,
                  bool extendBefore, bool extendAfter);
uint32_t getWaveformAmplitude(uint32_t block, uint32_t blockSize);
void TQCentreWave(uint32_t bits, uint8_t* data, uint32_t bytes);

extern int32_t g_TQVSTSessionCounter;
extern char16_t* g_TQVSTLastMIDINoteFilename;
extern char16_t* g_TQVSTLastMIDIBendFilename;
constexpr short kMsgVSTSessionUnderflow = 3498;

FILE* TQOpenVSTOutputMIDIFile();
void TQAddMIDIBufferNotesToVSTMIDIFile(float time);
void TQDeleteLastVSTMIDIFiles();
int TQStopVSTDataCapture();
int TQImmediatelyStopVSTDataCapture(const char16_t* path);
int TQClearUpVSTSession();
void UpdateCaptureOffset(uint32_t a, uint32_t b);
