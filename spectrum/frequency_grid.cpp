// The analysis grid, the frequency-table windows and the grid arithmetic
// (see frequency_grid.h).
#include "spectrum/frequency_grid.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "runtime/errors.h"
#include "runtime/paths.h"
#include "song/engine_settings.h"
#include "song/hires_blocks.h"
#include "song/sample_blocks.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"
#include "song/work_files.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/raw_samples.h"
#include "spectrum/recognition.h"

// Derives the analysis grid from the sample rate and recognition settings, allocates its buffers,
// and keeps a sliding window of frequency blocks for monophonic tracks. initialiseFrequencyTable
// comes first, because the reading sizes and displacements are products of the spectrumSize and
// nBlocksPerGrid it sets. TQAllocateAndInitialiseFTMemory then adds blocks, shifting out the
// oldest when the window is full. The ftBlock family turns absolute block numbers into places in
// that window and answers null outside it, which the reset functions rely on to skip blocks no
// longer held.
TQFrequencyBlockCopy frequencyBlockCopy = {};
TQRawSamples g_TQRawSamples = {};

float gLowestFrequencyToHaveAccurateSemitoneResolution = 82.5f;
// Width of one log-frequency bin in log10 units; initialiseFrequencyTable divides it by the
// semitone divisions.
float g_TQLoghalfsemitone = kTQLog10Semitone;
// An energy, not an amplitude: the squared noise level times the block length.
uint32_t g_TQbackgroundNoiseThreshold = 0;

namespace {

constexpr short kNoMemoryForFrequencyTable = 1010;          // stop alert
constexpr double kHighestAccurateSemitoneFrequency = 82.5;  // Hz

// Largest power of two 2^s with lo <= s <= hi and 2^s <= limit; 2^lo when
// even that exceeds the limit.
uint32_t PowerOfTwoAtMost(uint32_t limit, int lo, int hi) {
  uint32_t best = 1u << lo;
  for (int s = lo; s <= hi; ++s) {
    if ((1u << s) <= limit) best = 1u << s;
  }
  return best;
}

// 10 rounded to a multiple of 4 gives 12; a multiple of 0 leaves v as it is instead of dividing by
// zero.
uint32_t RoundUpToMultiple(uint32_t v, uint32_t m) { return m ? (v + m - 1) / m * m : v; }

// Truncates to a bin number and answers 0 for anything at or below 1 Hz, where the logarithm would
// be negative or undefined. With a step of 0.25, 100 Hz gives bin 8.
uint32_t SaturatedLogBin(double f, double step) {
  if (!(f > 0.0)) return 0;
  const double v = std::log10(f) / step;
  return v <= 0.0 ? 0u : static_cast<uint32_t>(v);
}

// Takes the pointer by reference so that it is null afterwards, which makes a second call
// harmless.
template <typename T>
void FreeAndClear(T*& p) {
  std::free(p);
  p = nullptr;
}

void DeleteWorkFile(uint32_t track, const char16_t* ext) {
  char16_t path[kPathMax];
  TQMakeWorkFilePath(path, track, ext);
  if (File_Exists(path)) File_Delete(path);
}

}  // namespace

// Answers the lowest semitone whose distance to the next one, split by divisor, is at least one
// bin wide. With divisor 1 and bins of 10.77 Hz, 174.6 Hz is too low (10.4 Hz to the next) and 185
// Hz is the answer (11 Hz).
float getMinimumAccurateFrequency(float binSpacing, float divisor) {
  static float table[128];
  static std::once_flag once;
  std::call_once(once, [] {
    // Entry 9 is 13.75 Hz and entry 69 is 440 Hz, the usual MIDI note numbering. call_once lets
    // several threads ask first.
    for (int i = 0; i < 128; ++i) table[i] = static_cast<float>(13.75 * std::pow(2.0, (i - 9) / 12.0));
  });
  for (int i = 0; i < 127; ++i) {
    if ((table[i + 1] - table[i]) / divisor >= binSpacing) return table[i];
  }
  // No entry was wide enough; the answer lies above the whole table, so the level loop in
  // initialiseFrequencyTable goes on halving.
  return 40000.0f;
}

