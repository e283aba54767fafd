// The frequency-table file (see ftb_file.h).
#include "spectrum/ftb_file.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/toolbox/event_loop.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "spectrum/analysis_modes.h"
#include "song/engine.h"
#include "spectrum/analysis_seams.h"

namespace {

constexpr short kOpenStoredWaveQuestion = 1712;
constexpr short kDamagedTableFile = 1713;
constexpr uint32_t kPeakBytes = 12;
constexpr uint32_t kDetectedBytes = 12;
constexpr uint32_t kMaxGridBlocks = 1u << (kTQMaxGridLevels - 1);  // 256
constexpr uint32_t kMaxBlockSize = 32768;                          // samples
constexpr uint32_t kMaxSampleRate = 48000;                         // Hz, as the wave loader takes
constexpr uint16_t kMaxChannels = 16;
constexpr double kDurationTolerance = 1e-6;                        // relative, of N / rate in float

uint32_t Length16(const char16_t* s) {
  uint32_t n = 0;
  while (s[n]) ++n;
  return n;
}

bool PowerOfTwoIn(uint32_t v, uint32_t lo, uint32_t hi) { return v >= lo && v <= hi && (v & (v - 1)) == 0; }

void WriteFields(FILE* f, const TunewrightTrack& t) {
  for (int i = 0; i < 3; ++i) File_Write32(f, 0);  // no addresses in files
  File_Write32(f, t.ftFirstBlockInMem);
  File_Write32(f, t.ftEndBlockInMem);
  File_WriteDouble(f, t.sampleBlockDuration);
  File_Write32(f, t.sampleBlockSize);
  File_WriteFloat(f, t.amplitudeScale);
  File_Write32(f, t.nSampleBlocks);
  File_WriteFloat(f, t.ftBinSpacing);
  File_WriteFloat(f, t.hiresBinSpacing);
  File_WriteFloat(f, t.minFrequency);
  File_WriteFloat(f, t.maxFrequency);
  File_Write32(f, t.spectrumSize);
  File_Write32(f, t.ftLowAmplitudesRemoved);
  const tWAVEFORMATEX& w = t.waveFormat;
  File_Write16(f, w.formatTag);
  File_Write16(f, w.channels);
  File_Write32(f, w.samplesPerSec);
  File_Write32(f, w.avgBytesPerSec);
  File_Write16(f, w.blockAlign);
  File_Write16(f, w.bitsPerSample);
  File_Write16(f, w.extraSize);
  File_Write16(f, 0);
}

void WritePeaks(FILE* f, const LoudestFrequencies* list, uint32_t count) {
  for (uint32_t b = 0; b < count; ++b) {
    const LoudestFrequencies* lf = list ? &list[b] : nullptr;
    const uint32_t n = lf ? std::min(lf->nEntries, kTQMaxPeaksPerBlock) : 0;
    File_Write32(f, n);
    for (uint32_t p = 0; p < n; ++p) {
      const LoudestFrequencyEntry& e = lf->entries[p];
      File_WriteFloat(f, e.frequency);
      File_WriteFloat(f, e.scaledFrequency);
      File_Write8(f, e.amplitude);
      File_Write8(f, e.origAmplitude);
      File_Write8(f, e.cutoffLevel);
      File_Write8(f, e.flags);
    }
  }
}

// Reads the counted lists of every block, refusing counts above the record's
// capacity or beyond the bytes left.
class Reader {
 public:
  explicit Reader(FILE* f) : f_(f), size_(File_ReadExtent(f)) {}
  long left() const { return size_ - File_ReturnPos(f_); }
  bool ok() const { return !File_EOF(f_); }
  FILE* file() const { return f_; }

