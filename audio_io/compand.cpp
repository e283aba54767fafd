// Companding, centring and the plug-in capture operations (see compand.h).
#include "audio_io/compand.h"

#include <cstdlib>
#include <string>

#include "audio_io/audio_io_calls.h"
#include "audio_io/raw_wave.h"
#include "audio_io/wave_loader.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "song/song_model.h"
#include "song/waveview_calls.h"

// Companding runs over the 8-bit samples in g_TQRawWave: CompandWaveform measures blocks through
// getWaveformAmplitude, turns the loudest block of a stretch into a gain, and has CompandBlock
// rewrite the samples in place. TQCentreWave stands apart and works on the caller's own buffer.
// The plug-in operations share the capture flags and the session counter: the stop calls set flags
// or wake the wave opening thread, and TQClearUpVSTSession writes the MIDI files and ends the
// capture. The two stored file names are owned here and released with std::free.
int32_t g_TQVSTSessionCounter = 0;
char16_t* g_TQVSTLastMIDINoteFilename = nullptr;
char16_t* g_TQVSTLastMIDIBendFilename = nullptr;

namespace {

constexpr int32_t kCompandTarget = 48;  // mean deviation a stretch is brought to
constexpr int32_t kCompandSoftening = 8;
constexpr int64_t kVSTFileWait = 100;    // centiseconds
constexpr size_t kNameUnits = kPathMax;  // a path, terminator included

// Divides by the channel count only when stereo data are retained: 16000 samples in two channels
// give 8000. A missing format or a channel count of 0 counts as 1, which keeps the division valid.
uint32_t perChannelSamples() {
  const uint32_t samples = g_TQRawWave.bufferSamples;
  const uint32_t channels = g_TQRawWave.format && g_TQRawWave.format->channels ? g_TQRawWave.format->channels : 1;
  return g_TQCanRetainStereoData ? samples / channels : samples;
}

// g_TQInputWaveFile with its last four units replaced by suffix.
std::u16string inputWaveWith(const char16_t* suffix) {
  // The four units are taken to be the extension with its dot. A name shorter than that becomes
  // empty, so the result is the suffix alone.
  std::u16string name(g_TQInputWaveFile);
  name.resize(name.size() >= 4 ? name.size() - 4 : 0);
  return name + suffix;
}

// The copy stops one unit short of the zero-filled buffer, so the result is terminated even when a
// long text is cut. Null when the allocation fails; the caller frees it.
char16_t* ownedName(const std::u16string& text) {
  auto* name = static_cast<char16_t*>(std::calloc(kNameUnits, sizeof(char16_t)));
  if (name) text.copy(name, kNameUnits - 1);
  return name;
}

}  // namespace

// The mean distance from the 8-bit midpoint 128. A block cut off by the end of the wave is
// averaged over the samples it has, and one past the end gives 0. The start is computed in 64 bits
// so that a large block number can't wrap.
uint32_t getWaveformAmplitude(uint32_t block, uint32_t blockSize) {
  const uint8_t* s = g_TQRawWave.samples8;
  if (!s) return 0;
  const uint64_t first = static_cast<uint64_t>(block) * blockSize;
  uint64_t end = first + blockSize;
  if (end > perChannelSamples()) end = perChannelSamples();
  if (first >= end) return 0;
  uint64_t sum = 0;
  for (uint64_t i = first; i < end; ++i) sum += static_cast<uint64_t>(std::abs(s[i] - 128));
  return static_cast<uint32_t>(sum / (end - first)) & 0xFF;
}

// Each extend flag widens the range by half a stretch: with 250-sample blocks and 32 blocks a
// stretch, that is 16 blocks or 4000 samples. The range is then cut to the wave.
void CompandBlock(uint32_t firstBlock, uint32_t lastBlock, uint32_t n, uint32_t s, float gain, bool before,
                  bool after) {
  uint8_t* samples = g_TQRawWave.samples8;
  if (!samples) return;
  const int64_t h = s / 2;
  int64_t from = static_cast<int64_t>(n) * (before ? static_cast<int64_t>(firstBlock) - h : firstBlock);
  if (from < 0) from = 0;
  int64_t to = static_cast<int64_t>(n) * (after ? static_cast<int64_t>(lastBlock) + h : lastBlock);
  if (to > perChannelSamples()) to = perChannelSamples();
  for (int64_t i = from; i < to; ++i) {
    float scaled = (samples[i] - 128) * gain;
    // Clamping before the conversion keeps the result within 0 to 255; without it a loud sample
    // would wrap round to the opposite side.
    if (scaled < -128.0f) scaled = -128.0f;
    if (scaled > 127.0f) scaled = 127.0f;
    samples[i] = static_cast<uint8_t>(128 + static_cast<int32_t>(scaled));
  }
}

