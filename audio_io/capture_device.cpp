// The audio input device (see capture_device.h): the device list, capture
// formats, the buffer size in whole sample blocks, the device's start and
// stop, and the input callback that hands frames to the write thread
// through the lock-free TQTempBuffer.
#include "audio_io/capture_device.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio_io/raw_wave.h"
#include "platform/audio_input.h"
#include "runtime/text.h"
#include "song/engine_settings.h"
#include "song/song_model.h"

// Picks an input device, records a capture format for it, sizes its buffer and passes the samples
// it delivers to a consumer thread. ConfigureAU fills configured and MatchFrameRateToFreqBlock
// sets bufferFrames; StartOrStopRecord refuses to start before both have succeeded. While the
// device runs, AudioInputCallback converts samples where needed, stores them in g_tempBuffer and
// signals the semaphore. The ring has one writer and one reader, each advancing only its own
// counter. TQScanAvailableInputFormats probes through the same configured state, so a completed
// scan must be followed by a new ConfigureAU before a start.
int32_t g_nInputDevices = 0;
char16_t g_InputDeviceName[kTQMaxInputDevices][kTQInputDeviceNameUnits] = {};
uint8_t g_TQInputWaveQualitySupported[kTQInputFormats] = {};
uint32_t g_bytesPerFrame = 0;
uint8_t* g_pAudioOverflowBuffer = nullptr;
uint32_t g_nAudioOverflowBytes = 0;
TQTempBuffer* g_tempBuffer = nullptr;
MPSemaphoreID TQWriteWaveFileDataThreadSemaphore = nullptr;
std::atomic<bool> g_bRecording{false};
void (*g_TQCaptureDeviceLost)() = nullptr;

namespace {

// Failure statuses of the device layer.
constexpr int kNoDevice = -1;            // no input device to record from
constexpr int kUnsupportedFormat = -50;  // the device cannot take that rate or layout
constexpr int kDeviceFailed = -10863;    // the device refused to start

constexpr uint32_t kFormatRates[] = {48000, 44100, 22050, 11025, 8000};  // Hz, by index / 4
constexpr uint16_t kFormatBits[] = {8, 16, 8, 16};                       // by index % 4
constexpr uint16_t kFormatChannels[] = {1, 1, 2, 2};

// The ids of the listed devices, in the order of g_InputDeviceName.
std::vector<std::string> inputDeviceIds;

// The format ConfigureAU set and the buffer size MatchFrameRateToFreqBlock
// chose.
struct Configured {
  bool ready = false;
  std::string deviceId;
  uint32_t rate = 0;
  uint16_t channels = 0, bits = 0;
};
Configured configured;
uint32_t bufferFrames = 0;
// The callback's conversion target, allocated before the device starts.
std::vector<uint8_t> converted;

// The device to record from: the chosen one of the list, or the system's
// default input when the list is empty. False when there is none.
bool currentInputDevice(audio_input::Device* device) {
  std::string error;
  const std::vector<audio_input::Device> all = audio_input::Devices(&error);
  if (all.empty()) return false;
  // The device is looked up by its stored id, since the system's order may have changed since the
  // list was built. A choice that is negative or past the end falls through to the first device; a
  // listed one that has gone yields false, not a substitute.
  if (g_nInputDevices > 0 && g_TQCurrentInputDevice >= 0 &&
      g_TQCurrentInputDevice < static_cast<int32_t>(inputDeviceIds.size())) {
    for (const audio_input::Device& d : all)
      if (d.id == inputDeviceIds[static_cast<size_t>(g_TQCurrentInputDevice)]) {
        *device = d;
        return true;
      }
    return false;
  }
  *device = all.front();
  return true;
}

bool deviceTakesRate(const audio_input::Device& d, uint32_t rate) {
  return std::any_of(d.rates.begin(), d.rates.end(), [rate](double r) { return r == rate; });
}

void deviceLost() {
  // The handler is read at the moment of the loss, so it can be installed or cleared after the
  // start; null means nobody is told.
  if (g_TQCaptureDeviceLost) g_TQCaptureDeviceLost();
}

}  // namespace

// ---------------------------------------------------------------------------
// Devices and formats