uint32_t samplesReadForFTGrid() { return TQCurrentTrack().spectrumSize * gridBlock.nBlocksPerGrid; }
// No channel count enters here, so the byte sizes are those of a single channel.
uint32_t bytesReadForFTGrid() { return samplesReadForFTGrid() * g_TQRawSamples.format.bitsPerSample / 8; }
uint32_t minSamplesToReadFTGrid() { return samplesReadForFTGrid() * knSpectrumSegments; }
uint32_t minBytesToReadFTGrid() { return bytesReadForFTGrid() * knSpectrumSegments; }

float minDurationToReadFTGrid() {
  const uint32_t rate = TQCurrentTrack().waveFormat.samplesPerSec;
  return rate ? static_cast<float>(minSamplesToReadFTGrid()) / rate : 0.0f;
}

// The part of a minimum read beyond one grid, in seconds; it is 0 without a rate, which avoids a
// division by zero.
float extraDurationToReadFTGrid() {
  const uint32_t rate = TQCurrentTrack().waveFormat.samplesPerSec;
  return rate ? static_cast<float>(samplesReadForFTGrid() * (knSpectrumSegments - 1)) / rate : 0.0f;
}

// Half the extra samples lie before the analysed part and half after it. With 3 segments this
// would be exactly one grid on each side.
uint32_t FTToWaveformDisplacementSamples() { return samplesReadForFTGrid() * (knSpectrumSegments - 1) / 2; }
uint32_t FTToWaveformDisplacementBytes() {
  return FTToWaveformDisplacementSamples() * g_TQRawSamples.format.bitsPerSample / 8;
}
float FTToWaveformDisplacementDuration() {
  const uint32_t rate = TQCurrentTrack().waveFormat.samplesPerSec;
  return rate ? static_cast<float>(FTToWaveformDisplacementSamples()) / rate : 0.0f;
}

// hiresPhases stays null after initialiseFrequencyTable, which frees it here but does not allocate
// it, so its users must test it.
void deinitialiseFrequencyTable() {
  FreeAndClear(gridBlock.spectrum);
  FreeAndClear(gridBlock.spectrumPhases);
  FreeAndClear(gridBlock.logBinAmplitudes);
  FreeAndClear(gridBlock.logBinFrequencies);
  FreeAndClear(gridBlock.logBinMarks);
  FreeAndClear(gridBlock.hiresMagnitudes);
  FreeAndClear(gridBlock.hiresPhases);
}

#include "spectrum/display_spectrum.h"

