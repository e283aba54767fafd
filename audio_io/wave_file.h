// RIFF WAVE files for the whole program: the reader wioFileOpen with its I/O
// block, the writer CWaveFile that creates every work wave (60-byte header:
// RIFF, a 20-byte "fmt " chunk, a "fact" chunk with the sample count, and
// "data"), the conversion of 8-, 24- and 32-bit waves to a 16-bit copy, the
// channel mixer mmioReadMono through which the analysis reads samples, and
// TQLoadWAVSamplesIntoBuffer, which reads a range of a work wave as floats.
//
// Every wave we read is outside input. The reader refuses (code 8) a format
// with no channels, no sample rate, or (for PCM and float data) a block
// alignment other than channels x bits / 8, and a format or fact chunk that
// runs past the end of the file; a data chunk that claims more bytes than
// the file holds is cut to the bytes present, and the frame count never
// exceeds the frames those bytes hold. All file access goes through the
// multimedia-file layer of runtime/riff.h; values are little-endian.
#pragma once

#include <cstdint>

#include "runtime/riff.h"
#include "song/song_model.h"

// Format tags.
constexpr uint16_t kWaveFormatPCM = 1;
constexpr uint16_t kWaveFormatFloat = 3;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

// The I/O block of an open input wave.
struct tWAVEIOCB {
  uint32_t flags;
  HMMIO file;
  uint32_t dataOffset;      // file offset of the first sample byte
  uint32_t dataBytes;       // bytes of the first data chunk (cut to the file)
  uint32_t dataSamples;     // sample frames
  uint32_t dataSizeOffset;  // offset of the data chunk's size word; -1 none
  uint32_t factOffset;      // offset of the fact chunk's count word; -1 none
  tWAVEFORMATEX* format;    // heap copy of the format chunk (at least 20 bytes)
};

// Results of wioFileOpen.
constexpr int kWioOK = 0;
constexpr int kWioNoFormat = 1;    // no format chunk
constexpr int kWioNoBlock = 4;     // no I/O block given
constexpr int kWioCannotOpen = 6;  // not a RIFF WAVE file, or its format unreadable
constexpr int kWioNoMemory = 7;
constexpr int kWioCorrupt = 8;  // refused: a damaged header
constexpr int kWioNoFact = 12;  // non-PCM without a fact chunk

// How the samples of a format are coded: its format tag, or for an
// extensible format the tag its sub-format names (PCM or float, as sox and
// many recorders write 24- and 32-bit waves); 0 when that is no format
// tag.
uint16_t waveSampleFormat(const tWAVEFORMATEX& format);
// Whether the analysis reads the wave through a 16-bit PCM copy: every
// wave but plain 16-bit PCM.
bool waveNeeds16BitCopy(const tWAVEFORMATEX& format);

int wioFileOpen(tWAVEIOCB* block, const char16_t* path, uint32_t flags);
int wioFileClose(tWAVEIOCB* block);
// Retries wioFileOpen every 10 ms until it succeeds or seconds pass (one
// attempt for 0 seconds); the last result.
int wioFileOpenWait(tWAVEIOCB* block, const char16_t* path, uint32_t flags, float seconds);

// Result codes of CWaveFile.
constexpr int32_t kWaveE_InvalidArg = static_cast<int32_t>(0x80070057);
constexpr int32_t kWaveE_NotOpen = static_cast<int32_t>(0x800401F0);
constexpr int32_t kWaveE_NotImpl = static_cast<int32_t>(0x80004001);

// The wave writer (and a reader nothing uses).
class CWaveFile {
 public:
  CWaveFile();
  ~CWaveFile();
  CWaveFile(const CWaveFile&) = delete;
  CWaveFile& operator=(const CWaveFile&) = delete;

  // mode 1 reads; any other mode creates the file with the format.
  int32_t Open(const char16_t* path, const tWAVEFORMATEX* format, uint32_t mode);
  int32_t OpenFromMemory(uint8_t* data, uint32_t size, tWAVEFORMATEX* format, uint32_t mode);
  int32_t Close();
  int32_t Read(uint8_t* buffer, uint32_t length, uint32_t* done);
  int32_t Write(uint32_t length, const uint8_t* data, uint32_t* done);
  uint32_t GetSize() const { return dataSize; }
  int32_t ResetFile();
  int32_t ReadMMIO();
  int32_t WriteMMIO(const tWAVEFORMATEX* fmt);

  tWAVEFORMATEX* format;
  HMMIO file;
  MMCKINFO chunk;
  MMCKINFO riffChunk;
  uint32_t dataSize;
  MMIOINFO outInfo;
  uint32_t openMode;
  bool fromMemory;
  uint8_t* memData;
  uint8_t* memCursor;
  uint32_t memSize;
  uint8_t* resourceBuffer;
};

// The writer through which work waves are created; replaced on each creation.
extern CWaveFile* g_pWaveFile;

// Writes a 16-bit PCM copy of an open 8-, 24- or 32-bit wave; 0, or -1 when
// the copy cannot be made (output not created, memory, a short read or
// write, or a width it cannot convert).
int SaveWaveAs16bit(tWAVEIOCB* block, const char16_t* path);

struct CWaveHelper {
  static void Wave_24bitto16(int16_t* out, uint32_t outIndex, const uint8_t* in, uint32_t frames, uint32_t bits,
                             uint32_t channels, int mode);
  // Clips values outside -1..1 to full scale.
  static void Wave_Float32To16(const float* in, int16_t* out, uint32_t count, int ignored);
  static void Wave_32bitto16(int16_t* out, const uint8_t* in, uint32_t count);
  static void Wave_8bitto16(int16_t* out, uint32_t outIndex, const uint8_t* in, uint32_t frames, uint32_t channels);
  static int32_t triangulardither();
};

// Reads bytes worth of mono samples in the format of the wave under analysis:
// mode 0 reads frames and averages the channels; 1 takes the first channel
// and 2 the second of the frames the last mode-0 call read. Frames the file
// did not hold are silence. Returns the mono bytes taken from the file.
uint32_t mmioReadMono(HMMIO file, uint8_t* out, uint32_t bytes, uint8_t mode);

// Reads samples first .. end of a work wave as floats (16-bit values, 8-bit
// ones scaled to 16 bits); the number stored.
uint32_t TQLoadWAVSamplesIntoBuffer(const char16_t* path, uint32_t firstSample, uint32_t endSample, float* out);
