// The polyphonic detection's two steps of a grid, the blocks whose groups
// are due, and the writing of a block's harmonic group slices.
#include "pitch/grid_driver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "harmonics/slice_area.h"
#include "harmonics/slice_buffer.h"
#include "pitch/dominant_search.h"
#include "pitch/harmonic_positions.h"
#include "pitch/hires_helpers.h"
#include "pitch/mono_slice_fill.h"
#include "pitch/scratch_buffer.h"
#include "pitch/sine_subtraction.h"
#include "runtime/threads/threads.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/raw_samples.h"

uint32_t g_TQNextGridIndex = 0;
uint32_t g_TQFilterMarginGrids = 1;
uint32_t g_TQNGridsCopied = 0;
bool g_TQLastGridBlock = false;
int32_t g_TQFirstRecordingBlock = 0;

namespace {

constexpr double kMaxPowerForLowBins = 4294967296.0;  // 2^32: a louder low bin repeats the bin below
constexpr float kSliceHarmonicFlags = kTQSliceFromAnalysis;
constexpr double kPaintGain = 4.0;  // inactive mode: painted power (4 x amplitude sum)^2

struct SliceArea {
  uint32_t A, B, K;
};

SliceArea sliceArea() {
  uint32_t alwaysOne, alwaysZero1, alwaysZero2, longWindow, shortWindow, margin, carriedRows, carriedAndGridRows;
  initialiseHarmonicGroupSliceAreaParameters(alwaysOne, alwaysZero1, alwaysZero2, longWindow, shortWindow, margin,
                                             carriedRows, carriedAndGridRows);
  return {longWindow, shortWindow, carriedRows};
}

uint32_t blocksPerGrid() { return gridBlock.nBlocksPerGrid; }

// The slice window keeps its last (2M + 1) grids.
void shiftSliceWindow(uint32_t margin) {
  TunewrightTrack& t = TQCurrentTrack();
  if (!g_TQHarmonicGroupsSlice) return;
  const int32_t n = t.sliceEndBlockInMem - t.sliceFirstBlockInMem;
  const int32_t keep = static_cast<int32_t>((2 * margin + 1) * blocksPerGrid());
  if (n <= keep || n > static_cast<int32_t>(g_TQHarmonicGroupSliceBufferSize)) return;
  const int32_t s = n - keep;
  std::memmove(g_TQHarmonicGroupsSlice, g_TQHarmonicGroupsSlice + s, sizeof(HarmonicGroupsSlice) * keep);
  if (g_TQHarmonicNoiseSlice) {
    const size_t floats = TQNoiseFloatsPerSlice();
    std::memmove(g_TQHarmonicNoiseSlice, g_TQHarmonicNoiseSlice + s * floats, sizeof(float) * floats * keep);
  }
  t.sliceFirstBlockInMem += s;
}

// The high-resolution buffer carries K rows; the new grid's rows are
// filled from its power spectrum only where the spectrum path needs them.
void shiftHiresBuffer(const SliceArea& area) {
  if (!g_TQHiresBuffer) return;
  const uint32_t G = blocksPerGrid();
  const size_t bins = gridBlock.nHiresBins;
  for (uint32_t r = 0; r < area.K; ++r)
    std::memcpy(g_TQHiresBuffer + r * bins, g_TQHiresBuffer + (r + G) * bins, sizeof(double) * bins);
  if (!(g_TQRipCutMonophonic || !g_TQStraightToNotes) || !gridBlock.hiresMagnitudes) return;
  for (uint32_t j = 0; j < G && j < gridBlock.nBlocksPerRead; ++j) {
    double* row = g_TQHiresBuffer + (area.K + j) * bins;
    const double* power = gridBlock.hiresMagnitudes + j * bins;
    for (size_t b = 0; b < bins; ++b) {
      const double p = power[b];
      if (hiresFreqBlockFreq_Inlined(static_cast<uint32_t>(b)) < kTQMaxDrumFrequency && p > kMaxPowerForLowBins)
        row[b] = b > 0 ? row[b - 1] : 0.0;
      else
        row[b] = std::sqrt(std::max(0.0, p));
    }
  }
}

// The blocks from the grid after the last one formed up to the track's
// last block; the window's end moves there.
TQGroupsDue remainingGroups() {
  TunewrightTrack& t = TQCurrentTrack();
  t.sliceEndBlockInMem = static_cast<int32_t>(t.nSampleBlocks);
  const int32_t I = static_cast<int32_t>(g_TQNextGridIndex), M = static_cast<int32_t>(g_TQFilterMarginGrids);
  const int32_t G = static_cast<int32_t>(blocksPerGrid());
  TQGroupsDue due;
  due.due = due.closesWindow = true;
  due.first = static_cast<uint32_t>(g_TQFirstRecordingBlock + G * std::max(0, I - M - 1));
  due.end = due.safeLast = t.nSampleBlocks;
  return due;
}

}  // namespace

