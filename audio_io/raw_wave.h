// raw_wave.h - the wave under analysis: its format and the buffer of samples
// the analysis reads grid by grid, and how far the track's work wave has
// been read and written. The wave loader and the capture fill them; the
// work waves and the channel mixing read the format.
#pragma once

#include <atomic>
#include <cstdint>

#include "song/song_model.h"

constexpr uint32_t kTQMaxInputSampleRate = 48000;  // Hz, the highest rate a wave may have
// Hz, the lowest: the slowest rate a recording is made at, and the slowest
// the analysis's frequency grids are laid out for.
constexpr uint32_t kTQMinInputSampleRate = 8000;
constexpr uint16_t kTQMaxInputChannels = 16;       // channels a wave may have

// The record of the wave under analysis.
struct TQRawWaveform {
  tWAVEFORMATEX* format;   // g_wfxInput until a file's format is copied
  uint32_t formatSize;     // bytes of the heap copy
  uint32_t bufferBytes;    // bytes now held in the raw buffer
  uint32_t bufferSamples;  // the same in samples
  uint32_t totalBytes;     // bytes handed on since the load began
  uint32_t totalSamples;
  uint32_t gridSampleOffset;  // samples consumed by earlier grids of this read
  uint8_t* samples8;          // 8-bit mono buffer (silence 0x80)
  int16_t* samples16;         // 16-bit mono buffer (silence 0)
  uint32_t bufferCapacity;    // bytes allocated for the buffer in use
};
// The analysis's own record; the project file stores rawWaveform below.
extern TQRawWaveform g_TQRawWave;
extern tWAVEFORMATEX g_wfxInput;

// The capture and load layer's record of the wave, which the project file
// stores: nineteen 32-bit words (word 0 non-zero when the record has a
// format; words 7, 10 and 13 its sample buffers; word 14 a float) and its
// format.
struct TQRawWaveRecord {
  uint32_t words[19];
  tWAVEFORMATEX format;
};
extern TQRawWaveRecord rawWaveform;

// The load keeps the high-resolution table in its files, and the stereo
// samples of a stereo wave (both false: fixed for the program).
extern bool g_TQSaveHiresFTBlocks;
extern bool g_TQCanRetainStereoData;

// Bytes of the track's work wave read by the analysis and written so far.
// The write pointer grows on the capture thread while the analysis thread
// and the main thread read it, so it is atomic.
extern uint32_t g_TQCurrentWaveFileReadPointer;
extern std::atomic<uint32_t> g_TQCurrentWaveFileWritePointer;
