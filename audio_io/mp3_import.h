// MP3 import through the mpg123 decoder: an MP3 file (or a time range of it)
// is decoded into a 16-bit PCM wave in "TDir" of the shared data folder,
// which is then loaded like any wave. The decoder is asked for signed 16-bit
// output only, whatever the stream; a stream whose rate or channel count
// changes part way is refused, since one wave cannot hold both. The wave is
// made and checked before the song is touched, and every failure is shown.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr short kMsgMp3DecodeFailed = 1718;
// The reason 1718 is followed by when the decoder gives none.
constexpr short kMsgMp3NoSound = 1717;
constexpr short kMsgMp3DecoderMissing = 1719;

struct MP3INFO {
  float duration;  // seconds
  int32_t sampleRate;
  int32_t bits;  // always 16
  int32_t channels;
  int32_t monoField1, monoField2;  // stream facts of single-channel streams
  int64_t fileLength;              // bytes
};

// 0 when the decoder is usable, -1 otherwise.
int InitMpgDLL();
// start and end in seconds (end 0 or below: to the end). 0 on success (and
// when the song may not be replaced now), -1 for a file failure, -2 or -3
// for decoder failures.
int LoadMp3FromFile(const char16_t* path, float start, float end);
// handle is an mpg123 decoder; 0, or -2 when the file gives no format.
// The bytes from .. to of a file of length bytes and duration seconds that
// hold start .. end seconds (end 0 or below: to the end); the whole file
// when the duration is not known.
void Mp3ByteSpan(float start, float end, float duration, int64_t length, int64_t* from, int64_t* to);
int GetMp3Info(void* handle, const char* posixPath, MP3INFO* info);
int GetMp3FileInfo(FILE* file, void* handle, MP3INFO* info);
void Mp3Opening_ErrorReport(void* handle, int code);
int32_t CopySamples(uint8_t* buffer, int32_t channels, int32_t bytes, int32_t bits, int32_t mode);
// An 80-bit extended float (big-endian, as AIFF headers hold rates).
double extftodbl(const uint8_t value[10]);