TQGroupsDue TQStartGridSlices(uint32_t gridFirstBlock) {
  const TunewrightTrack& t = TQCurrentTrack();
  const uint32_t G = blocksPerGrid();
  if (G == 0) return {};
  // The slice area and the margin of group forming.
  const SliceArea area = sliceArea();
  uint32_t M = 1;
  if (g_TQRipCutMonophonic) {
    const double perSecond = t.sampleBlockDuration > 0.0 ? 1.0 / (t.sampleBlockDuration * G) + 0.5 : 0.0;
    M = static_cast<uint32_t>(std::clamp(perSecond, 0.0, 4294967295.0));
  }
  g_TQFilterMarginGrids = M;

  // The first grid of an analysis starts the slice window at its block.
  if (g_TQFirstGridBlock) {
    g_TQNextGridIndex = 0;
    g_TQFirstGridBlock = false;
    g_TQNGridsCopied = 0;
    g_TQFirstRecordingBlock = static_cast<int32_t>(gridFirstBlock);
    TunewrightTrack& track = TQCurrentTrack();
    track.sliceFirstBlockInMem = track.sliceEndBlockInMem = static_cast<int32_t>(gridFirstBlock);
    TQReleaseCarriedHarmonicStrings();
  } else {
    ++g_TQNextGridIndex;
  }
  const uint32_t I = g_TQNextGridIndex;
  const int32_t F = g_TQFirstRecordingBlock;

  // Groups and notes two grids behind the newest.
  if (!g_TQStraightToNotes || I < M + 2) return {};
  TQGroupsDue due;
  due.due = true;
  due.first = static_cast<uint32_t>(F + static_cast<int32_t>(G * (I - M - 2)));
  due.end = static_cast<uint32_t>(F + static_cast<int32_t>(G * (I - M - 1)));
  due.safeLast = static_cast<uint32_t>(std::max<int32_t>(0, t.sliceEndBlockInMem - static_cast<int32_t>(area.A)));
  return due;
}

TQGroupsDue TQFillGridSlices(bool last, uint32_t gridFirstBlock) {
  if (blocksPerGrid() == 0) return {};
  const SliceArea area = sliceArea();
  const bool fillThread = g_TQRipCutMonophonic && g_NumberOfProcessorCores > 1;
  // The previous grid's fill thread must be done before the windows move.
  if (fillThread) TQJoinFillHarmonicGroupSlicesMemoryThread();

  // The windows move on.
  shiftSliceWindow(g_TQFilterMarginGrids);
  shiftHiresBuffer(area);
  ++g_TQNGridsCopied;
  g_TQLastGridBlock = last;

  // The new grid's slices. The last grid's groups are the last of the
  // analysis, so its fill is waited for.
  if (fillThread) {
    TQStartFillHarmonicGroupSlicesMemoryThread();
    if (!last) return {};
    return TQJoinFillHarmonicGroupSlicesMemoryThread() == 1 ? remainingGroups() : TQGroupsDue{};
  }
  if (!g_TQStraightToNotes) return {};
  if (g_TQRipCutMonophonic) return fillHarmonicGroupSlicesMemory() == 1 && last ? remainingGroups() : TQGroupsDue{};
  TQFillHarmonicGroupSlicesHD(gridFirstBlock, 0);
  return last ? TQRemainingHarmonicGroups() : TQGroupsDue{};
}

