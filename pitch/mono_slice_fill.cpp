// The rip-cut fill of a grid's slices from the high-resolution spectrum, and
// its thread.
#include "pitch/mono_slice_fill.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "harmonics/slice_area.h"
#include "harmonics/slice_buffer.h"
#include "harmonics/slice_noise.h"
#include "harmonics/slice_queries.h"
#include "pitch/alerts_from_threads.h"
#include "pitch/grid_driver.h"
#include "pitch/harmonic_positions.h"
#include "pitch/hires_helpers.h"
#include "pitch/inharmonicity.h"
#include "pitch/perceptual_groups.h"
#include "pitch/spectral_scores.h"
#include "song/noise_groups.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"

std::atomic<NTThread*> TQpFillHarmonicGroupSlicesMemoryThread{nullptr};
double g_TQPeakHiresAmp = 0.0;

namespace {

std::atomic<bool> g_fillStopRequested{false};
std::atomic<bool> g_fillDone{false};  // the fill thread has finished its fill
// What the fill started last answered, until a join takes it.
constexpr int kNoFill = -1;
std::atomic<int> g_fillResult{kNoFill};
MPSemaphoreID g_fillSemaphore = nullptr;

constexpr double kNoiseLoudness = 0.001;
constexpr double kMaxBinLoudness = 7.0;  // per bin, in the block loudness
constexpr uint32_t kPreliminaryPasses = 2;
constexpr int64_t kFillWaitCentiseconds = 499;

int32_t blocksOf(double seconds) {
  const double d = TQCurrentTrack().sampleBlockDuration;
  return d > 0.0 ? std::max(1, static_cast<int32_t>(seconds / d + 0.5)) : 1;
}

bool stopRequested() { return g_fillStopRequested.load(); }

// The working arrays of the scoring and grouping calls, kept from one call
// to the next as the grouping expects.
struct GroupingArrays {
  std::vector<double> candidates, peaks, percussive, percussiveCandidates;
  std::vector<float> hScore, pScore, drum;
  std::vector<int8_t> number;
  std::vector<uint8_t> coverage, flags;
  std::vector<int32_t> binFund, spacing;

  GroupingArrays(size_t nFund, size_t bins)
      : candidates(nFund),
        peaks(nFund),
        percussive(nFund),
        percussiveCandidates(nFund),
        hScore(bins),
        pScore(bins),
        drum(bins, -1.0f),
        number(bins),
        coverage(bins),
        flags(bins),
        binFund(bins, -1),
        spacing(2 * bins) {}

