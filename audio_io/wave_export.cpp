// Wave export and waveform redraw levels (see wave_export.h).
#include "audio_io/wave_export.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "audio_io/raw_wave.h"
#include "audio_io/wave_file.h"
#include "audio_io/work_waves.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/save_file.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"

// Reads the current track's work wave, either copying a time range into a new wave file or
// reducing it to a table of loudness bytes. Both paths refuse to run during loading or capturing,
// then hold the wave file mutex while they decode the work wave, open it, read it, close it and
// encode it again. Once decoded, the work wave must be encoded again on each way out, failures
// included. The loudness table is a shared global that this code allocates and replaces.
uint8_t* g_TQWaveRedrawEntries = nullptr;
uint32_t g_TQWaveRedrawNEntries = 0;

namespace {

constexpr uint32_t kCopyPiece = 4096;        // bytes per copy step
constexpr double kFullScaleRMS = 23166.269;  // RMS that maps to 255
constexpr double kMaxRedrawGain = 16.0;

bool busy() { return g_TQLoadingWave || g_TQCapturingWave || g_TQCapturingMIDI; }

// Turns seconds into a sample number limited to the wave: 1.5 s at 44100 Hz is 66150. Negative
// times other than -1, and NaN, fail the comparison and give 0. Comparing with the total before
// the cast keeps huge times from overflowing.
uint32_t sampleAt(float time, uint32_t total, uint32_t rate) {
  if (time == -1.0f) return total;
  const double product = static_cast<double>(rate) * time;
  if (!(product > 0.0)) return 0;
  return product >= total ? total : static_cast<uint32_t>(product);
}

}  // namespace

bool SaveWaveformFile(const char16_t* path, float startTime, float endTime) {
  if (busy()) return false;
  const TunewrightTrack& t = TQCurrentTrack();
  if (t.waveOwner == kTQNoWaveOwner) return false;
  const tWAVEFORMATEX& f = t.waveFormat;
  const uint32_t bits = f.bitsPerSample;
  const uint16_t channels = g_TQCanRetainStereoData ? f.channels : 1;

  NTLockGuard hold(TQAccessWaveFileMutex);
  char16_t workPath[kPathMax];
  TQWorkWavePath(workPath, false, t.waveOwner);
  unencodeTQWaveFile(false);
  tWAVEIOCB wave;
  if (wioFileOpen(&wave, workPath, 0) != 0) {
    encodeTQWaveFile();
    return false;
  }
  // The whole wave is every frame the work wave holds: its last partial
  // sample block belongs to it too.
  const uint32_t total = std::max(sampleFromSampleBlock(t.nSampleBlocks, 0), wave.dataSamples);
  // The start needs its own test for -1, because sampleAt reads -1 as the wave's end.
  const uint32_t start = startTime == -1.0f ? 0 : sampleAt(startTime, total, f.samplesPerSec);
  const uint32_t end = sampleAt(endTime, total, f.samplesPerSec);
  // The product is formed in 64 bits, since a sample number times the bits could exceed 32.
  const uint64_t first = static_cast<uint64_t>(start) * bits / 8;
  uint64_t last = static_cast<uint64_t>(end) * bits / 8;
  // A range whose end lies before its start becomes empty, which yields a header with no data.
  if (last < first) last = first;
  // Only bytes the work wave holds are copied, and the header says so.
  if (last > wave.dataBytes) last = wave.dataBytes < first ? first : wave.dataBytes;
  const uint32_t dataSize = static_cast<uint32_t>(last - first);
  // A scratch file for playback: replaced whole, not forced onto the disc.
  const FileSaveResult saved = File_SaveReplacing(
      path,
      [&](FILE* out) {
        File_WriteBytes(out, "RIFF", 4);
        // The RIFF size leaves out its own first 8 bytes: the 44-byte header counts as 36.
        File_Write32(out, dataSize + 36);
        File_WriteBytes(out, "WAVEfmt ", 8);
        File_Write32(out, 16);
        File_Write16(out, f.formatTag);
        File_Write16(out, channels);
        File_Write32(out, f.samplesPerSec);
        File_Write32(out, f.avgBytesPerSec);
        File_Write16(out, f.blockAlign);
        File_Write16(out, bits);
        File_WriteBytes(out, "data", 4);
        File_Write32(out, dataSize);
        bool ok = true;
        char piece[kCopyPiece];
        for (uint64_t position = first; position < last && ok;) {
          const long n = static_cast<long>(last - position < kCopyPiece ? last - position : kCopyPiece);
          // A failed seek, a short read or a write error stops the copy and makes the whole save
          // fail.
          ok = mmioSeek(wave.file, static_cast<long>(wave.dataOffset + position), SEEK_SET) >= 0 &&
               mmioRead(wave.file, piece, n) == n && File_WriteBytes(out, piece, n) == nullptr;
          position += static_cast<uint64_t>(n);
        }
        return ok;
      },
      FileSaveOptions{0, FileSaveSync::Skip});
  wioFileClose(&wave);
  encodeTQWaveFile();
  return saved.saved();
}

