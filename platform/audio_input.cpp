// The sound input stand-in (see audio_input.h): PortAudio's input devices
// and one input stream, or the in-memory device's delivery thread.
#include "platform/audio_input.h"

#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/sound_system.h"

namespace audio_input {

namespace {

// Captures 16-bit sound from one of two kinds of device and hands each buffer to a callback on the
// device's own thread. Start ends any earlier run, stores the callbacks in the one process-wide
// State, then opens a PortAudio stream or launches a delivery thread, as the chosen source asks.
// Both paths report an unexpected end through notifyLost, which Stop silences by setting a flag
// first. The callbacks are read on the device's thread without a lock, so they must not change
// while a capture runs.
constexpr const char* kNoDevice = "there is no sound input device";
constexpr const char* kMemoryId = "memory";
constexpr const char* kMemoryName = "In-memory input";
// The rates a system device is asked about.
constexpr double kTriedRates[] = {8000, 11025, 22050, 44100, 48000};
// PortAudio takes any buffer size; these bound what we ask for.
constexpr uint32_t kSystemMinBufferFrames = 64;
constexpr uint32_t kSystemMaxBufferFrames = 8192;

struct State {
  std::mutex lock;       // guards everything below but the atomics and the streams
  std::mutex streamLock;  // held to start or stop a stream: two threads may stop at once
  Source source = Source::kSystem;
  CaptureFn capture;
  LostFn lost;
  bool paReady = false;
  PaStream* stream = nullptr;
  std::atomic<bool> stopping{false};
  std::atomic<bool> lostOnce{false};
  // The in-memory device.
  MemoryDevice memory;
  Format memoryFormat;
  std::thread deliverer;
  std::atomic<bool> delivering{false};
  std::atomic<bool> memoryLost{false};
  std::atomic<uint64_t> delivered{0};
};

// Built on first use. Destroying a thread that is still joinable ends the process, so an in-memory
// run must be ended with Stop before exit.
State& state() {
  static State s;
  return s;
}

bool initialisePortAudio(State& s, std::string* error) {
  if (s.paReady) return true;
  if (!sound_system::StartPortAudio()) {
    if (error) *error = "the sound system could not be started";
    return false;
  }
  s.paReady = true;
  return true;
}

void notifyLost(State& s) {
  // exchange returns the old value, so of several calls in a run just the first gets through.
  // Testing stopping first keeps a requested end from counting as a loss.
  if (s.stopping || s.lostOnce.exchange(true)) return;
  if (s.lost) s.lost();
}

// ---------------------------------------------------------------------------
// PortAudio

std::vector<Device> systemDevices(std::string* error) {
  State& s = state();
  std::vector<Device> out;
  if (!initialisePortAudio(s, error)) return out;
  const PaDeviceIndex n = Pa_GetDeviceCount();
  for (PaDeviceIndex i = 0; i < n; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (!info || info->maxInputChannels <= 0) continue;
    Device d;
    // The id is PortAudio's own index in decimal, which startSystem parses back. Devices without
    // input are skipped, so ids can have gaps: with an output at 0 and a microphone at 1 the list
    // holds just "1".
    d.id = std::to_string(i);
    d.name = info->name ? info->name : "";
    d.channels = info->maxInputChannels;
    d.minBufferFrames = kSystemMinBufferFrames;
    d.maxBufferFrames = kSystemMaxBufferFrames;
    PaStreamParameters in{};
    in.device = i;
    // Rates are probed in mono, so a listed rate is no proof that the device takes it with more
    // channels.
    in.channelCount = 1;
    in.sampleFormat = paInt16;
    in.suggestedLatency = info->defaultHighInputLatency;
    for (double rate : kTriedRates)
      if (Pa_IsFormatSupported(&in, nullptr, rate) == paFormatIsSupported) d.rates.push_back(rate);
    out.push_back(std::move(d));
  }
  if (out.empty() && error) *error = kNoDevice;
  return out;
}

int systemCallback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void* user) {
  auto* s = static_cast<State*>(user);
  if (input && s->capture) s->capture(static_cast<const int16_t*>(input), static_cast<uint32_t>(frames));
  return paContinue;
}

// The stream ended without being asked to: the device went away.
void systemFinished(void* user) { notifyLost(*static_cast<State*>(user)); }

bool startSystem(State& s, const std::string& id, const Format& f, std::string* error) {
  if (!initialisePortAudio(s, error)) return false;
  PaDeviceIndex device = Pa_GetDefaultInputDevice();
  if (!id.empty()) {
    char* end = nullptr;
    const long wanted = std::strtol(id.c_str(), &end, 10);
    // The whole id must be a number in range; otherwise the default device stays chosen. "2" picks
    // device 2 if there are at least three, while "2x" or "memory" falls back to the default.
    if (end && *end == 0 && wanted >= 0 && wanted < Pa_GetDeviceCount()) device = static_cast<PaDeviceIndex>(wanted);
  }
  const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
  if (!info || info->maxInputChannels <= 0) {
    if (error) *error = kNoDevice;
    return false;
  }
  PaStreamParameters in{};
  in.device = device;
  in.channelCount = f.channels;
  in.sampleFormat = paInt16;
  in.suggestedLatency = info->defaultHighInputLatency;
  PaStream* stream = nullptr;
  PaError e = Pa_OpenStream(&stream, &in, nullptr, f.rate, f.bufferFrames, paClipOff, systemCallback, &s);
  // PortAudio takes this callback only while the stream is not running, so it is set before the
  // start.
  if (e == paNoError) e = Pa_SetStreamFinishedCallback(stream, systemFinished);
  if (e == paNoError) e = Pa_StartStream(stream);
  if (e != paNoError) {
    if (stream) Pa_CloseStream(stream);
    if (error) *error = std::string("the sound input device could not be opened: ") + Pa_GetErrorText(e);
    return false;
  }
  s.stream = stream;
  return true;
}

// ---------------------------------------------------------------------------
// The in-memory device

void deliver(State* s) {
  const Format f = s->memoryFormat;
  const size_t width = static_cast<size_t>(f.channels);
  std::vector<int16_t> buffer(f.bufferFrames * width);
  // 256 frames at 22050 Hz and speed 50 give 256 / 22050 / 50, about 0.23 ms a buffer. The lower
  // bound on speed keeps zero or a negative value out of the division.
  const double seconds = static_cast<double>(f.bufferFrames) / f.rate / std::max(s->memory.speed, 1e-3);
  const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(seconds));
  auto next = std::chrono::steady_clock::now();
  size_t at = 0;
  while (s->delivering) {
    if (s->memoryLost) {
      notifyLost(*s);
      return;
    }
    std::fill(buffer.begin(), buffer.end(), int16_t{0});
    const std::vector<int16_t>& from = s->memory.samples;
    // A buffer the samples only partly fill keeps its zeros at the end: 300 mono samples in
    // buffers of 128 frames are taken as 128, 128 and 44, then 0 from there on. at never passes
    // the end, so the iterator below stays valid.
    const size_t take = at < from.size() ? std::min(buffer.size(), from.size() - at) : 0;
    std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(at), take, buffer.begin());
    at += take;
    s->capture(buffer.data(), f.bufferFrames);
    s->delivered += f.bufferFrames;
    next += period;
    std::this_thread::sleep_until(next);
  }
}