void enumerateRecordingDevices() {
  g_nInputDevices = 0;
  inputDeviceIds.clear();
  std::string error;
  for (const audio_input::Device& d : audio_input::Devices(&error)) {
    if (g_nInputDevices >= kTQMaxInputDevices) break;
    // Skipped devices take no slot, so g_InputDeviceName and inputDeviceIds stay in step and a
    // name's position finds its id.
    if (d.channels <= 0) continue;
    if (d.name.empty()) {
      std::fprintf(stderr, "enumerateRecordingDevices - device name is broken\n");
      continue;
    }
    const std::u16string name = Uni_FromUTF8(d.name);
    const size_t units = std::min<size_t>(name.size(), kTQInputDeviceNameUnits - 1);
    std::copy_n(name.begin(), units, g_InputDeviceName[g_nInputDevices]);
    g_InputDeviceName[g_nInputDevices][units] = 0;
    inputDeviceIds.push_back(d.id);
    ++g_nInputDevices;
  }
}

bool TQCaptureDeviceAvailable() {
  audio_input::Device device;
  return currentInputDevice(&device);
}

bool GetWaveFormatFromIndex(int index, tWAVEFORMATEX* format) {
  if (index < 0 || !format) return false;
  const int rate = index / 4, layout = index % 4;
  // From index 20 on there is no rate entry, but the layout still applies: 21 gives 16-bit mono,
  // and the byte rate below uses whatever rate the caller had set.
  if (rate < static_cast<int>(std::size(kFormatRates))) format->samplesPerSec = kFormatRates[rate];
  format->channels = kFormatChannels[layout];
  format->bitsPerSample = kFormatBits[layout];
  format->blockAlign = static_cast<uint16_t>(format->bitsPerSample / 8 * format->channels);
  format->avgBytesPerSec = format->blockAlign * format->samplesPerSec;
  return true;
}

int TQScanAvailableInputFormats() {
  std::fill(std::begin(g_TQInputWaveQualitySupported), std::end(g_TQInputWaveQualitySupported), uint8_t{0});
  audio_input::Device device;
  if (!currentInputDevice(&device)) {
    std::fprintf(stderr, "TQScanAvailableInputFormats - failed to get current input device %i\n", kNoDevice);
    return kNoDevice;
  }
  for (int index = 0; index < kTQInputFormats; ++index) {
    tWAVEFORMATEX f{};
    GetWaveFormatFromIndex(index, &f);
    if (f.channels != 1) continue;  // stereo is never captured
    // SetSampleRate goes first, so ConfigureAU is reached only for listed rates and the scan does
    // not overwrite configured for the others.
    if (SetSampleRate(f.samplesPerSec, false) == 0 && ConfigureAU(f) == 0 && deviceTakesRate(device, f.samplesPerSec))
      g_TQInputWaveQualitySupported[index] = 1;
  }
  // The probes left the last accepted format in configured, which nobody chose; clearing ready
  // makes a start wait for ConfigureAU to set the wanted one.
  configured.ready = false;
  return 0;
}

// Checks the rate and stores nothing: the rate takes effect through ConfigureAU, which does not
// check it. The scan passes log as false because a missing rate is an ordinary result there.
int SetSampleRate(uint32_t rate, bool log) {
  audio_input::Device device;
  if (!currentInputDevice(&device)) {
    if (log) std::fprintf(stderr, "SetSampleRate - failed to get current input device. %i\n", kNoDevice);
    return kNoDevice;
  }
  if (!deviceTakesRate(device, rate)) {
    if (log) std::fprintf(stderr, "SetSampleRate - could not set sample rate - Unsupported format. %i\n", kUnsupportedFormat);
    return kUnsupportedFormat;
  }
  return 0;
}

int ConfigureAU(const tWAVEFORMATEX& format) {
  audio_input::Device device;
  if (!currentInputDevice(&device)) {
    std::fprintf(stderr, "ConfigureAU - failed to get current input device %i\n", kNoDevice);
    return kNoDevice;
  }
  if ((format.bitsPerSample != 8 && format.bitsPerSample != 16) || format.channels < 1 ||
      format.channels > device.channels) {
    std::fprintf(stderr, "ConfigureAU - Could not set current input device %i\n", kUnsupportedFormat);
    return kUnsupportedFormat;
  }
  // The id is stored with the format, so a start opens the device checked here even if the choice
  // in the list changes in between.
  configured = Configured{true, device.id, format.samplesPerSec, format.channels, format.bitsPerSample};
  g_bytesPerFrame = static_cast<uint32_t>(format.bitsPerSample / 8 * format.channels);
  return 0;
}

