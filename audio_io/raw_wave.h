// raw_wave.h - the wave under analysis: its format and the buffer of samples
// the analysis reads grid by grid, and how far the track's work wave has
// been read and written. The wave loader and the capture fill them; the
// work waves and the channel mixing read the format.
#pragma once

#include <cstdint>

#include "song/song_model.h"

constexpr uint16_t kTQMaxInputChannels = 16;  // channels a wave may have

// The record of the wave under analysis.
struct TQRawWaveform {
    tWAVEFORMATEX* format;     // g_wfxInput until a file's format is copied
    uint32_t formatSize;       // bytes of the heap copy
    uint32_t bufferBytes;      // bytes now held in the raw buffer
    uint32_t bufferSamples;    // the same in samples
    uint32_t totalBytes;       // bytes handed on since the load began
    uint32_t totalSamples;
    uint32_t gridSampleOffset; // samples consumed by earlier grids of this read
    uint8_t* samples8;         // 8-bit mono buffer (silence 0x80)
    int16_t* samples16;        // 16-bit mono buffer (silence 0)
    uint32_t bufferCapacity;   // bytes allocated for the buffer in use
};
// The song model keeps a record of the same name for the project file; this
// one is the analysis's own.
extern TQRawWaveform g_TQRawWave;
extern tWAVEFORMATEX g_wfxInput;

// Bytes of the track's work wave read by the analysis and written so far.
extern uint32_t g_TQCurrentWaveFileReadPointer;
extern uint32_t g_TQCurrentWaveFileWritePointer;