bool startMemory(State& s, const Format& f, std::string* error) {
  const MemoryDevice& m = s.memory;
  const bool rateOk = std::find(m.rates.begin(), m.rates.end(), static_cast<double>(f.rate)) != m.rates.end();
  if (!rateOk || f.channels < 1 || f.channels > m.channels || f.bufferFrames == 0) {
    if (error) *error = "the sound input device cannot capture in that format";
    return false;
  }
  s.memoryFormat = f;
  // Reset before the thread exists: an old loss would end the new run at once, and so would
  // delivering still being false.
  s.memoryLost = false;
  s.delivered = 0;
  s.delivering = true;
  s.deliverer = std::thread(deliver, &s);
  return true;
}

}  // namespace

void UseSource(Source source) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.source = source;
}

Source CurrentSource() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.source;
}

std::vector<Device> Devices(std::string* error) {
  switch (CurrentSource()) {
    case Source::kSystem:
      return systemDevices(error);
    case Source::kMemory: {
      State& s = state();
      std::lock_guard<std::mutex> guard(s.lock);
      Device d{kMemoryId, kMemoryName, s.memory.channels, s.memory.rates, s.memory.minBufferFrames,
               s.memory.maxBufferFrames};
      return {d};
    }
    case Source::kNone:
      break;
  }
  if (error) *error = kNoDevice;
  return {};
}

bool Start(const std::string& deviceId, const Format& format, CaptureFn capture, LostFn lost, std::string* error) {
  // Stop takes streamLock itself, and the mutex is not recursive, so this must come before the
  // guard. Even a call refused below has ended the earlier run.
  Stop();
  State& s = state();
  std::lock_guard<std::mutex> guard(s.streamLock);
  if (!capture) {
    if (error) *error = "nothing takes the captured sound";
    return false;
  }
  s.capture = std::move(capture);
  s.lost = std::move(lost);
  s.stopping = false;
  s.lostOnce = false;
  switch (CurrentSource()) {
    case Source::kSystem:
      return startSystem(s, deviceId, format, error);
    case Source::kMemory:
      return startMemory(s, format, error);
    case Source::kNone:
      break;
  }
  if (error) *error = kNoDevice;
  return false;
}

void Stop() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.streamLock);
  // Set before the stream is stopped, because PortAudio calls systemFinished for a requested stop
  // too.
  s.stopping = true;
  if (s.stream) {
    Pa_StopStream(s.stream);
    Pa_CloseStream(s.stream);
    s.stream = nullptr;
  }
  // Still joinable after a loss has ended the loop, so the thread is joined then as well. Because
  // of the join, the in-memory device's callbacks must not call Stop.
  if (s.deliverer.joinable()) {
    s.delivering = false;
    s.deliverer.join();
  }
}

bool Running() {
  State& s = state();
  return s.stream != nullptr || s.delivering;
}

void SetMemoryDevice(MemoryDevice device) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.memory = std::move(device);
}

// The delivery thread notices at its next turn; startMemory clears the flag, so a call before
// Start has no effect.
void LoseMemoryDevice() { state().memoryLost = true; }

uint64_t MemoryFramesDelivered() { return state().delivered; }

}  // namespace audio_input