bool TQSetupRedrawDataForOriginalWave() {
  if (busy()) return false;
  const TunewrightTrack& t = TQCurrentTrack();
  if (t.nSampleBlocks == 0) return false;
  // The old table goes before the wave is opened, so a later failure leaves none, whereas the two
  // refusals above keep it.
  std::free(g_TQWaveRedrawEntries);
  g_TQWaveRedrawEntries = nullptr;
  g_TQWaveRedrawNEntries = 0;
  if (t.waveOwner == kTQNoWaveOwner) return false;

  NTLockGuard hold(TQAccessWaveFileMutex);
  char16_t workPath[kPathMax];
  TQWorkWavePath(workPath, false, t.waveOwner);
  unencodeTQWaveFile(false);
  tWAVEIOCB wave;
  if (wioFileOpen(&wave, workPath, 0) != 0) {
    encodeTQWaveFile();
    return false;
  }
  const double D = t.sampleBlockDuration;
  const double rate = t.waveFormat.samplesPerSec;
  const uint32_t bits = wave.format->bitsPerSample;
  // Samples in an eighth of a block, rounded: blocks of 0.01 s at 44100 Hz give 55.125, hence 55.
  const uint32_t n = static_cast<uint32_t>(D * 0.125 * rate + 0.5);
  // The scratch holds 16-bit samples, and n divides below, so neither another size nor zero can go
  // on.
  if (n == 0 || bits != 16) {
    wioFileClose(&wave);
    encodeTQWaveFile();
    return false;
  }
  const uint32_t count = wave.dataSamples / n;
  // At least one byte is requested, because malloc(0) may return null and a very short wave would
  // then look like a failed allocation.
  auto* entries = static_cast<uint8_t*>(std::malloc(count ? count : 1));
  if (!entries) {
    wioFileClose(&wave);
    encodeTQWaveFile();
    return false;
  }
  std::vector<int16_t> scratch(n);
  mmioSeek(wave.file, static_cast<long>(wave.dataOffset), SEEK_SET);
  uint32_t previousEnd = 0;
  uint32_t largest = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // Each end is computed from the wave's start so that rounding doesn't add up. With 55.125
    // samples a piece the ends are 55, 110, 165 and 221; the fourth piece has 56 samples, so one
    // is skipped after reading 55.
    const uint32_t endSample = static_cast<uint32_t>((i + 1) * 0.125 * D * rate + 0.5);
    // Clearing makes samples that a short piece or short read doesn't supply count as silence
    // instead of repeating the previous piece.
    std::fill(scratch.begin(), scratch.end(), 0);
    uint32_t want = endSample - previousEnd;
    if (want > n) want = n;  // the scratch holds n samples
    mmioRead(wave.file, reinterpret_cast<char*>(scratch.data()), static_cast<long>(want * bits / 8));
    if (endSample - previousEnd > want)
      mmioSeek(wave.file, static_cast<long>((endSample - previousEnd - want) * bits / 8), SEEK_CUR);
    previousEnd = endSample;
    double sum = 0.0;
    for (int16_t s : scratch) sum += static_cast<double>(s) * s;
    // An RMS of 2300 gives 25.3, and the added half rounds it to 25 on truncation.
    double level = std::sqrt(sum / n) * 255.0 / kFullScaleRMS + 0.5;
    const uint32_t byte = level >= 255.0 ? 255u : static_cast<uint32_t>(level);
    entries[i] = static_cast<uint8_t>(byte);
    if (byte > largest) largest = byte;
  }
  if (largest) {
    // Stretches the loudest entry towards 255: a peak of 51 gives a gain of 5, so 20 becomes 100.
    // A peak of 5 would need 51 but gets 16, which keeps near silence low. An all-zero table is
    // skipped, as it would divide by zero.
    const double gain = std::min(kMaxRedrawGain, 255.0 / largest);
    for (uint32_t i = 0; i < count; ++i) {
      const double v = entries[i] * gain;
      entries[i] = static_cast<uint8_t>(v >= 255.0 ? 255 : static_cast<uint32_t>(v));
    }
  }
  // The globals take over the table only once it is complete; the next successful start of this
  // function frees it.
  g_TQWaveRedrawEntries = entries;
  g_TQWaveRedrawNEntries = count;
  wioFileClose(&wave);
  encodeTQWaveFile();
  return true;
}