// Two sample widths are in play: b, from the raw wave, measures what the device delivers, and
// trackBits sets the step by which a too-small buffer grows. A width of 0 counts as unset; b then
// becomes 16 and trackBits becomes b.
int MatchFrameRateToFreqBlock(uint32_t bytesPerFrame) {
  const TunewrightTrack& track = TQCurrentTrack();
  const uint32_t N = track.sampleBlockSize;
  const uint32_t b = g_TQRawWave.format && g_TQRawWave.format->bitsPerSample ? g_TQRawWave.format->bitsPerSample : 16;
  const uint32_t trackBits = track.waveFormat.bitsPerSample ? track.waveFormat.bitsPerSample : b;
  // Renewed before the device checks, so a failed sizing also discards carried-over bytes. Blocks
  // of 1024 samples at 16 bits need 2 * 1024 * 16 / 8 = 4096 bytes.
  std::free(g_pAudioOverflowBuffer);
  g_pAudioOverflowBuffer = static_cast<uint8_t*>(std::malloc(std::max<size_t>(1, size_t{2} * N * b / 8)));
  g_nAudioOverflowBytes = 0;

  audio_input::Device device;
  if (!currentInputDevice(&device)) {
    std::fprintf(stderr, "MatchFrameRateToFreqBlock - failed to get current input device %i\n", kNoDevice);
    return kNoDevice;
  }
  // N and bytesPerFrame are divisors below, so zeros have to be turned away here.
  if (bytesPerFrame == 0 || N == 0 || device.maxBufferFrames == 0 || device.minBufferFrames > device.maxBufferFrames) {
    std::fprintf(stderr, "MatchFrameRateToFreqBlock - failed to get kAudioDevicePropertyBufferFrameSizeRange %i\n",
                 kUnsupportedFormat);
    return kUnsupportedFormat;
  }
  // As large as the device allows, then trimmed to whole sample blocks.
  bufferFrames = device.maxBufferFrames;
  uint64_t bytes = uint64_t{bufferFrames} * bytesPerFrame;
  const uint64_t samples = bytes * 8 / b;
  // For a maximum of 3000 frames of 2 bytes and N = 1024, 3000 % 1024 = 952 samples or 1904 bytes
  // are over; 4096 bytes remain, which is 2048 frames.
  const uint64_t leftover = samples % N * b / 8;
  if (leftover == 0) return 0;
  bytes -= leftover;
  uint64_t frames = bytes / bytesPerFrame;
  // Trimming can fall below the device's minimum. In a range of 1100 to 1500 the trim gives 1024
  // frames, and one more block makes 2048.
  while (frames < device.minBufferFrames) {
    bytes += uint64_t{N} * trackBits / 8;
    frames = bytes / bytesPerFrame;
  }
  // The grown size is past the range, so bufferFrames keeps the maximum set above, 1500 in that
  // example, and the sizing still succeeds.
  if (frames > device.maxBufferFrames) return 0;
  bufferFrames = static_cast<uint32_t>(frames);
  return 0;
}

uint32_t TQCaptureBufferFrames() { return bufferFrames; }

int StartOrStopRecord(bool start) {
  if (!start) {
    audio_input::Stop();
    return 0;
  }
  if (!configured.ready || bufferFrames == 0) {
    std::fprintf(stderr, "AudioOutputUnitStart() failed with error %i\n", kNoDevice);
    return kNoDevice;
  }
  // Allocated here so that the callback need not allocate on the device's thread. An 8-bit frame
  // has one byte a channel, so this holds exactly one full device buffer.
  converted.assign(size_t{bufferFrames} * g_bytesPerFrame, 0);
  audio_input::Format format{configured.rate, configured.channels, bufferFrames};
  std::string error;
  if (!audio_input::Start(configured.deviceId, format, AudioInputCallback, deviceLost, &error)) {
    std::fprintf(stderr, "AudioOutputUnitStart() failed with error %i (%s)\n", kDeviceFailed, error.c_str());
    return kDeviceFailed;
  }
  return 0;
}

int TQGetCaptureDeviceFormat(uint16_t* channels, uint16_t* bits, uint32_t* rate) {
  if (!configured.ready) return kNoDevice;
  if (channels) *channels = configured.channels;
  if (bits) *bits = configured.bits;
  if (rate) *rate = configured.rate;
  return 0;
}