  uint32_t locate(const double* spectrum, const double* percussiveSpectrum, double* fundamentalScores,
                  double* percussiveScores, HarmonicWfreqRanges* groups, double floor, int32_t lo, int32_t hi,
                  int32_t nFund, bool final) {
    return locatePerceptualGroupsInSlice(
        spectrum, percussiveSpectrum, nullptr, fundamentalScores, candidates.data(), peaks.data(), percussiveScores,
        percussiveCandidates.data(), hScore.data(), pScore.data(), number.data(), coverage.data(), spacing.data(),
        binFund.data(), drum.data(), flags.data(), groups, kPreliminaryPasses, floor, lo, hi, nFund, final);
  }
};

// The sizes of one fill: the grid, the bins of the analysed range, the
// fundamentals scored, the window of blocks taken from the high-resolution
// buffer and the smoothing and averaging spans.
struct FillSizes {
  int32_t G = 0;                               // blocks per grid
  int32_t nBins = 0;                           // hi-res bins per block
  double step = 0.0, base = 0.0;               // Hz per bin, Hz of bin 0
  int32_t minBin = 0, maxBin = 0;              // the analysed bins: from minBin, below maxBin
  int32_t topBin = 0;                          // the groups are searched below this bin
  int32_t nFund = 0, offset = 0;               // fundamental bins scored, the first of them
  int32_t m = 0;                               // margin: blocks of the window before (and after) the grid
  int32_t nBlocks = 0;                         // blocks of the window
  int32_t firstOut = 0, endOut = 0;            // the output blocks
  int32_t B04 = 0, B08 = 0, B10 = 0, B12 = 0;  // blocks of 0.04, 0.08, 0.10 and (odd) 0.12 s
  double noiseFloor = 0.0;                     // amplitude
};

// The sizes of the fill of the grid in the buffer. False when there is
// nothing to fill, or (reported) when the window cannot hold the smoothing
// and averaging spans.
bool readFillSizes(FillSizes& s) {
  s.G = static_cast<int32_t>(gridBlock.nBlocksPerGrid);
  s.nBins = static_cast<int32_t>(gridBlock.nHiresBins);
  if (!g_TQHiresBuffer || s.G <= 0 || s.nBins <= 0) return false;
  double stepPerHarmonic;
  uint32_t harmonics, topBlock, stepCount, minBlock, maxBlock;
  float lowest, highest;
  initialiseHarmonicGroupSearchParameters(s.step, stepPerHarmonic, s.base, harmonics, topBlock, stepCount, lowest,
                                          highest, minBlock, maxBlock);
  if (!(s.step > 0.0)) return false;
  s.minBin = static_cast<int32_t>(minBlock);
  s.maxBin = std::min(static_cast<int32_t>(maxBlock), s.nBins);
  s.topBin = std::min(static_cast<int32_t>(topBlock), s.maxBin);
  s.nFund = std::min(s.maxBin, static_cast<int32_t>(hiresFreqBlockFromFreq_Inlined(highest)));
  s.offset = TQHiresBaseOffset();
  uint32_t alwaysOne, alwaysZero1, alwaysZero2, longWindow, shortWindow, margin, carriedRows, carriedAndGridRows;
  initialiseHarmonicGroupSliceAreaParameters(alwaysOne, alwaysZero1, alwaysZero2, longWindow, shortWindow, margin,
                                             carriedRows, carriedAndGridRows);
  s.m = static_cast<int32_t>(margin);
  s.nBlocks = 2 * s.m + s.G + (g_TQLastGridBlock ? s.m : 0);
  s.firstOut = s.m;
  s.endOut = s.nBlocks - s.m;
  s.B04 = blocksOf(0.04);
  s.B08 = blocksOf(0.08);
  s.B10 = blocksOf(0.10);
  s.B12 = blocksOf(0.12) | 1;
  s.noiseFloor = amplitudeFromLoudness(kNoiseLoudness);

  // The window must hold the smoothing and averaging spans.
  if (std::max(s.B08, s.B12 / 2) + s.B10 > s.m) {
    TQReportOnMainThread(u"Insufficient data range allowed in fillHarmonicGroupSlicesMemory()");
    return false;
  }
  return s.nFund > s.offset;
}

double* row(std::vector<double>& v, int32_t k, size_t width) { return v.data() + static_cast<size_t>(k) * width; }

// One fill of a grid: its sizes and the rows its steps share. The rows are
// the blocks k of the window; a row holds bins b, or fundamental bins f.
// The steps that loop over blocks answer false when the fill was asked to
// stop, which ends it with nothing more written.
struct GridFill : FillSizes {
  explicit GridFill(const FillSizes& sizes);

  void removeNoiseAndSmooth();
  bool scoreAveragedSpectra();
  bool scorePercussion();
  void notePeakAmplitude() const;
  bool findFinalGroups();
  bool writeOutputBlocks();
  void moveWindowOn();

 private:
  // Whether block k of the window lies in audio analysed already.
  bool analysed(int32_t k) const { return (static_cast<int32_t>(g_TQNGridsCopied) - 1) * G + k - m >= m; }
  HarmonicWfreqRanges* finalGroups(int32_t k) {
    return groups.get() + static_cast<size_t>(k - firstFinal) * kTQMaxPerceptualGroups;
  }
  float& claimAt(int32_t b, uint32_t h) { return claim[static_cast<size_t>(b) * kTQWfreqHarmonics + h]; }

  void writeBlock(int32_t k, int64_t index);
  void claimListedBins(HarmonicWfreqRanges* g, uint32_t n, const double* w);
  void listUnsharedBins(HarmonicWfreqRanges* g, uint32_t n, const double* w);
  void makeWeighting(int32_t k, const double* w);
  void writeSlice(HarmonicGroupsSlice& record, const HarmonicWfreqRanges& r);

