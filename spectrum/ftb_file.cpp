// The frequency-table file (see ftb_file.h).
#include "spectrum/ftb_file.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio_io/raw_wave.h"
#include "runtime/byte_reader.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "song/sample_blocks.h"
#include "spectrum/analysis_modes.h"

namespace {

// Moves a track's frequency table to a file and back in three separate stages. Saving writes the
// path, the grid length, the track fields and three runs of counted lists straight from the
// current track. Reading takes the same sequence into a TQFrequencyTableFile and leaves the track
// alone; installFrequencyTable then copies that into the track and relies on the reader's checks.
// The format has no field tags or version number, so the order of the writes and the order of the
// reads must change together.
constexpr uint32_t kPeakBytes = 12;
// Both sizes are those in the file, not sizeof: a peak is two floats and four single bytes, a
// detected frequency is two floats, a level byte and three filler bytes.
constexpr uint32_t kDetectedBytes = 12;
constexpr uint32_t kMaxGridBlocks = 1u << (kTQMaxGridLevels - 1);  // 256
constexpr uint32_t kMaxBlockSize = 32768;                          // samples

uint32_t Length16(const char16_t* s) {
  uint32_t n = 0;
  while (s[n]) ++n;
  return n;
}

// v & (v - 1) clears the lowest set bit, which leaves zero only for a power of two: 300 & 299 is
// 296, so 300 is refused. Zero passes that test too, so lo must be at least 1.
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
  // Fills the wave format to 20 bytes and the whole block to 84; ReadWithin skips these two bytes.
  File_Write16(f, 0);
}