// Needs the track's wave format. If memory runs out it frees every grid buffer and returns without
// a message, so a caller has to look at the buffers to learn of it. The steps are ordered: block
// length, then levels, then reading sizes, then allocation.
void initialiseFrequencyTable() {
  TunewrightTrack& t = TQCurrentTrack();
  const uint32_t rate = t.waveFormat.samplesPerSec;

  // 1. Recognition parameters for a track not analysed yet.
  if (t.nSampleBlocks == 0) {
    TQCalculateRecognitionParameters(&gMinimumFrequency, &g_TQSemitoneDivisions, &gPreferredFFTSampleDuration);
    if (g_TQMIDIDriverMode || g_TQVSTPluginMode) {
      t.flags = static_cast<uint8_t>((t.flags | kTQTrackNoHiresTable) & ~kTQTrackNoWorkWave);
      if (g_TQPlaybackMode & 2) Waveview_Calls().setPlaybackMode(1, false);
    } else {
      t.flags = static_cast<uint8_t>(t.flags & ~kTQTrackNoHiresTable);
    }
    TQSetupFrequencyRanges(g_TQMIDIDriverMode);
    waveviewTimeScale = 32.0f;
  }
  // Read from the track and not from the mode globals, so a track that already has blocks keeps
  // the choice made for it.
  const bool liveDriver = (t.flags & kTQTrackNoHiresTable) != 0;

  // 2-4. Block length, amplitude scale and duration.
  const uint32_t raw = static_cast<uint32_t>(static_cast<float>(rate) * gPreferredFFTSampleDuration) + 1;
  // The block length is a power of two of at most raw samples: 300 gives 256. The helper starts at
  // 4, so the test covers a raw length below that, which gives 2.
  const uint32_t n = PowerOfTwoAtMost(raw, 2, 15) <= raw ? PowerOfTwoAtMost(raw, 2, 15) : 2;
  t.sampleBlockSize = n;
  t.spectrumSize = n;
  // Falls with the square root of the block length, so a block four times as long halves the
  // scale.
  t.amplitudeScale = static_cast<float>(std::sqrt(static_cast<double>(1.0f / n)) / 0.707 * 1.72 * 1.2);
  t.sampleBlockDuration = rate ? static_cast<double>(static_cast<float>(n) / static_cast<float>(rate)) : 0.0;

  // 5. Frequency range.
  const float half = rate / 2.0f;
  t.minFrequency = gMinimumFrequency;
  // Frequencies above half the sample rate cannot be represented.
  t.maxFrequency = gMaximumFrequency > half ? half : gMaximumFrequency;

  // 6. Offset of high-resolution bin 0.
  uint32_t m;
  if (!TQMonophonic) {
    gMaximumMergingFrequency = t.maxFrequency;
    // A zero minimum frequency gives ratio 0 and thus m = 2. The limit is clamped before the cast,
    // since converting a larger value would be undefined.
    const double ratio = t.minFrequency > 0.0f ? half / t.minFrequency : 0.0;
    const uint32_t limit = ratio >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(ratio);
    // With half = 22050 and a minimum of 27.5 Hz the limit is 801 and m is 512, a spacing of 43.07
    // Hz.
    m = PowerOfTwoAtMost(limit, 1, 15);
  } else {
    gMaximumMergingFrequency = 5000.0f;
    m = n;
  }
  t.ftBinSpacing = half / m;

  // 7-8. Levels, grid length and high-resolution bin width.
  gLowestFrequencyToHaveAccurateSemitoneResolution =
      TQMonophonic ? t.minFrequency : static_cast<float>(kHighestAccurateSemitoneFrequency);
  uint32_t levels = 1;
  float spacing = half / n;
  // Each level halves the bin spacing until semitones are told apart down to the wanted frequency.
  // At 44100 Hz with n = 256, divisor 1 and 82.5 Hz wanted, the accurate frequencies run 1480,
  // 740, 370, 185, 92.5 and 46.25 Hz, which makes 6 levels.
  for (;;) {
    const float f = getMinimumAccurateFrequency(spacing, g_TQSemitoneDivisions);
    gridBlock.minAccurateFrequency[levels - 1] = f;
    // The limit is tested after the entry is written, so up to 9 levels occur and
    // minAccurateFrequency needs room for 9 values.
    if (!(f > gLowestFrequencyToHaveAccurateSemitoneResolution) || levels > 8) break;
    ++levels;
    spacing /= 2.0f;
  }
  gridBlock.nLevels = levels;
  // One slice of the last level spans the whole grid: 6 levels give 32 blocks. The high-resolution
  // spacing below is then that level's own, 86.13 / 32 = 2.69 Hz.
  const uint32_t b = 1u << (levels - 1);
  gridBlock.nBlocksPerGrid = b;
  t.hiresBinSpacing = (half / n) / b;

  // 9-10. Window capacity and reading sizes.
  // The block duration may come from a file: each count is checked before
  // it converts.
  g_TQMaxFreqBlocksInMem = blocksInDuration(g_TQMaxFreqBlocksBufferDuration, t.sampleBlockDuration);
  // The difference of the two durations is that of one grid. Both functions use spectrumSize and
  // nBlocksPerGrid, so these must be set by now. Rounding up keeps reads to whole grids.
  gridBlock.nBlocksPerRead =
      RoundUpToMultiple(blocksInDuration(minDurationToReadFTGrid() - extraDurationToReadFTGrid(), t.sampleBlockDuration), b);
  gridBlock.nBlocksPerSecond = RoundUpToMultiple(blocksInDuration(1.0, t.sampleBlockDuration), b);

  // The old buffers must go before the pointers are overwritten below, or they would leak.
  deinitialiseFrequencyTable();
  bool ok = true;

  // 11. Multi-resolution spectrum.
  const std::size_t spectrumValues = static_cast<std::size_t>(levels) * n * b;
  // A level has fewer but longer slices than the one before, so each level takes the same n x b
  // values. With n = 256 and 32 blocks, 6 levels need 49152.
  gridBlock.spectrum = static_cast<double*>(std::calloc(spectrumValues, sizeof(double)));
  ok = ok && gridBlock.spectrum;
  if (!liveDriver && g_TQSaveHiresPhaseData) {
    gridBlock.spectrumPhases = static_cast<dComplex*>(std::calloc(spectrumValues, sizeof(dComplex)));
    ok = ok && gridBlock.spectrumPhases;
  }

  // 12-13. Log-frequency bins.
  g_TQLoghalfsemitone = kTQLog10Semitone / g_TQSemitoneDivisions;
  // Both ends use the bin width set just above, so that assignment has to come first.
  gridBlock.firstLogBin = SaturatedLogBin(t.minFrequency, g_TQLoghalfsemitone);
  gridBlock.lastLogBin = SaturatedLogBin(t.maxFrequency, g_TQLoghalfsemitone);
  if (TQMonophonic) {
    gridBlock.nLogBins =
        gridBlock.lastLogBin > gridBlock.firstLogBin ? gridBlock.lastLogBin - gridBlock.firstLogBin : 0;
    const std::size_t cells = static_cast<std::size_t>(gridBlock.nLogBins) * gridBlock.nBlocksPerRead;
    // calloc may answer null for a size of 0, which would pass for lack of memory; hence at least
    // one cell.
    gridBlock.logBinAmplitudes = static_cast<uint8_t*>(std::calloc(cells ? cells : 1, 1));
    gridBlock.logBinFrequencies = static_cast<float*>(std::calloc(cells ? cells : 1, sizeof(float)));
    gridBlock.logBinMarks = static_cast<uint8_t*>(std::calloc(cells ? cells : 1, 1));
    ok = ok && gridBlock.logBinAmplitudes && gridBlock.logBinFrequencies && gridBlock.logBinMarks;
  } else {
    // The log-bin arrays stay null here, which is why TQAllocateAndInitialiseFTMemory tests them
    // before clearing.
    gridBlock.nLogBins = 0;
  }

  // 14. High-resolution magnitudes.
  gridBlock.nHiresBins = n * b;
  gridBlock.hiresMagnitudes = static_cast<double*>(
      std::calloc(static_cast<std::size_t>(gridBlock.nHiresBins) * gridBlock.nBlocksPerRead, sizeof(double)));
  ok = ok && gridBlock.hiresMagnitudes;

  // 15. All or nothing.
  if (!ok) {
    // A partly built grid would leave some pointers null and others not, so all are released
    // together.
    deinitialiseFrequencyTable();
    return;
  }

  // 16-17. Running levels and the background-noise energy.
  g_TQLastMaxAmp = g_TQLastFlatMaxAmp = g_TQLastMaxPower = 0.0;
  t.ftLowAmplitudesRemoved = g_TQRemoveLowAmplitudes ? 1u : 0u;
  if (TQMonophonic) clearBasicFFTSpectrum(true);
  const double fullScale = std::ldexp(1.0, (t.waveFormat.bitsPerSample ? t.waveFormat.bitsPerSample : 16) - 1);
  const double level = fullScale * g_TQbackgroundNoiseThresholdPerc;
  // The energy of a block of n samples at the noise level. With 16 bits, a share of 0.001 and n =
  // 256 it is 32.768 squared x 256, or 274877.
  g_TQbackgroundNoiseThreshold = static_cast<uint32_t>(level * level * n);
}

