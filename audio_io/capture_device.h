// capture_device.h - the audio input device as the recorder sees it: the list
// of input devices, the capture formats by index, the device's buffer sized
// to whole sample blocks, the input callback and the hand-over buffer
// between it and the capture write thread (audio_io/capture_thread.h).
// Underneath is the sound input stand-in (platform/audio_input.h). The
// recording control (audio_io/capture.h) sets a recording up with these.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "runtime/threads/threads.h"
#include "song/song_model.h"  // tWAVEFORMATEX

// The device list: ids and names of at most kTQMaxInputDevices input
// devices, names cut to 255 units.
constexpr int kTQMaxInputDevices = 256;
constexpr int kTQInputDeviceNameUnits = 256;
extern int32_t g_nInputDevices;
extern char16_t g_InputDeviceName[kTQMaxInputDevices][kTQInputDeviceNameUnits];
// Rebuilds the device list (the system's order; devices without input and
// without a name are left out).
void enumerateRecordingDevices();

// Whether there is an input device to record from (the chosen one, or the
// system's default input).
bool TQCaptureDeviceAvailable();

// Capture formats 0 to 19: index / 4 picks 48000, 44100, 22050, 11025 or
// 8000 Hz, index % 4 8-bit mono, 16-bit mono, 8-bit stereo, 16-bit stereo.
constexpr int kTQInputFormats = 20;
// Fills rate, channels, bits, block alignment and bytes per second of a
// capture format (the tag and extra size are left alone); an index beyond
// the table leaves the rate as it was. False for a negative index.
bool GetWaveFormatFromIndex(int index, tWAVEFORMATEX* format);
// Per format index, 1 when the current device captures it (mono only).
extern uint8_t g_TQInputWaveQualitySupported[kTQInputFormats];
// Fills g_TQInputWaveQualitySupported; 0, or the device's failure status.
int TQScanAvailableInputFormats();

// The format of the recording in progress is g_wfxInput (audio_io/raw_wave.h).
// Bytes of one captured frame in the recording's format.
extern uint32_t g_bytesPerFrame;

// Steps of a recording's set-up, each 0 or a failure status (also written
// to the error stream).
int SetSampleRate(uint32_t rate, bool log);
int ConfigureAU(const tWAVEFORMATEX& format);
// Sizes the device buffer to whole sample blocks of the current track
// within the device's frame range, and renews the overflow buffer (two
// sample blocks).
int MatchFrameRateToFreqBlock(uint32_t bytesPerFrame);
// The device buffer size MatchFrameRateToFreqBlock chose, frames.
uint32_t TQCaptureBufferFrames();
// Starts or stops the device; 0 or a failure status.
int StartOrStopRecord(bool start);

// The input device's stream format (after ConfigureAU); 0, or -1 with no
// configured device.
int TQGetCaptureDeviceFormat(uint16_t* channels, uint16_t* bits, uint32_t* rate);

// The hand-over between the input callback (the only producer) and the
// capture write thread (the only consumer): a lock-free ring of bytes that
// takes whole frames. What does not fit is dropped and counted; the
// callback never waits.
class TQTempBuffer {
 public:
  TQTempBuffer(int32_t capacity, uint32_t frameBytes = 1);
  ~TQTempBuffer();
  TQTempBuffer(const TQTempBuffer&) = delete;
  TQTempBuffer& operator=(const TQTempBuffer&) = delete;
  // Appends as many whole frames of the bytes as fit; returns the bytes kept.
  int32_t StoreData(const uint8_t* source, int32_t length);
  // Copies out the bytes stored now, at most `room`, and removes them;
  // returns their count.
  int32_t GetData(uint8_t* destination, int32_t room);
  int32_t GetCurrentSize() const;
  int32_t Capacity() const { return capacity_; }
  // Bytes dropped because the buffer was full, since it was made.
  uint64_t DroppedBytes() const { return dropped_.load(); }

 private:
  const int32_t capacity_;
  const uint32_t frameBytes_;
  uint8_t* data_;
  std::atomic<uint64_t> written_{0}, read_{0}, dropped_{0};
};
// The hand-over buffer of the running recording (made by CreateCaptureBuffer,
// deleted by the write thread when it ends).
extern TQTempBuffer* g_tempBuffer;
// The carry-over of captured bytes short of a whole sample block between two
// write steps (audio_io/analysis_read.h cuts the data), two blocks large.
extern uint8_t* g_pAudioOverflowBuffer;
extern uint32_t g_nAudioOverflowBytes;
// Signalled by the input callback after every device buffer.
extern MPSemaphoreID TQWriteWaveFileDataThreadSemaphore;

// Whether the device delivers data: set by the recording control before it
// starts the device; the write thread runs while it is set.
extern std::atomic<bool> g_bRecording;

// The device buffer's frames: converted to the recording's format and
// handed over. Called on the device's thread.
void AudioInputCallback(const int16_t* interleaved, uint32_t frames);
// Called once on the device's thread when the device goes away during a
// recording; the recording control installs what it does.
extern void (*g_TQCaptureDeviceLost)();