  bool Peaks(std::vector<LoudestFrequencies>& out, uint32_t blocks) {
    out.assign(blocks, LoudestFrequencies{});
    for (uint32_t b = 0; b < blocks; ++b) {
      if (left() < 4) return false;
      const uint32_t n = File_Read32(f_);
      if (n > kTQMaxPeaksPerBlock || static_cast<uint64_t>(n) * kPeakBytes > static_cast<uint64_t>(left())) return false;
      LoudestFrequencies& lf = out[b];
      lf.nEntries = n;
      for (uint32_t p = 0; p < n; ++p) {
        LoudestFrequencyEntry& e = lf.entries[p];
        e.frequency = File_ReadFloat(f_);
        e.scaledFrequency = File_ReadFloat(f_);
        e.amplitude = static_cast<uint8_t>(File_Read8(f_));
        e.origAmplitude = static_cast<uint8_t>(File_Read8(f_));
        e.cutoffLevel = static_cast<uint8_t>(File_Read8(f_));
        e.flags = static_cast<uint8_t>(File_Read8(f_));
        if (!std::isfinite(e.frequency) || e.frequency < 0) return false;
      }
    }
    return ok();
  }

  bool Detected(std::vector<DetectedFrequencies>& out, uint32_t blocks) {
    out.assign(blocks, DetectedFrequencies{});
    for (uint32_t b = 0; b < blocks; ++b) {
      if (left() < 4) return false;
      const uint32_t n = File_Read32(f_);
      if (n > kTQMaxDetectedPerBlock || static_cast<uint64_t>(n) * kDetectedBytes > static_cast<uint64_t>(left()))
        return false;
      out[b].nEntries = n;
      for (uint32_t e = 0; e < n; ++e) {
        DetectedFrequencyEntry& d = out[b].entries[e];
        d.frequency = File_ReadFloat(f_);
        d.semitoneSpan = File_ReadFloat(f_);
        d.level = static_cast<uint8_t>(File_Read8(f_));
        File_Read8(f_), File_Read8(f_), File_Read8(f_);
      }
    }
    return ok();
  }

 private:
  FILE* f_;
  long size_;
};

bool ReadWithin(const char16_t* path, TQFrequencyTableFile* out) {
  FILE* f = File_Open(path, 0x40, false, 0);
  if (!f) return false;
  Reader in(f);
  bool good = false;
  do {
    // The wave path: at most 260 units with its zero.
    out->wavePath.clear();
    for (;;) {
      if (in.left() < 2) break;
      const char16_t c = static_cast<char16_t>(File_Read16(f));
      out->wavePath.push_back(c);
      if (c == 0 || out->wavePath.size() >= kTQFTBMaxPath) break;
    }
    if (out->wavePath.empty() || out->wavePath.back() != 0) break;
    if (in.left() < 4 + static_cast<long>(kTQFTBTrackBlockSize)) break;
    out->nBlocksPerGrid = File_Read32(f);
    if (!PowerOfTwoIn(out->nBlocksPerGrid, 1, kMaxGridBlocks)) break;
    for (int i = 0; i < 3; ++i) File_Read32(f);  // addresses of the writer's memory: ignored
    TQFrequencyTableFields& x = out->fields;
    x.windowFirst = File_Read32(f);
    x.windowEnd = File_Read32(f);
    x.sampleBlockDuration = File_ReadDouble(f);
    x.sampleBlockSize = File_Read32(f);
    x.amplitudeScale = File_ReadFloat(f);
    x.nSampleBlocks = File_Read32(f);
    x.hiresOffset = File_ReadFloat(f);
    x.hiresBinWidth = File_ReadFloat(f);
    x.minFrequency = File_ReadFloat(f);
    x.maxFrequency = File_ReadFloat(f);
    x.spectrumSize = File_Read32(f);
    x.lowAmplitudesRemoved = File_Read32(f);
    tWAVEFORMATEX& w = x.waveFormat;
    w.formatTag = static_cast<uint16_t>(File_Read16(f));
    w.channels = static_cast<uint16_t>(File_Read16(f));
    w.samplesPerSec = File_Read32(f);
    w.avgBytesPerSec = File_Read32(f);
    w.blockAlign = static_cast<uint16_t>(File_Read16(f));
    w.bitsPerSample = static_cast<uint16_t>(File_Read16(f));
    w.extraSize = static_cast<uint16_t>(File_Read16(f));
    w.reserved = 0;
    File_Read16(f);
    if (!in.ok()) break;
    if (!PowerOfTwoIn(x.sampleBlockSize, 2, kMaxBlockSize) || !PowerOfTwoIn(x.spectrumSize, 2, kMaxBlockSize)) break;
    if (!std::isfinite(x.sampleBlockDuration) || x.sampleBlockDuration <= 0.0) break;
    // The timing must be that of the wave format it names: a block of N
    // samples lasts N / rate.
    if (w.samplesPerSec == 0 || w.samplesPerSec > kMaxSampleRate || (w.bitsPerSample != 8 && w.bitsPerSample != 16) ||
        w.channels == 0 || w.channels > kMaxChannels)
      break;
    const double blockSeconds = static_cast<double>(x.sampleBlockSize) / w.samplesPerSec;
    if (std::fabs(x.sampleBlockDuration - blockSeconds) > kDurationTolerance * blockSeconds) break;
    // Each block holds at least three counts.
    if (static_cast<uint64_t>(x.nSampleBlocks) * 12 > static_cast<uint64_t>(in.left())) break;
    if (!in.Peaks(out->loudest, x.nSampleBlocks)) break;
    if (!in.Peaks(out->original, x.nSampleBlocks)) break;
    if (!in.Detected(out->detected, x.nSampleBlocks)) break;
    good = true;
  } while (false);
  File_Close(f);
  return good;
}

}  // namespace