void WritePeaks(FILE* f, const LoudestFrequencies* list, uint32_t count) {
  for (uint32_t b = 0; b < count; ++b) {
    const LoudestFrequencies* lf = list ? &list[b] : nullptr;
    // The clamp keeps the loop inside the record and the count within what ReadPeaks accepts. A
    // null list gives a count of zero, so the block still has its place in the file.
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
bool ReadPeaks(ByteReader& in, std::vector<LoudestFrequencies>& out, uint32_t blocks) {
  out.assign(blocks, LoudestFrequencies{});
  for (uint32_t b = 0; b < blocks; ++b) {
    if (in.left() < 4) return false;
    const uint32_t n = in.u32();
    // Checking the whole list here lets the loop below read its entries without testing the length
    // each time.
    if (n > kTQMaxPeaksPerBlock || !in.fits(n, kPeakBytes)) return false;
    LoudestFrequencies& lf = out[b];
    lf.nEntries = n;
    for (uint32_t p = 0; p < n; ++p) {
      LoudestFrequencyEntry& e = lf.entries[p];
      e.frequency = in.f32();
      e.scaledFrequency = in.f32();
      e.amplitude = in.u8();
      e.origAmplitude = in.u8();
      e.cutoffLevel = in.u8();
      e.flags = in.u8();
      // Comparisons with NaN are false, so the sign test alone would let one through.
      if (!std::isfinite(e.frequency) || e.frequency < 0) return false;
    }
  }
  return in.ok();
}

bool ReadDetected(ByteReader& in, std::vector<DetectedFrequencies>& out, uint32_t blocks) {
  out.assign(blocks, DetectedFrequencies{});
  for (uint32_t b = 0; b < blocks; ++b) {
    if (in.left() < 4) return false;
    const uint32_t n = in.u32();
    if (n > kTQMaxDetectedPerBlock || !in.fits(n, kDetectedBytes)) return false;
    out[b].nEntries = n;
    for (uint32_t e = 0; e < n; ++e) {
      DetectedFrequencyEntry& d = out[b].entries[e];
      d.frequency = in.f32();
      d.semitoneSpan = in.f32();
      d.level = in.u8();
      in.skip(3);
    }
  }
  return in.ok();
}

// A single pass through do-while (false) gives every failed check the same way out: break leaves
// good false and still reaches File_Close. After a failure, out may be partly filled.
bool ReadWithin(const char16_t* path, TQFrequencyTableFile* out) {
  FILE* f = File_Open(path, 0x40, false, 0);
  if (!f) return false;
  ByteReader in(f, File_ReadExtent(f));
  bool good = false;
  do {
    // The wave path: at most kTQFTBMaxPath units with its zero.
    out->wavePath.clear();
    for (;;) {
      if (in.left() < 2) break;
      const char16_t c = static_cast<char16_t>(in.u16());
      out->wavePath.push_back(c);
      if (c == 0 || out->wavePath.size() >= kTQFTBMaxPath) break;
    }
    // The loop ends at a zero, at 260 units or when the bytes run out; a last unit other than zero
    // means the path was never terminated.
    if (out->wavePath.empty() || out->wavePath.back() != 0) break;
    // One check covers the grid length and the 84-byte block, 88 bytes in all.
    if (in.left() < 4 + kTQFTBTrackBlockSize) break;
    out->nBlocksPerGrid = in.u32();
    if (!PowerOfTwoIn(out->nBlocksPerGrid, 1, kMaxGridBlocks)) break;
    in.skip(3 * 4);  // addresses of the writer's memory: ignored
    TQFrequencyTableFields& x = out->fields;
    x.windowFirst = in.u32();
    x.windowEnd = in.u32();
    x.sampleBlockDuration = in.f64();
    x.sampleBlockSize = in.u32();
    x.amplitudeScale = in.f32();
    x.nSampleBlocks = in.u32();
    x.hiresOffset = in.f32();
    x.hiresBinWidth = in.f32();
    x.minFrequency = in.f32();
    x.maxFrequency = in.f32();
    x.spectrumSize = in.u32();
    x.lowAmplitudesRemoved = in.u32();
    tWAVEFORMATEX& w = x.waveFormat;
    w.formatTag = in.u16();
    w.channels = in.u16();
    w.samplesPerSec = in.u32();
    w.avgBytesPerSec = in.u32();
    w.blockAlign = in.u16();
    w.bitsPerSample = in.u16();
    w.extraSize = in.u16();
    w.reserved = 0;
    in.skip(2);
    if (!in.ok()) break;
    if (!PowerOfTwoIn(x.sampleBlockSize, 2, kMaxBlockSize) || !PowerOfTwoIn(x.spectrumSize, 2, kMaxBlockSize)) break;
    if (!std::isfinite(x.sampleBlockDuration) || x.sampleBlockDuration <= 0.0) break;
    // The timing must be that of the wave format it names: a block of N
    // samples lasts N / rate.
    if (w.samplesPerSec == 0 || w.samplesPerSec > kTQMaxInputSampleRate ||
        (w.bitsPerSample != 8 && w.bitsPerSample != 16) || w.channels == 0 || w.channels > kTQMaxInputChannels)
      break;
    // For example, 256 samples at 44100 Hz last 0.0058 s; the same duration with a rate of 22050
    // is refused, as the block would last 0.0116 s.
    if (!sampleBlockDurationFitsRate(x.sampleBlockDuration, x.sampleBlockSize, w.samplesPerSec)) break;
    // Each block holds at least three counts.
    if (!in.fits(x.nSampleBlocks, 12)) break;
    // The list readers allocate a record for each block before reading any, so the block count has
    // to be checked against the file size first. A count of 0x40000000 would need at least 12 GiB
    // of file.
    if (!ReadPeaks(in, out->loudest, x.nSampleBlocks)) break;
    if (!ReadPeaks(in, out->original, x.nSampleBlocks)) break;
    if (!ReadDetected(in, out->detected, x.nSampleBlocks)) break;
    good = true;
  } while (false);
  File_Close(f);
  return good;
}

}  // namespace

void frequencyTableFileName(const char16_t* wavePath, char16_t* out, uint32_t capacity) {
  // Set first, so that a name that does not fit leaves an empty string, which
  // saveFrequencyTableFile takes as failure.
  if (capacity) out[0] = 0;
  const uint32_t len = Length16(wavePath);
  // The last four units are cut whatever they are; a shorter path leaves an empty stem.
  const uint32_t stem = len >= 4 ? len - 4 : 0;
  const char16_t* suffix = (!g_TQTeaching && !g_TQRemoveLowAmplitudes) ? u"_nofilters" : u"";
  // The 4 is for ".ftb" and the 1 for the zero. "Disc:songs:song.wav" without filters needs 15 +
  // 10 + 4 + 1 = 30 units.
  const uint32_t need = stem + Length16(suffix) + 4 + 1;
  if (need > capacity || need > kTQFTBMaxPath) return;
  std::memcpy(out, wavePath, stem * sizeof(char16_t));
  uint32_t at = stem;
  for (const char16_t* s = suffix; *s; ++s) out[at++] = *s;
  for (const char16_t* s = u".ftb"; *s; ++s) out[at++] = *s;
  out[at] = 0;
}

bool saveFrequencyTableFile(const char16_t* wave) {
  if (!wave) return false;
  char16_t name[kTQFTBMaxPath];
  frequencyTableFileName(wave, name, kTQFTBMaxPath);
  if (!name[0]) return false;
  FILE* f = File_Open(name, 0x80, false, 0);
  if (!f) return false;
  const TunewrightTrack& t = TQCurrentTrack();
  File_WriteZeroUnicodeStr(f, wave);
  File_Write32(f, gridBlock.nBlocksPerGrid);
  WriteFields(f, t);
  // Blocks outside the window in memory are written empty.
  const uint32_t count = t.nSampleBlocks;
  // All primary lists come before all original lists, as ReadWithin expects. Blocks are looked up
  // one at a time because each lookup can give null.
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
      // Filler that brings the entry to kDetectedBytes; ReadDetected skips it.
      File_Write8(f, 0), File_Write8(f, 0), File_Write8(f, 0);
    }
  }
  // Only a null result from the close counts as success.
  return File_Close(f) == nullptr;
}