// ---------------------------------------------------------------------------
// The hand-over

TQTempBuffer::TQTempBuffer(int32_t capacity, uint32_t frameBytes)
    : capacity_(std::max(0, capacity)),
      frameBytes_(frameBytes ? frameBytes : 1),
      data_(new uint8_t[static_cast<size_t>(std::max(1, capacity))]) {}

TQTempBuffer::~TQTempBuffer() { delete[] data_; }

// written_ and read_ count bytes since the ring was made and are not reset at its end. Their
// difference is the fill level, and a count modulo the capacity is the position, so a full ring
// and an empty one differ without a spare byte.
int32_t TQTempBuffer::StoreData(const uint8_t* source, int32_t length) {
  if (length <= 0) return 0;
  // The producer's own counter needs no ordering. The acquire on read_ pairs with GetData's
  // release: space counted as free has been copied out before it is overwritten.
  const uint64_t w = written_.load(std::memory_order_relaxed);
  const uint64_t r = read_.load(std::memory_order_acquire);
  const uint64_t room = static_cast<uint64_t>(capacity_) - (w - r);
  uint64_t take = std::min<uint64_t>(static_cast<uint64_t>(length), room);
  // Cut to whole frames once the room is known: with 4 bytes free and 2-byte frames, an offer of 7
  // keeps 4 and drops 3.
  take -= take % frameBytes_;
  const size_t at = static_cast<size_t>(w % static_cast<uint64_t>(capacity_ ? capacity_ : 1));
  // With capacity 10 and 16 bytes written so far, the position is 6: 8 bytes go in as 4 at the end
  // and 4 at the front.
  const size_t first = std::min<size_t>(take, static_cast<size_t>(capacity_) - at);
  std::memcpy(data_ + at, source, first);
  std::memcpy(data_, source + first, take - first);
  written_.store(w + take, std::memory_order_release);
  if (take < static_cast<uint64_t>(length)) dropped_ += static_cast<uint64_t>(length) - take;
  return static_cast<int32_t>(take);
}

int32_t TQTempBuffer::GetData(uint8_t* destination, int32_t room) {
  const uint64_t r = read_.load(std::memory_order_relaxed);
  const uint64_t w = written_.load(std::memory_order_acquire);
  uint64_t take = std::min<uint64_t>(w - r, static_cast<uint64_t>(std::max(0, room)));
  take -= take % frameBytes_;
  // This return also keeps the modulo below from dividing by a capacity of 0, as such a ring
  // stores nothing.
  if (take == 0) return 0;
  const size_t at = static_cast<size_t>(r % static_cast<uint64_t>(capacity_));
  const size_t first = std::min<size_t>(take, static_cast<size_t>(capacity_) - at);
  std::memcpy(destination, data_ + at, first);
  std::memcpy(destination + first, data_, take - first);
  // Gives the space back to the producer. Done before the copies, it would let StoreData overwrite
  // bytes still being read.
  read_.store(r + take, std::memory_order_release);
  return static_cast<int32_t>(take);
}

int32_t TQTempBuffer::GetCurrentSize() const {
  // On the consumer's thread this is a lower bound for the next GetData, as the producer can only
  // add in the meantime.
  return static_cast<int32_t>(written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
}

// ---------------------------------------------------------------------------
// The input callback

void AudioInputCallback(const int16_t* interleaved, uint32_t frames) {
  TQTempBuffer* buffer = g_tempBuffer;
  if (!buffer || !interleaved) return;
  uint32_t values = frames * configured.channels;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(interleaved);
  // The shift keeps the high byte: -32768 becomes 0, 0 becomes 128 and 32767 becomes 255. 16-bit
  // samples are passed on unchanged.
  if (configured.bits == 8) {
    values = std::min<uint32_t>(values, static_cast<uint32_t>(converted.size()));
    // 8-bit samples are unsigned, silence at 128.
    for (uint32_t i = 0; i < values; ++i) converted[i] = static_cast<uint8_t>((interleaved[i] >> 8) + 128);
    bytes = converted.data();
  }
  buffer->StoreData(bytes, static_cast<int32_t>(values * (configured.bits / 8)));
  // Signalled even when the ring was full, so that the consumer wakes and makes room.
  if (TQWriteWaveFileDataThreadSemaphore) MPSignalSemaphore(TQWriteWaveFileDataThreadSemaphore);
}