void frequencyTableFileName(const char16_t* wavePath, char16_t* out, uint32_t capacity) {
  if (capacity) out[0] = 0;
  const uint32_t len = Length16(wavePath);
  const uint32_t stem = len >= 4 ? len - 4 : 0;
  const char16_t* suffix = (!g_TQTeaching && !g_TQRemoveLowAmplitudes) ? u"_nofilters" : u"";
  const uint32_t need = stem + Length16(suffix) + 4 + 1;
  if (need > capacity || need > kTQFTBMaxPath) return;
  std::memcpy(out, wavePath, stem * sizeof(char16_t));
  uint32_t at = stem;
  for (const char16_t* s = suffix; *s; ++s) out[at++] = *s;
  for (const char16_t* s = u".ftb"; *s; ++s) out[at++] = *s;
  out[at] = 0;
}

bool saveFrequencyTableFile() {
  char16_t name[kTQFTBMaxPath];
  frequencyTableFileName(waveFile, name, kTQFTBMaxPath);
  if (!name[0]) return false;
  FILE* f = File_Open(name, 0x80, false, 0);
  if (!f) return false;
  const TunewrightTrack& t = TQCurrentTrack();
  File_WriteZeroUnicodeStr(f, waveFile);
  File_Write32(f, gridBlock.nBlocksPerGrid);
  WriteFields(f, t);
  // Blocks outside the window in memory are written empty.
  const uint32_t count = t.nSampleBlocks;
  for (int list = 0; list < 2; ++list) {
    for (uint32_t b = 0; b < count; ++b) {
      const LoudestFrequencies* lf = list == 0 ? ftBlock(b) : ftOrigBlock(b);
      WritePeaks(f, lf, 1);
    }
  }
  for (uint32_t b = 0; b < count; ++b) {
    const DetectedFrequencies* d = ftDetectedBlock(b);
    const uint32_t n = d ? std::min(d->nEntries, kTQMaxDetectedPerBlock) : 0;
    File_Write32(f, n);
    for (uint32_t e = 0; e < n; ++e) {
      File_WriteFloat(f, d->entries[e].frequency);
      File_WriteFloat(f, d->entries[e].semitoneSpan);
      File_Write8(f, d->entries[e].level);
      File_Write8(f, 0), File_Write8(f, 0), File_Write8(f, 0);
    }
  }
  return File_Close(f) == nullptr;
}