// Takes an absolute block number. The pointer is good only until the next
// TQAllocateAndInitialiseFTMemory, which may shift the entries or replace the table.
LoudestFrequencies* ftBlock(uint32_t block) {
  TunewrightTrack& t = TQCurrentTrack();
  if (!t.ftLoudest || block < t.ftFirstBlockInMem || block >= t.ftEndBlockInMem) return nullptr;
  return &t.ftLoudest[block - t.ftFirstBlockInMem];
}

LoudestFrequencies* ftOrigBlock(uint32_t block) {
  TunewrightTrack& t = TQCurrentTrack();
  if (!t.ftOriginalLoudest || block < t.ftFirstBlockInMem || block >= t.ftEndBlockInMem) return nullptr;
  return &t.ftOriginalLoudest[block - t.ftFirstBlockInMem];
}

DetectedFrequencies* ftDetectedBlock(uint32_t block) {
  TunewrightTrack& t = TQCurrentTrack();
  if (!t.ftDetected || block < t.ftFirstBlockInMem || block >= t.ftEndBlockInMem) return nullptr;
  return &t.ftDetected[block - t.ftFirstBlockInMem];
}

bool TQFTMemoryStartsAfresh() { return TQMonophonic && TQCurrentTrack().nSampleBlocks == 0; }

