// The sound output stand-in: one stream of stereo float frames at 44.1 kHz
// that a render function fills, played on the default sound device through
// PortAudio, or - in the tests and headless runs - pulled into memory at
// the pace of real time by a thread of its own, where the test reads what
// arrived. The score's MIDI player (midi_file_player.h) renders into it.
// Subsystem code includes this header, never PortAudio's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace audio_output {

inline constexpr uint32_t kRate = 44100;  // frames a second
inline constexpr int kChannels = 2;       // interleaved left, right
inline constexpr int kBufferFrames = 512;

// Fills `frames` interleaved stereo frames. Called on the output's thread.
using RenderFn = std::function<void(float* interleaved, int frames)>;

// Where streams go from now on: the sound device, memory, or nowhere (a
// machine without a sound device, as tests need it: Start then fails as
// it would there).
enum class Output { kDevice, kMemory, kNone };
void UseOutput(Output output);

// Starts the stream (stopping one that runs). False, with the reason in
// error, when no output device can be opened; nothing then runs.
bool Start(RenderFn render, std::string* error);
// Whether Start has somewhere to play: the system has a default output
// device (memory always has room; nowhere never does).
bool DeviceAvailable();
// Stops the stream; the render function is not called after this returns.
void Stop();
bool Running();

// The in-memory output: how many frames it took since the stream started,
// the largest absolute sample among them, and the first frames themselves
// (at most kMemoryKeptFrames, interleaved).
inline constexpr uint64_t kMemoryKeptFrames = 60ull * kRate;
uint64_t MemoryFrames();
float MemoryPeak();
std::vector<float> MemorySamples();

}  // namespace audio_output
