// Track work waves: every audio track keeps its samples in a RIFF WAVE of the
// shared data folder named by the track that owns the wave and "fw" (names
// from song/work_files.h); "TEMP.fw" holds audio rendered for playback. This
// file creates them with the current format, creates the track's
// frequency-table files, reads the capture device's format, and keeps the
// header guard.
//
// The guard: a work wave may have its first 56 bytes XORed with a fixed
// built-in key, and every user makes the header plain before opening it.
// The key is in the program itself, so the guard hides nothing from anyone
// who has the program; it protects nothing and exists only so that guarded
// files remain readable. This program never guards a file
// (encodeTQWaveFile does nothing), and it unguards a header only when the
// result begins with "RIFF", so a file that merely fails to start with
// "RIFF" is never rewritten into something else.
#pragma once

#include <cstdint>

#include "runtime/riff.h"  // HMMIO
#include "song/song_model.h"

constexpr uint32_t kTQGuardedHeaderBytes = 56;  // the header up to and including "data"

// Creates the current track's work wave (or "TEMP.fw") with channels
// channels: 0 on success, 1 on failure. A temporary wave of 0 channels
// creates nothing and succeeds.
int TQCreateWaveFile(bool temporary, int channels);
int TQCreateFTFile();
int TQCreateHiresFTFile();
void GetCurrentCaptureFormat(tWAVEFORMATEX* format);

// True when the file's first four bytes are not "RIFF".
bool encodedWaveFile(const char16_t* path);
// Brings the file's header into the asked state; true when it is in that
// state afterwards. Scrambling is refused (false): the program never
// scrambles a file.
bool codeWaveFile(const char16_t* path, bool scrambled);
// Makes the current track's work wave (or "TEMP.fw") plain; false when it
// does not exist or cannot be made plain.
bool unencodeTQWaveFile(bool temporary);
// The same for a path.
bool unencodeTQWaveFile(const char16_t* path);
// Does nothing and answers 1: work waves stay plain.
int encodeTQWaveFile(bool temporary = false);
bool encodeTQWaveFile(const char16_t* path);

// The 56 bytes of the guard key.
const uint8_t* TQWaveGuardKey();

// Where the size fields of the current track's work wave are, read with the
// header made plain; false when it does not open. The caller holds
// TQAccessWaveFileMutex. kTQNoWaveField marks a field the file lacks.
constexpr uint32_t kTQNoWaveField = 0xFFFFFFFFu;
struct TQWorkWaveLayout {
  uint32_t dataOffset, dataBytes, dataSizeOffset, factOffset;
};
bool TQReadWorkWaveLayout(char16_t* path, TQWorkWaveLayout* layout);
// Writes a data size of dataSize bytes into the open wave: the data chunk's
// size, the fact chunk's sample count and the RIFF size.
void TQWriteWorkWaveSizes(HMMIO file, const TQWorkWaveLayout& layout, uint32_t dataSize, uint32_t bits);

// The work wave's colon path of a track, or of "TEMP.fw".
void TQWorkWavePath(char16_t* path, bool temporary, uint32_t track);