// Clears out before reading, so nothing of an earlier file remains in it.
bool readFrequencyTableFile(const char16_t* path, TQFrequencyTableFile* out) {
  if (!path || !out) return false;
  *out = TQFrequencyTableFile{};
  return ReadWithin(path, out);
}

bool installFrequencyTable(const TQFrequencyTableFile& file) {
  const uint32_t n = file.fields.nSampleBlocks;
  // malloc(0) may return null, which would look like a lack of memory for an empty table.
  const std::size_t cap = n ? n : 1;
  auto* loudest = static_cast<LoudestFrequencies*>(std::malloc(cap * sizeof(LoudestFrequencies)));
  auto* original = static_cast<LoudestFrequencies*>(std::malloc(cap * sizeof(LoudestFrequencies)));
  auto* detected = static_cast<DetectedFrequencies*>(std::malloc(cap * sizeof(DetectedFrequencies)));
  if (!loudest || !original || !detected) {
    // free accepts null, so this works whichever of the three allocations failed.
    std::free(loudest), std::free(original), std::free(detected);
    return false;
  }
  if (n) {
    // The copies need n records in each vector, which the list readers ensure by sizing them to
    // the block count.
    std::memcpy(loudest, file.loudest.data(), n * sizeof(LoudestFrequencies));
    std::memcpy(original, file.original.data(), n * sizeof(LoudestFrequencies));
    std::memcpy(detected, file.detected.data(), n * sizeof(DetectedFrequencies));
  }
  TunewrightTrack& t = TQCurrentTrack();
  // The old arrays go only once all three new ones are filled, so a failure above leaves the track
  // as it was. Pointers obtained earlier from ftBlock and its companions are invalid from here on.
  std::free(t.ftLoudest), std::free(t.ftOriginalLoudest), std::free(t.ftDetected);
  const TQFrequencyTableFields& x = file.fields;
  gridBlock.nBlocksPerGrid = file.nBlocksPerGrid;
  t.ftLoudest = loudest;
  t.ftOriginalLoudest = original;
  t.ftDetected = detected;
  // The window stored in the file is not used: the file has a list for every block, so all n are
  // now in memory.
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