  TunewrightTrack& t;
  const size_t rowBins;
  std::vector<double> work;   // the window's amplitudes, cleaned and smoothed
  std::vector<double> noise;  // noise amplitudes
  std::vector<double> A, P;   // fundamental and percussive scores
  GroupingArrays arrays;
  const int32_t from, to;  // blocks worked on: the output blocks and the averaging span around them
  // The final groups of the blocks from firstFinal on, and their counts.
  const int32_t firstFinal, nFinal;
  std::unique_ptr<HarmonicWfreqRanges[]> groups;
  std::vector<uint32_t> nGroups;
  std::vector<float> claim;       // per bin and harmonic: the total of the group that claims it
  std::vector<double> weighting;  // per bin: the weight of its amplitude in the slices
  uint32_t written = 0;           // output blocks written
};

GridFill::GridFill(const FillSizes& sizes)
    : FillSizes(sizes),
      t(TQCurrentTrack()),
      rowBins(static_cast<size_t>(nBins)),
      work(g_TQHiresBuffer, g_TQHiresBuffer + static_cast<size_t>(nBlocks) * rowBins),
      noise(work.size(), 0.0),
      A(static_cast<size_t>(nBlocks) * nFund, 0.0),
      P(A.size(), 0.0),
      arrays(static_cast<size_t>(nFund), rowBins),
      from(std::max(0, m - B10)),
      to(std::min(nBlocks, endOut + B10)),
      firstFinal(firstOut - 1),
      nFinal(endOut - firstOut + 2),
      groups(std::make_unique<HarmonicWfreqRanges[]>(static_cast<size_t>(nFinal) * kTQMaxPerceptualGroups)),
      nGroups(static_cast<size_t>(nFinal), 0),
      claim(rowBins * kTQWfreqHarmonics),
      weighting(rowBins) {}

// Noise rows, then smoothing over one block each way.
void GridFill::removeNoiseAndSmooth() {
  for (int32_t k = from; k < to; ++k) calcNoiseAmps(row(noise, k, rowBins), gridBlock.nHiresBins);
  const std::vector<double> c = work;
  for (int32_t k = from; k < to; ++k)
    for (int32_t b = minBin; b < maxBin; ++b) {
      const double before = k > 0 ? c[(k - 1) * rowBins + b] : 0.0;
      const double after = k + 1 < nBlocks ? c[(k + 1) * rowBins + b] : 0.0;
      const double v = std::max(c[k * rowBins + b], 0.5 * (before + after));
      const double floor = std::max(noiseFloor, noise[k * rowBins + b]);
      work[k * rowBins + b] = floor > v ? 0.0 : v;
    }
}

// Fundamental scores of averaged spectra.
bool GridFill::scoreAveragedSpectra() {
  std::vector<double> averaged(rowBins, 0.0), scratchPercussive(static_cast<size_t>(nFund), 0.0);
  auto groupsBuffer = std::make_unique<HarmonicWfreqRanges[]>(kTQMaxPerceptualGroups);
  for (int32_t k = from; k < to; k += B04) {
    if (stopRequested()) return false;
    const int32_t end = std::min(to, k + B04);
    std::fill(averaged.begin(), averaged.end(), 0.0);
    for (int32_t j = k; j < end; ++j)
      for (int32_t b = minBin; b < topBin; ++b) averaged[b] += work[j * rowBins + b] / (end - k);
    arrays.locate(averaged.data(), row(work, k, rowBins), row(A, k, nFund), scratchPercussive.data(),
                  groupsBuffer.get(), noiseFloor, minBin, topBin, nFund, false);
    for (int32_t j = k + 1; j < end; ++j)
      std::copy(row(A, k, nFund) + offset, row(A, k, nFund) + nFund, row(A, j, nFund) + offset);
  }
  return true;
}

// Percussive scores per block.
bool GridFill::scorePercussion() {
  const int32_t drumTop = std::max(1, static_cast<int32_t>((kTQMaxDrumFrequency - base) / step + 0.5));
  for (int32_t k = from; k < to; ++k) {
    if (stopRequested()) return false;
    double* p = row(P, k, nFund);
    std::fill(p + offset, p + nFund, 0.0);
    const double* w = row(work, k, rowBins);
    double plateau = 0.0;
    for (int32_t b = drumTop; b + 1 < topBin; ++b) plateau = std::max(plateau, std::min({w[b - 1], w[b], w[b + 1]}));
    locatePercussiveSpectralScores(w, p, arrays.pScore.data(), arrays.coverage.data(), arrays.drum.data(), minBin,
                                   topBin, arrays.hScore.data(), nullptr, plateau);
    for (int32_t b = minBin; b < topBin; ++b) {
      if (!(arrays.drum[b] > 0.0f)) continue;
      const int32_t index = static_cast<int32_t>(arrays.drum[b] / step + 0.5);
      if (index > 0 && index < nFund) p[index] += arrays.pScore[b];
    }
  }
  return true;
}

// The loudest amplitude seen.
void GridFill::notePeakAmplitude() const {
  for (int32_t k = firstOut; k < endOut; ++k)
    for (int32_t b = minBin; b < maxBin; ++b) g_TQPeakHiresAmp = std::max(g_TQPeakHiresAmp, work[k * rowBins + b]);
}

// The final groups of each block, with the averaged scores as priors.
bool GridFill::findFinalGroups() {
  std::vector<double> prior(static_cast<size_t>(nFund)), recentP(static_cast<size_t>(nFund));
  for (int32_t k = firstFinal; k <= endOut && k < nBlocks; ++k) {
    if (stopRequested()) return false;
    const double* w = row(work, k, rowBins);
    double loudness = 0.0;
    for (int32_t b = minBin; b < topBin; ++b)
      loudness += std::min(kMaxBinLoudness,
                           adjustMagnitudeForEquivalentLoudness_Inlined(w[b], static_cast<float>(b * step + base)));
    if (!analysed(k) || !(loudness > 0.0)) continue;
    std::fill(prior.begin(), prior.end(), 0.0);
    std::fill(recentP.begin(), recentP.end(), 0.0);
    const int32_t a0 = std::max(0, k - (B10 - 1)), a1 = std::min(nBlocks - 1, k + (B10 - 1));
    for (int32_t j = a0; j <= a1; ++j)
      for (int32_t f = offset; f < nFund; ++f) prior[f] += A[j * nFund + f] / (2 * B10 - 1);
    for (int32_t j = std::max(0, k - std::min(B08, B10 - 1)); j <= k; ++j)
      for (int32_t f = offset; f < nFund; ++f) recentP[f] = std::max(recentP[f], P[j * nFund + f]);
    nGroups[k - firstFinal] =
        arrays.locate(w, w, prior.data(), recentP.data(), finalGroups(k), noiseFloor, minBin, topBin, nFund, true);
  }
  return true;
}

// Claims, bin lists and the slices of the output blocks.
bool GridFill::writeOutputBlocks() {
  for (int32_t k = firstOut; k < endOut; ++k) {
    if (stopRequested()) return false;
    const int64_t index = static_cast<int64_t>(t.sliceEndBlockInMem) - t.sliceFirstBlockInMem + written;
    if (!g_TQHarmonicGroupsSlice || index < 0 || index >= static_cast<int64_t>(g_TQHarmonicGroupSliceBufferSize)) break;
    if (!analysed(k)) continue;
    writeBlock(k, index);
    ++written;
  }
  return true;
}

// The slices of output block k, into slice record `index`.
void GridFill::writeBlock(int32_t k, int64_t index) {
  const double* w = row(work, k, rowBins);
  HarmonicWfreqRanges* g = finalGroups(k);
  const uint32_t n = nGroups[k - firstFinal];
  claimListedBins(g, n, w);
  listUnsharedBins(g, n, w);
  makeWeighting(k, w);
  HarmonicGroupsSlice& record = g_TQHarmonicGroupsSlice[index];
  record.count = 0;
  for (uint32_t i = 0; i < n && record.count < kTQMaxSlicesPerBlock; ++i) writeSlice(record, g[i]);
  if (g_TQRipCutMonophonic && g_TQHarmonicNoiseSlice) {
    std::vector<double> scratch(rowBins);
    addHarmonicNoiseFromHiresBuffer(&record, g_TQHiresBuffer + static_cast<size_t>(k) * rowBins, scratch.data(),
                                    g_TQHarmonicNoiseSlice + static_cast<size_t>(index) * TQNoiseFloatsPerSlice(),
                                    noiseFloor, row(noise, k, rowBins));
  }
}

// Every listed bin is claimed by its group's total; the bins of a group's
// ranges that nobody listed take the group's first claim.
void GridFill::claimListedBins(HarmonicWfreqRanges* g, uint32_t n, const double* w) {
  std::fill(claim.begin(), claim.end(), 0.0f);
  for (uint32_t i = 0; i < n; ++i) {
    double total = 0.0;
    for (uint32_t h = 0; h < kTQWfreqHarmonics; ++h)
      for (uint32_t e = 0; e < g[i].listCount[h]; ++e) total += w[std::abs(g[i].list[h][e])];
    for (uint32_t h = 0; h < kTQWfreqHarmonics; ++h)
      for (uint32_t e = 0; e < g[i].listCount[h]; ++e)
        claimAt(std::abs(g[i].list[h][e]), h) = static_cast<float>(total);
  }
  for (uint32_t i = 0; i < n; ++i) {
    float v = 0.0f;
    for (uint32_t h = 0; h < kTQWfreqHarmonics && v == 0.0f; ++h) {
      if (g[i].firstBin[h] <= 0 || g[i].lastBin[h] <= 0 || g[i].firstBin[h] > g[i].lastBin[h]) continue;
      for (int32_t b = g[i].firstBin[h]; b <= g[i].lastBin[h] && b < nBins && v == 0.0f; ++b)
        if (claimAt(b, h) > 0.0f) v = claimAt(b, h);
    }
    for (uint32_t h = 0; h < kTQWfreqHarmonics; ++h) {
      if (g[i].firstBin[h] <= 0 || g[i].lastBin[h] <= 0 || g[i].firstBin[h] > g[i].lastBin[h]) continue;
      for (int32_t b = g[i].firstBin[h]; b <= g[i].lastBin[h] && b < nBins; ++b)
        if (claimAt(b, h) == 0.0f) claimAt(b, h) = v;
    }
  }
}

// The bin lists, shared bins marked.
void GridFill::listUnsharedBins(HarmonicWfreqRanges* g, uint32_t n, const double* w) {
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t h = 0; h < kTQWfreqHarmonics; ++h) {
      const int32_t first = g[i].firstBin[h], last = g[i].lastBin[h];
      g[i].listCount[h] = 0;
      int32_t lo = -1, hi = -2;
      for (int32_t b = std::max(0, first); b <= last && b < nBins; ++b) {
        if (!(claimAt(b, h) > 0.0f) || !(w[b] > 0.0) || g[i].listCount[h] >= kTQMaxWfreqListEntries) continue;
        bool shared = false;
        for (uint32_t h2 = 0; h2 < h && !shared; ++h2)
          for (int32_t x = std::max(minBin, b - 1); x <= std::min(maxBin - 1, b + 1); ++x)
            if (claimAt(x, h2) > 0.0f) shared = true;
        g[i].list[h][g[i].listCount[h]++] = shared ? -b : b;
        lo = lo < 0 ? b : lo;
        hi = b;
      }
      g[i].firstBin[h] = lo;
      g[i].lastBin[h] = hi;
    }
}