uint32_t TQGroupBlockDescriptions(HarmonicBlockDescription* d, uint32_t count, TQHarmonicGrouping* groupings) {
  // Loudest first; equal amplitudes keep their order.
  std::stable_sort(d, d + count, [](const HarmonicBlockDescription& a, const HarmonicBlockDescription& b) {
    return b.amplitude < a.amplitude;
  });
  uint32_t n = 0;
  for (uint32_t i = 0; i < count && n < kTQMaxSlicesPerBlock; ++i) {
    if (d[i].mark & kTQDescriptionGrouped) continue;
    TQHarmonicGrouping& g = groupings[n++];
    std::fill(g.harmonicSlot, g.harmonicSlot + kTQSliceHarmonics, -1);
    g.fundamental = d[i].fundamental;
    g.inharmonicity = d[i].inharmonicity;
    g.stringType = d[i].type;
    g.stringId = d[i].stringId;
    g.groupId = static_cast<uint32_t>(d[i].groupId);
    g.amplitudeSum = 0.0;
    for (uint32_t j = i; j < count; ++j) {
      if (j != i && ((d[j].mark & kTQDescriptionGrouped) || d[j].groupId != d[i].groupId)) continue;
      const uint32_t h = d[j].harmonicNumber;
      if (h >= 1 && h <= kTQSliceHarmonics) g.harmonicSlot[h - 1] = static_cast<int32_t>(j);
      g.amplitudeSum += d[j].amplitude;
      d[j].mark |= kTQDescriptionGrouped;
    }
  }
  return n;
}

void TQCreateHarmonicGroupSlices(uint32_t blockInGrid, const TQHarmonicGrouping* groupings, uint32_t count,
                                 const HarmonicBlockDescription* descriptions) {
  const TunewrightTrack& t = TQCurrentTrack();
  if (!g_TQHarmonicGroupsSlice) return;
  const int64_t i = static_cast<int64_t>(t.sliceEndBlockInMem) + blockInGrid - t.sliceFirstBlockInMem;
  if (i < 0 || i >= static_cast<int64_t>(g_TQHarmonicGroupSliceBufferSize)) return;
  HarmonicGroupsSlice& record = g_TQHarmonicGroupsSlice[i];
  record.count = 0;
  for (uint32_t k = 0; k < count && record.count < kTQMaxSlicesPerBlock; ++k) {
    const TQHarmonicGrouping& g = groupings[k];
    HarmonicGroupSlice& s = record.slices[record.count];
    std::memset(static_cast<void*>(&s), 0, sizeof s);
    const bool percussion = g.stringType == kTQStringDrum;
    s.fundamental = g.fundamental;
    s.offset = g.harmonicSlot[0] >= 0 ? descriptions[g.harmonicSlot[0]].offset : 0.0f;
    if (s.offset == kTQNoValue) s.offset = 0.0f;
    s.inharmonicity = g.inharmonicity;
    s.flags = static_cast<uint16_t>(percussion ? (kTQSlicePercussion | kTQSliceFromAnalysis) : kSliceHarmonicFlags);
    for (TQSliceInstrumentCandidate& c : s.candidates) c = {kTQSliceNoInstrument, 0, 0, 0.0f};
    s.amplitudeRow = -1;
    s.microId = static_cast<int32_t>(g.groupId);
    for (uint32_t h = 1; h <= kTQSliceHarmonics; ++h) {
      TQSlicePartial& p = s.partials[h - 1];
      const int32_t d = g.harmonicSlot[h - 1];
      const HarmonicBlockDescription* desc = d >= 0 ? &descriptions[d] : nullptr;
      ++s.nHarmonics;
      if (percussion) {
        p.harmonicNumber = 0;
        p.frequency = desc ? desc->frequency : 0.0f;
      } else {
        p.harmonicNumber = static_cast<uint8_t>(h);
        p.frequency = 0.0f;
      }
      p.amplitude = desc ? static_cast<float>(desc->amplitude) : 0.0f;
      p.phase = desc && desc->phase != kTQNoValue ? desc->phase : 0.0f;
    }
    ++record.count;
  }
}