void CompandWaveform() {
  const uint32_t rate = TQCurrentTrack().waveFormat.samplesPerSec;
  // At 8000 samples a second a block has 250 samples and a stretch 32 blocks. A rate below 32
  // gives n = 0, so no stretch is visited and the warning appears.
  const uint32_t n = rate >> 5;
  const uint32_t blocks = n ? perChannelSamples() / n : 0;
  const uint32_t s = n ? rate / n : 0;
  bool any = false;
  for (uint32_t first = 0; s && first < blocks; first += s) {
    const uint32_t last = first + s < blocks ? first + s : blocks;
    uint32_t loudest = 0;
    for (uint32_t b = first; b < last; ++b) {
      const uint32_t a = getWaveformAmplitude(b, n);
      if (a > loudest) loudest = a;
    }
    if (loudest == 0) continue;
    any = true;
    // A loudest mean of 4 gives a gain of 48 / 12 = 4, one of 40 leaves the level as it is, and
    // one of 88 halves it.
    CompandBlock(first, last, n, s, static_cast<float>(kCompandTarget) / (loudest + kCompandSoftening), first > 0,
                 true);
  }
  if (!any) Error_Report(0, u"The Waveform Input levels are too low to effectively compand.");
}

// One mean is taken over all samples, whatever their channel, and division truncates it towards
// zero. A trailing odd byte of 16-bit data is left alone, and 16-bit data must be aligned for
// int16_t.
void TQCentreWave(uint32_t bits, uint8_t* data, uint32_t bytes) {
  if (!data || (bits != 8 && bits != 16)) return;
  const uint32_t count = bytes / (bits / 8);
  if (count == 0) return;
  int64_t sum = 0;
  if (bits == 8) {
    for (uint32_t i = 0; i < count; ++i) sum += data[i] - 128;
    const int64_t m = sum / count;
    for (uint32_t i = 0; i < count; ++i) {
      const int64_t v = data[i] - m;
      data[i] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
  } else {
    auto* s = reinterpret_cast<int16_t*>(data);
    for (uint32_t i = 0; i < count; ++i) sum += s[i];
    const int64_t m = sum / count;
    for (uint32_t i = 0; i < count; ++i) {
      const int64_t v = s[i] - m;
      s[i] = static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
    }
  }
}

// The mode opens only an existing file, so this retries until one appears or about a second has
// passed. At least one attempt is made. The caller closes the file, which is positioned for
// appending.
FILE* TQOpenVSTOutputMIDIFile() {
  const std::string path = Filename_SemiPosixToPosix(inputWaveWith(u".mid").c_str());
  const int64_t limit = Time_Monotonic() + kVSTFileWait;
  for (;;) {
    if (FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb+")) {
      std::fseek(f, 0, SEEK_END);
      return f;
    }
    if (Time_Monotonic() >= limit) return nullptr;
    NTSleep(10);
  }
}

void TQAddMIDIBufferNotesToVSTMIDIFile(float) {}

void TQDeleteLastVSTMIDIFiles() {
  for (char16_t** name : {&g_TQVSTLastMIDINoteFilename, &g_TQVSTLastMIDIBendFilename}) {
    if (*name && File_Exists(*name)) File_Delete(*name);
    std::free(*name);
    *name = nullptr;
  }
}

int TQClearUpVSTSession() {
  if (!g_TQStopOpeningWaveImmediately) {
    std::free(g_TQVSTLastMIDINoteFilename);
    std::free(g_TQVSTLastMIDIBendFilename);
    g_TQVSTLastMIDINoteFilename = ownedName(inputWaveWith(u"_MIDINotes.mid"));
    g_TQVSTLastMIDIBendFilename = ownedName(inputWaveWith(u"_MIDIBends.mid"));
    if (g_TQVSTLastMIDINoteFilename) AudioIo_Calls().SaveMIDINoteFile(g_TQVSTLastMIDINoteFilename);
    if (g_TQVSTLastMIDIBendFilename) AudioIo_Calls().SaveMIDIBendFile(g_TQVSTLastMIDIBendFilename);
  }
  g_TQCapturingVSTWave = false;
  AudioIo_Calls().SetTrayIconIcon();
  return 1;
}

// The counter goes down even when no capture is running, so starts and stops must pair up.
int TQStopVSTDataCapture() {
  if (g_TQApplicationActive) return 0;
  Waveview_Calls().TQHideMeter();
  if (--g_TQVSTSessionCounter < 0) {
    Msgs_Report(0, kMsgVSTSessionUnderflow);
    return 0;
  }
  if (!g_TQCapturingVSTWave) return 0;
  if (g_TQInitialisedVSTSession) {
    // The flags change before the thread is resumed, so that it finds the finalising state when it
    // wakes.
    g_TQFinalisingVSTSession = true;
    g_TQInitialisedVSTSession = false;
    if (TQpOpenWaveFileDataThread) TQpOpenWaveFileDataThread->ResumeThread();
  } else {
    g_TQCapturingVSTWave = false;
    AudioIo_Calls().SetTrayIconIcon();
  }
  return 1;
}

int TQImmediatelyStopVSTDataCapture(const char16_t* path) {
  if (path && File_Exists(path)) File_Delete(path);
  if (!g_TQApplicationActive && g_TQCapturingVSTWave) {
    // TQClearUpVSTSession reads this flag and then saves no MIDI files.
    g_TQStopOpeningWaveImmediately = true;
    return 1;
  }
  return 0;
}

void UpdateCaptureOffset(uint32_t, uint32_t) {}