// The weighting row: the amplitudes, in the rip-cut mode raised (up to
// twice) where a bin stands out of its neighbouring blocks.
void GridFill::makeWeighting(int32_t k, const double* w) {
  std::fill(weighting.begin(), weighting.end(), 0.0);
  for (int32_t b = minBin; b < maxBin; ++b) {
    if (!g_TQRipCutMonophonic) {
      weighting[b] = w[b];
      continue;
    }
    double s = 0.0;
    for (int32_t j = std::max(0, k - B08); j <= std::min(nBlocks - 1, k + B08); ++j)
      if (j != k) s += work[j * rowBins + b];
    s *= 0.25;
    const double ratio = s == 0.0 ? 2.0 : std::min(2.0, std::max(1.0, w[b] / s));
    weighting[b] = ratio * w[b];
  }
}

// The slice of one group, appended to the block's record; a percussive
// group without a first mode gives none.
void GridFill::writeSlice(HarmonicGroupsSlice& record, const HarmonicWfreqRanges& r) {
  float frequency[kTQSliceHarmonics] = {};
  double amplitude[kTQSliceHarmonics] = {};
  float fundamental = 0.0f, B = 0.0f;
  const bool percussive = (r.flags & kTQWfreqPercussive) != 0;
  if (percussive) {
    for (uint32_t h = 0; h < g_TQNDrumModes; ++h) {
      frequency[h] = static_cast<float>(r.position[h] * step + base);
      amplitude[h] = r.amplitude[h];
    }
    if (frequency[0] == 0.0f || amplitude[0] == 0.0) return;
    fundamental = static_cast<float>(r.fundamentalBin * step + 0.5);
  } else {
    for (uint32_t h = 0; h < kTQWfreqHarmonics; ++h) {
      double sum = 0.0, weights = 0.0;
      for (uint32_t e = 0; e < r.listCount[h]; ++e) {
        const int32_t entry = r.list[h][e];
        const double weight = entry >= 0 ? weighting[entry] : 1.0;
        sum += weight * (std::abs(entry) * step + base);
        weights += weight;
      }
      if (weights == 0.0) continue;
      frequency[h] = static_cast<float>(sum / weights);
      const int32_t centre = static_cast<int32_t>((frequency[h] - base) / step);
      const int32_t reach = std::max(1, (r.lastBin[h] - r.firstBin[h] + 1) / 4);
      for (uint32_t e = 0; e < r.listCount[h]; ++e) {
        const int32_t entry = r.list[h][e];
        if (entry >= 0 && entry >= centre - reach && entry <= centre + reach)
          amplitude[h] = std::max(amplitude[h], weighting[entry]);
      }
    }
    B = calcInharmonicityCoefficient(fundamental, frequency, amplitude, kTQSliceHarmonics,
                                     {.rewriteFrequencies = true});
  }
  HarmonicGroupSlice& s = record.slices[record.count];
  std::memset(static_cast<void*>(&s), 0, sizeof s);
  s.fundamental = fundamental;
  s.inharmonicity = B;
  s.flags = r.flags;
  for (TQSliceInstrumentCandidate& candidate : s.candidates) candidate = {kTQSliceNoInstrument, 0, 0, 0.0f};
  s.amplitudeRow = -1;
  s.microId = -1;
  s.nHarmonics = kTQSliceHarmonics;
  for (uint32_t h = 0; h < kTQSliceHarmonics; ++h) {
    TQSlicePartial& p = s.partials[h];
    p.startBin = p.deviationStartBin = static_cast<int16_t>(std::clamp(r.firstBin[h], -32768, 32767));
    p.endBin = p.deviationEndBin = static_cast<int16_t>(std::clamp(r.lastBin[h], -32768, 32767));
    if (percussive) {
      p.frequency = frequency[h];
      p.harmonicNumber = 0;
      p.amplitude = static_cast<float>(amplitude[h]);
      continue;
    }
    p.frequency = 0.0f;
    p.harmonicNumber = static_cast<uint8_t>(h + 1);
    const int32_t centre = static_cast<int32_t>((harmonicBlockSliceFreq(s, h) - base) / step);
    const int32_t reach = std::max(1, (r.lastBin[h] - r.firstBin[h] + 1) / 4);
    double best = 0.0;
    for (uint32_t e = 0; e < r.listCount[h]; ++e) {
      const int32_t entry = r.list[h][e];
      if (entry >= 0 && entry >= centre - reach && entry <= centre + reach) best = std::max(best, weighting[entry]);
    }
    p.amplitude = static_cast<float>(best);
  }
  ++record.count;
}