// Answers false only when the window cannot be allocated, after reporting it. The first argument
// is ignored. Non-monophonic tracks merely count their blocks and have their high-resolution
// values cleared.
bool TQAllocateAndInitialiseFTMemory(uint32_t, uint32_t nBlocks, bool initialise) {
  TunewrightTrack& t = TQCurrentTrack();
  const std::size_t hiresValues = static_cast<std::size_t>(gridBlock.nBlocksPerRead) * gridBlock.nHiresBins;
  if (!TQMonophonic) {
    t.nSampleBlocks += nBlocks;
    if (initialise) {
      if (gridBlock.hiresMagnitudes) std::memset(gridBlock.hiresMagnitudes, 0, hiresValues * sizeof(double));
      if (gridBlock.hiresPhases) std::memset(gridBlock.hiresPhases, 0, hiresValues * sizeof(dComplex));
    }
    return true;
  }

  const uint32_t limit = g_TQMaxFreqBlocksInMem;
  // More blocks than the window holds are cut to its size, and nSampleBlocks grows by the cut
  // number too.
  if (nBlocks > limit) nBlocks = limit;
  const uint32_t keep = limit - nBlocks;
  const uint32_t held = t.ftEndBlockInMem - t.ftFirstBlockInMem;
  if (t.nSampleBlocks != 0 && held > keep) {
    // With room for 100 blocks, 90 held and 30 new, keep is 70 and drop is 20. The newest 70 move
    // to the front and the first block advances by 20, so the new ones exactly fill the window.
    const uint32_t drop = held - keep;
    // The ranges can overlap, so memmove is needed. The three tables must shift by the same
    // amount, because one index serves them all.
    std::memmove(t.ftLoudest, t.ftLoudest + drop, keep * sizeof(LoudestFrequencies));
    std::memmove(t.ftOriginalLoudest, t.ftOriginalLoudest + drop, keep * sizeof(LoudestFrequencies));
    std::memmove(t.ftDetected, t.ftDetected + drop, keep * sizeof(DetectedFrequencies));
    t.ftFirstBlockInMem += drop;
  }
  uint32_t firstNew;
  if (t.nSampleBlocks == 0) {
    // Also zeroes the track's counts, frees the block copy and deletes work files that are not
    // open.
    freeFrequencyBlock(false);
    const std::size_t cap = limit ? limit : 1;
    t.ftLoudest = static_cast<LoudestFrequencies*>(std::calloc(cap, sizeof(LoudestFrequencies)));
    t.ftOriginalLoudest = static_cast<LoudestFrequencies*>(std::calloc(cap, sizeof(LoudestFrequencies)));
    t.ftDetected = static_cast<DetectedFrequencies*>(std::calloc(cap, sizeof(DetectedFrequencies)));
    if (!t.ftLoudest || !t.ftOriginalLoudest || !t.ftDetected) {
      // Releasing all three leaves no half-made window, and the ftBlock family then answers null.
      FreeAndClear(t.ftLoudest);
      FreeAndClear(t.ftOriginalLoudest);
      FreeAndClear(t.ftDetected);
      Msgs_Report(0, kNoMemoryForFrequencyTable);
      return false;
    }
    firstNew = 0;
    t.ftFirstBlockInMem = 0;
    t.nSampleBlocks = nBlocks;
    t.ftEndBlockInMem = nBlocks;
  } else {
    // Taken before the count grows, so the loop below starts at the first added block.
    firstNew = t.nSampleBlocks;
    t.nSampleBlocks += nBlocks;
    t.ftEndBlockInMem += nBlocks;
  }
  for (uint32_t blk = firstNew; blk < t.nSampleBlocks; ++blk) {
    const uint32_t i = blk - t.ftFirstBlockInMem;
    // Slots reused after a shift still hold older blocks' entries, so their counts must be zeroed.
    t.ftLoudest[i].nEntries = 0;
    t.ftOriginalLoudest[i].nEntries = 0;
    DetectedFrequencies& d = t.ftDetected[i];
    // Unlike the peak tables, this one starts with a count of 10 and zero frequencies, so the
    // count alone does not tell that something was detected.
    d.nEntries = 10;
    for (uint32_t e = 0; e < 10; ++e) d.entries[e].frequency = 0.0f;
    d.entries[0].level = 0;
    setSampleBlockDuration(blk, t.sampleBlockDuration);
  }
  if (initialise) {
    const std::size_t cells = static_cast<std::size_t>(gridBlock.nLogBins) * gridBlock.nBlocksPerRead;
    if (gridBlock.logBinAmplitudes) std::memset(gridBlock.logBinAmplitudes, 0, cells);
    if (gridBlock.logBinFrequencies) std::memset(gridBlock.logBinFrequencies, 0, cells * sizeof(float));
    if (gridBlock.logBinMarks) std::memset(gridBlock.logBinMarks, 0, cells);
    if (gridBlock.hiresMagnitudes) std::memset(gridBlock.hiresMagnitudes, 0, hiresValues * sizeof(double));
    if (gridBlock.hiresPhases) std::memset(gridBlock.hiresPhases, 0, hiresValues * sizeof(dComplex));
  }
  return true;
}

