// The sound input stand-in: the system's input devices with their channels,
// sample rates and buffer sizes, and one running capture of 16-bit
// interleaved frames delivered in whole buffers of a fixed frame count to a
// callback on the device's own thread. On PortAudio, or - in the tests and
// headless runs - an in-memory device that plays back a buffer the test
// gave it at a chosen pace, then silence. With no device (a machine without
// sound input, as on CI) Devices lists none and Start says so.
//
// The callback must not block: the recorder hands the frames on through a
// lock-free ring (audio_io/capture_device.h). A device that goes away while
// capturing calls the lost notice once, on the device's thread.
// Subsystem code includes this header, never PortAudio's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace audio_input {

struct Device {
  std::string id;    // unique within a run; the in-memory device is "memory"
  std::string name;  // as the system names it
  int channels = 0;  // most input channels
  // The nominal rates the device accepts, each as a one-rate range.
  std::vector<double> rates;
  // The buffer sizes it accepts, frames.
  uint32_t minBufferFrames = 0, maxBufferFrames = 0;
};

// Where devices come from: the system (PortAudio), the in-memory device, or
// nowhere (a machine without input).
enum class Source { kSystem, kMemory, kNone };
void UseSource(Source source);
Source CurrentSource();

// The input devices, in the system's order; empty when there is none, with
// the reason in error.
std::vector<Device> Devices(std::string* error);

// Called on the device's thread with `frames` interleaved 16-bit frames.
using CaptureFn = std::function<void(const int16_t* interleaved, uint32_t frames)>;
using LostFn = std::function<void()>;

struct Format {
  uint32_t rate = 44100;
  int channels = 1;
  uint32_t bufferFrames = 1024;  // every callback delivers exactly this many frames
};

// Opens and starts the device of that id (empty: the default input) in the
// format. False, with the reason in error, when it cannot; nothing then runs.
bool Start(const std::string& deviceId, const Format& format, CaptureFn capture, LostFn lost, std::string* error);
// Stops the capture; the callback is not called after this returns.
void Stop();
bool Running();

// The in-memory device: its buffer-size range and rates, the frames it plays
// (interleaved, at the format's channels), and how many times faster than
// real time it delivers them (1: at a device's pace).
struct MemoryDevice {
  std::vector<int16_t> samples;
  std::vector<double> rates{8000, 11025, 22050, 44100, 48000};
  int channels = 1;
  uint32_t minBufferFrames = 64, maxBufferFrames = 8192;
  double speed = 1.0;
};
void SetMemoryDevice(MemoryDevice device);
// The in-memory device goes away: delivery stops and the lost notice runs.
void LoseMemoryDevice();
// Frames the in-memory device has delivered since it started.
uint64_t MemoryFramesDelivered();

}  // namespace audio_input