void TQFillHarmonicGroupSlicesHD(uint32_t gridFirstBlock, uint32_t blockOffset) {
  const TunewrightTrack& track = TQCurrentTrack();
  const uint32_t N = track.sampleBlockSize, G = blocksPerGrid();
  if (N == 0 || G == 0) return;
  // The search limits of the track.
  double step, stepPerHarmonic, origin;
  uint32_t harmonics, topBlock, stepCount, minBlock, maxBlock;
  float lowest, highest;
  initialiseHarmonicGroupSearchParameters(step, stepPerHarmonic, origin, harmonics, topBlock, stepCount, lowest,
                                          highest, minBlock, maxBlock);

  // However the grid ends, its blocks are done: the window's end moves
  // past them (a grid that could not be analysed keeps empty slices rather
  // than shifting every later grid onto its blocks).
  struct GridEnd {
    uint32_t G;
    ~GridEnd() {
      if (g_TQStraightToNotes) TQCurrentTrack().sliceEndBlockInMem += static_cast<int32_t>(G);
    }
  } gridEnd{G};
  if (g_TQStraightToNotes)
    for (uint32_t j = 0; j < G; ++j) TQCreateHarmonicGroupSlices(j, nullptr, 0, nullptr);

  // Half a grid of context on each side, silence outside the read.
  const uint32_t D = FTToWaveformDisplacementSamples();
  const uint32_t count = N * G + 2 * D;
  TQScratch<float> samples;
  if (!samples.allocate(count)) return;
  const TQRawSamples& raw = g_TQRawSamples;
  // The read's first buffered sample lies D before its first analysed one,
  // so before the track's start on the first read: the offset is taken
  // modulo 2^32, as the raw buffer keeps it.
  const int64_t readPosition = static_cast<int32_t>(static_cast<uint32_t>(gridFirstBlock * N - D) - raw.sampleOffset);
  for (uint32_t i = 0; i < count; ++i)
    samples.p[i] = static_cast<float>(TQRawSample(raw, i + static_cast<int64_t>(N) * blockOffset + readPosition));

  // The windowed measures' curves for this block size and grid.
  TQGetSubtractionPowerCurved(nullptr, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0);
  TQGetAdjustedSubtractionPowerCurved(nullptr, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0);
  TQSubtractWaveBlockCurved(nullptr, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f);

  // The search, with room for every block's descriptions.
  TQScratch<uint32_t> counts;
  TQScratch<HarmonicBlockDescription*> arrays;
  if (!counts.allocate(G) || !arrays.allocate(G)) return;
  std::vector<TQScratch<HarmonicBlockDescription>> storage(G);
  for (uint32_t j = 0; j < G; ++j) {
    if (!storage[j].allocate(kTQMaxBlockDescriptions)) return;
    arrays.p[j] = storage[j].p;
  }
  g_TQnNextGridHarmonicStrings = 0;
  if (!TQLocateDominantHarmonics(samples.p, count, G / 2, G / 2 + G, arrays.p, counts.p)) return;

  // Each block's descriptions become its slices.
  const float s0 = std::floor(getFloatSemitoneFromFrequency(lowest, 440.0f));
  for (uint32_t j = 0; j < G; ++j) {
    TQHarmonicGrouping groupings[kTQMaxSlicesPerBlock];
    const uint32_t n = TQGroupBlockDescriptions(arrays.p[j], counts.p[j], groupings);
    if (g_TQStraightToNotes) {
      TQCreateHarmonicGroupSlices(j, groupings, n, arrays.p[j]);
      continue;
    }
    // Inactive mode: the groupings are painted into the grid's power
    // spectrum instead.
    if (!gridBlock.hiresMagnitudes || blockOffset + j >= gridBlock.nBlocksPerRead) continue;
    double* row = gridBlock.hiresMagnitudes + static_cast<size_t>(blockOffset + j) * gridBlock.nHiresBins;
    for (uint32_t k = 0; k < n; ++k) {
      const int32_t w = TQSemitoneWfreqFromFrequency(groupings[k].fundamental, s0, 8.0f);
      if (w < static_cast<int32_t>(minBlock) || w >= static_cast<int32_t>(gridBlock.nHiresBins)) continue;
      const double power = std::pow(kPaintGain * groupings[k].amplitudeSum, 2.0);
      row[w] += power;
      if (groupings[k].stringType == kTQStringDrum) {
        if (w + 1 < static_cast<int32_t>(gridBlock.nHiresBins)) row[w + 1] += power;
        if (w > static_cast<int32_t>(minBlock)) row[w - 1] += power;
      }
    }
  }

  // The strings still sounding go on to the next grid.
  {
    NTLockGuard lock(TQHarmonicStringsMutex);
    TQReleaseCarriedHarmonicStrings();
    g_TQnPrevGridHarmonicStrings = g_TQnNextGridHarmonicStrings;
    std::copy(g_TQNextGridHarmonicStrings, g_TQNextGridHarmonicStrings + g_TQnNextGridHarmonicStrings,
              g_TQPrevGridHarmonicStrings);
    g_TQnNextGridHarmonicStrings = 0;
  }
}

TQGroupsDue TQRemainingHarmonicGroups() {
  if (!g_TQHarmonicGroupsSlice || !g_TQStraightToNotes) return {};
  return remainingGroups();
}

void TQCloseSliceWindow() {
  deallocateHarmonicGroupsSliceMemory();
  TQReleaseCarriedHarmonicStrings();
}
