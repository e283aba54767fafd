// The sound output stand-in (see audio_output.h): PortAudio's default
// output stream, or a thread that pulls the frames into memory as fast as
// a device would.
#include "platform/audio_output.h"

#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "platform/sound_system.h"

namespace audio_output {

namespace {

// Plays stereo float frames from a render function, either through PortAudio's default output
// stream or on a thread that pulls them at the pace of real time and keeps a record. Start stops
// any earlier stream, stores the function and clears the record, then launches whichever output
// was chosen. The render function is called without the lock, so it must stay unchanged while a
// stream runs. The record outlives Stop and lasts until the next Start clears it.
struct State {
  std::mutex lock;  // guards everything below but the atomics
  Output output = Output::kDevice;
  RenderFn render;
  // The device stream.
  bool paReady = false;
  PaStream* stream = nullptr;
  // The in-memory stream.
  std::thread puller;
  std::atomic<bool> pulling{false};
  std::atomic<uint64_t> frames{0};
  float peak = 0.0f;
  std::vector<float> kept;
};

constexpr const char* kNoDevice = "there is no sound output device";

State& state() {
  static State s;
  return s;
}

// Records what the in-memory output took.
void keep(State& s, const float* samples, int frames) {
  std::lock_guard<std::mutex> guard(s.lock);
  for (int i = 0; i < frames * kChannels; ++i) s.peak = std::max(s.peak, std::fabs(samples[i]));
  // Samples left before the cap of 60 * 44100 * 2 = 5292000 floats. Once that is reached room is 0
  // and nothing more is kept, while peak and frames go on counting.
  const uint64_t room =
      kMemoryKeptFrames * kChannels - std::min<uint64_t>(s.kept.size(), kMemoryKeptFrames * kChannels);
  s.kept.insert(s.kept.end(), samples, samples + std::min<uint64_t>(room, uint64_t(frames) * kChannels));
  s.frames += uint64_t(frames);
}

void pull(State* s) {
  std::vector<float> buffer(size_t(kBufferFrames) * kChannels);
  // Multiplied in 64 bits before dividing: 512 * 1000000 / 44100 gives 11609 microseconds a
  // buffer.
  const auto period = std::chrono::microseconds(int64_t(kBufferFrames) * 1000000 / kRate);
  auto next = std::chrono::steady_clock::now();
  while (s->pulling) {
    // Cleared each time, since a render function may return without writing and the last buffer
    // would then be recorded again.
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    s->render(buffer.data(), kBufferFrames);
    keep(*s, buffer.data(), kBufferFrames);
    // Counted from the previous deadline and not from now, so time spent rendering does not slow
    // the pace.
    next += period;
    std::this_thread::sleep_until(next);
  }
}

int deviceCallback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void* user) {
  auto* s = static_cast<State*>(user);
  auto* out = static_cast<float*>(output);
  std::fill(out, out + frames * kChannels, 0.0f);
  s->render(out, static_cast<int>(frames));
  return paContinue;
}

bool startPortAudio(State& s, std::string* error) {
  if (!s.paReady) {
    if (!sound_system::StartPortAudio()) {
      if (error) *error = "the sound system could not be started";
      return false;
    }
    s.paReady = true;
  }
  return true;
}

bool startDevice(State& s, std::string* error) {
  if (!startPortAudio(s, error)) return false;
  if (Pa_GetDefaultOutputDevice() == paNoDevice) {
    if (error) *error = kNoDevice;
    return false;
  }
  PaStream* stream = nullptr;
  PaError e = Pa_OpenDefaultStream(&stream, 0, kChannels, paFloat32, kRate, kBufferFrames, deviceCallback, &s);
  if (e == paNoError) e = Pa_StartStream(stream);
  if (e != paNoError) {
    // The open may have succeeded and the start failed; s.stream is not set yet, so Stop could not
    // close it.
    if (stream) Pa_CloseStream(stream);
    if (error) *error = std::string("the sound output device could not be opened: ") + Pa_GetErrorText(e);
    return false;
  }
  s.stream = stream;
  return true;
}

}  // namespace

void UseOutput(Output output) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.output = output;
}

bool Start(RenderFn render, std::string* error) {
  Stop();
  State& s = state();
  if (!render) {
    if (error) *error = "nothing to play";
    return false;
  }
  s.render = std::move(render);
  Output output = Output::kDevice;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    output = s.output;
    s.frames = 0;
    s.peak = 0.0f;
    s.kept.clear();
  }
  if (output == Output::kNone) {
    if (error) *error = kNoDevice;
    return false;
  }
  if (output == Output::kDevice) return startDevice(s, error);
  // Must be true before the thread starts, or pull could leave its loop at once.
  s.pulling = true;
  s.puller = std::thread(pull, &s);
  return true;
}

bool DeviceAvailable() {
  State& s = state();
  Output output = Output::kDevice;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    output = s.output;
  }
  if (output != Output::kDevice) return output == Output::kMemory;
  // Asking starts PortAudio if needed, but opens no stream.
  return startPortAudio(s, nullptr) && Pa_GetDefaultOutputDevice() != paNoDevice;
}

void Stop() {
  State& s = state();
  if (s.stream) {
    Pa_StopStream(s.stream);
    Pa_CloseStream(s.stream);
    s.stream = nullptr;
  }
  // Joining makes sure the render function has returned for the last time; that function must
  // therefore not call Stop itself.
  if (s.puller.joinable()) {
    s.pulling = false;
    s.puller.join();
  }
}

bool Running() {
  State& s = state();
  return s.stream != nullptr || s.pulling;
}

uint64_t MemoryFrames() { return state().frames; }

float MemoryPeak() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.peak;
}

std::vector<float> MemorySamples() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.kept;
}

}  // namespace audio_output