void freeFrequencyBlockCopy() {
  FreeAndClear(frequencyBlockCopy.ftLoudest);
  FreeAndClear(frequencyBlockCopy.ftOriginalLoudest);
  FreeAndClear(frequencyBlockCopy.ftDetected);
  frequencyBlockCopy.ftFirstBlockInMem = 0;
  frequencyBlockCopy.ftEndBlockInMem = 0;
  frequencyBlockCopy.nSampleBlocks = 0;
}

// Acts on the current track or on all of them, but frees the single shared copy either way. With
// no tracks it returns before touching anything.
void freeFrequencyBlock(bool allTracks) {
  if (tunewrightTracks.nTracks == 0) return;
  const uint32_t first = allTracks ? 0 : g_TQCurrentTrack;
  const uint32_t end = allTracks ? tunewrightTracks.nTracks : g_TQCurrentTrack + 1;
  for (uint32_t i = first; i < end && i < kTQMaxTracks; ++i) {
    TunewrightTrack& t = tunewrightTracks.track[i];
    t.nSampleBlocks = 0;
    t.ftFirstBlockInMem = 0;
    t.ftEndBlockInMem = 0;
    FreeAndClear(t.ftLoudest);
    FreeAndClear(t.ftOriginalLoudest);
    FreeAndClear(t.ftDetected);
    // Work files are deleted only while neither the data nor the index file is open; the
    // high-resolution pair is judged separately.
    if (!g_pFTFile && !g_pFTIndexFile) {
      DeleteWorkFile(i, kTQFTDataExt);
      DeleteWorkFile(i, kTQFTIndexExt);
    }
    if (!g_pHiresFTFile && !g_pHiresFTIndexFile) {
      DeleteWorkFile(i, kTQHiresDataExt);
      DeleteWorkFile(i, kTQHiresIndexExt);
    }
  }
  freeFrequencyBlockCopy();
}

// Restores the amplitudes that cutting changed from origAmplitude. A negative firstBlock means
// from the start of the window; blocks outside it are skipped.
void resetFreqBlockMagnitudes(int32_t firstBlock) {
  TunewrightTrack& t = TQCurrentTrack();
  const uint32_t first = firstBlock < 0 ? t.ftFirstBlockInMem : static_cast<uint32_t>(firstBlock);
  for (uint32_t b = first; b < t.nSampleBlocks; ++b) {
    LoudestFrequencies* lf = ftBlock(b);
    if (!lf) continue;
    // The count is limited to the array size so that a larger stored value cannot lead past the
    // entries.
    const uint32_t n = lf->nEntries < kTQMaxPeaksPerBlock ? lf->nEntries : kTQMaxPeaksPerBlock;
    for (uint32_t p = 0; p < n; ++p) lf->entries[p].amplitude = lf->entries[p].origAmplitude;
  }
}

void resetFreqBlockFlags(int32_t firstBlock) {
  TunewrightTrack& t = TQCurrentTrack();
  const uint32_t first = firstBlock < 0 ? t.ftFirstBlockInMem : static_cast<uint32_t>(firstBlock);
  for (uint32_t b = first; b < t.nSampleBlocks; ++b) {
    LoudestFrequencies* lf = ftBlock(b);
    if (!lf) continue;
    const uint32_t n = lf->nEntries < kTQMaxPeaksPerBlock ? lf->nEntries : kTQMaxPeaksPerBlock;
    // Clears just the two marks left by cutting; other flag bits and the amplitudes stay, so a
    // full undo also needs resetFreqBlockMagnitudes.
    for (uint32_t p = 0; p < n; ++p) lf->entries[p].flags &= static_cast<uint8_t>(~(kTQPeakShared | kTQPeakNextToCut));
  }
}
