// MP3 export through the LAME encoder: the song's playback wave (or a wave
// or AIFF file) encoded frame by frame. Input at rates below 44.1 kHz is
// declared at its true rate and resampled by the encoder to 44.1 kHz, so
// the MP3 keeps the pitch and length of the sound; 8-bit wave samples
// (unsigned) are centred before encoding while 8-bit AIFF samples (signed)
// are taken as they are; a mono source makes a mono MP3. The MP3 file
// replaces the chosen one whole (runtime/save_file.h): every failure keeps
// the file that was there and shows message kMsgSoundSaveFailed once, with
// the path and the system's reason.
#pragma once

#include <cstdint>
#include <cstdio>

#include "audio_io/wave_export.h"

constexpr short kMsgMp3ExportProgress = 3492;
constexpr int kMp3FramesPerRead = 1152;
constexpr int kMp3OutputBytes = 147456;

int InitLameEncDLL();

class CMp3Encoder {
 public:
  CMp3Encoder();
  ~CMp3Encoder();
  CMp3Encoder(const CMp3Encoder&) = delete;
  CMp3Encoder& operator=(const CMp3Encoder&) = delete;
  void Close() {}

  int EncoderInit(int32_t sampleRate, int32_t channels, int32_t samples, int32_t bits);
  int SetgfFromWavData();
  int SetgfFromAiffFile(FILE* aiff);
  int WriteMp3Header(FILE* out);
  int EncodeToMp3(FILE* in, FILE* out, int32_t bits, int32_t bigEndian);
  int EncodeToMp3_New(FILE* in, FILE* out, int32_t bits, int32_t bigEndian);
  int EncodeToMp3_Old(FILE* in, FILE* out, int32_t bits, int32_t bigEndian);
  // Up to 1152 frames as integers with the sample in the top bits; the
  // frames read, -1 for more than two channels or an unreadable width.
  int readPcmSamples(int* left, int* right, int32_t bits, FILE* in, int32_t bigEndian);

  void* encoder;        // the LAME handle
  int32_t sampleCount;  // frames to encode
  int32_t sampleRate;   // the input's true rate
  int32_t channels;
  int32_t bits;
  int32_t newerInterface;
  int64_t dataEnd;  // file offset where the samples end (-1: the file's end)
};

int SaveTQMp3FromAiff(const char16_t* aiffPath, const char16_t* mp3Path);
int SaveAsMp3FromWavFile(const char16_t* wavePath, const char16_t* mp3Path);
int SaveFromWaveData(const char16_t* mp3Path);
int SaveAsMp3(const char16_t* mp3Path);