bool readFrequencyTableFile(const char16_t* path, TQFrequencyTableFile* out) {
  if (!path || !out) return false;
  *out = TQFrequencyTableFile{};
  return ReadWithin(path, out);
}

bool installFrequencyTable(const TQFrequencyTableFile& file) {
  const uint32_t n = file.fields.nSampleBlocks;
  const std::size_t cap = n ? n : 1;
  auto* loudest = static_cast<LoudestFrequencies*>(std::malloc(cap * sizeof(LoudestFrequencies)));
  auto* original = static_cast<LoudestFrequencies*>(std::malloc(cap * sizeof(LoudestFrequencies)));
  auto* detected = static_cast<DetectedFrequencies*>(std::malloc(cap * sizeof(DetectedFrequencies)));
  if (!loudest || !original || !detected) {
    std::free(loudest), std::free(original), std::free(detected);
    return false;
  }
  if (n) {
    std::memcpy(loudest, file.loudest.data(), n * sizeof(LoudestFrequencies));
    std::memcpy(original, file.original.data(), n * sizeof(LoudestFrequencies));
    std::memcpy(detected, file.detected.data(), n * sizeof(DetectedFrequencies));
  }
  TunewrightTrack& t = TQCurrentTrack();
  std::free(t.ftLoudest), std::free(t.ftOriginalLoudest), std::free(t.ftDetected);
  const TQFrequencyTableFields& x = file.fields;
  gridBlock.nBlocksPerGrid = file.nBlocksPerGrid;
  t.ftLoudest = loudest;
  t.ftOriginalLoudest = original;
  t.ftDetected = detected;
  t.ftFirstBlockInMem = 0;
  t.ftEndBlockInMem = n;
  t.sampleBlockDuration = x.sampleBlockDuration;
  t.sampleBlockSize = x.sampleBlockSize;
  t.amplitudeScale = x.amplitudeScale;
  t.nSampleBlocks = n;
  t.ftBinSpacing = x.hiresOffset;
  t.hiresBinSpacing = x.hiresBinWidth;
  t.minFrequency = x.minFrequency;
  t.maxFrequency = x.maxFrequency;
  t.spectrumSize = x.spectrumSize;
  t.ftLowAmplitudesRemoved = x.lowAmplitudesRemoved;
  t.waveFormat = x.waveFormat;
  return true;
}

bool LoadFrequencyTableFile(const char16_t* path) {
  // The file is checked, and the user asked about the wave it names, before
  // anything of the song in memory is given up.
  TQFrequencyTableFile file;
  if (!readFrequencyTableFile(path, &file)) {
    if (path && File_Exists(path)) Msgs_Report(0, kDamagedTableFile, path);
    return false;
  }
  if (Msgs_ReportErrorR(kOpenStoredWaveQuestion, file.wavePath.data()) != 1) return false;
  if (!LoadWaveformFilePre(true)) return false;
  const bool waveLoaded = LoadWaveformFile(file.wavePath.data()) == 1;
  // The loader analyses the wave on its own thread, which writes the very
  // track the table goes into: that analysis is stopped and waited for
  // (the main thread's hand-offs still run) before the table is installed.
  if (waveLoaded) {
    g_TQStopOpeningWaveImmediately = true;
    while (TQWaveLoadInProgress()) {
      tb::RunCurrentEventLoop(0);
      NTSleep(1);
    }
  }
  if (!waveLoaded && !g_TQTeaching) return false;
  std::memcpy(waveFile, file.wavePath.data(), file.wavePath.size() * sizeof(char16_t));
  if (!installFrequencyTable(file)) return false;
  if (!g_TQTeaching) tunewrightWave();
  return true;
}