// The window moves on (after the last grid the grid driver hands what is
// left to the groups).
void GridFill::moveWindowOn() { t.sliceEndBlockInMem += static_cast<int32_t>(written); }

}  // namespace

int fillHarmonicGroupSlicesMemory() {
  FillSizes sizes;
  if (!readFillSizes(sizes)) return 0;
  GridFill fill(sizes);
  fill.removeNoiseAndSmooth();
  if (!fill.scoreAveragedSpectra() || !fill.scorePercussion()) return 0;
  fill.notePeakAmplitude();
  if (!fill.findFinalGroups() || !fill.writeOutputBlocks()) return 0;
  fill.moveWindowOn();
  return 1;
}

void TQFillHarmonicGroupSlicesMemoryThread(void*) {
  WaitForSingleObject(g_fillSemaphore, kNTWaitForever);
  g_fillResult = fillHarmonicGroupSlicesMemory();
  // The last thing the thread does; the joiner releases its object.
  g_fillDone = true;
}

void TQStartFillHarmonicGroupSlicesMemoryThread() {
  g_fillStopRequested = false;
  g_fillDone = false;
  auto* thread =
      new NTThread(TQFillHarmonicGroupSlicesMemoryThread, nullptr, &g_fillSemaphore, 1, kNTWeightSliceFiller);
  if (thread->TaskID() == 0) {
    delete thread;
    g_fillResult = fillHarmonicGroupSlicesMemory();
    return;
  }
  TQpFillHarmonicGroupSlicesMemoryThread = thread;
  thread->ResumeThread();
}

int TQJoinFillHarmonicGroupSlicesMemoryThread() {
  if (!TQpFillHarmonicGroupSlicesMemoryThread.load()) return g_fillResult.exchange(kNoFill);
  const int64_t limit = Time_Monotonic() + kFillWaitCentiseconds;
  while (!g_fillDone && Time_Monotonic() <= limit) NTSleep(10);
  if (!g_fillDone) {
    // Overrun: the fill stops at its next block and is waited for, so
    // the next fill never runs beside it on the same buffers.
    g_fillStopRequested = true;
    while (!g_fillDone) NTSleep(10);
    g_fillStopRequested = false;
  }
  delete TQpFillHarmonicGroupSlicesMemoryThread.exchange(nullptr);
  return g_fillResult.exchange(kNoFill);
}
