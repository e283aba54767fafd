// Producing the frequency table (see produce_table.h).
#include "spectrum/produce_table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/errors.h"
#include "runtime/progress.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/cleanup_filters.h"
#include "spectrum/display_spectrum.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/recognition.h"

namespace {

// Fills the frequency table one read at a time. A read is started, each of its grids is analysed
// at several resolutions and merged into high-resolution magnitudes, and finishing it runs the
// monophonic passes over the whole read. Those passes remove mains hum, gather the magnitudes into
// logarithmic bins scaled to a byte, filter them, and write peaks into the original and the
// working block lists. The loudness levels of the last chunk are kept in globals and steer the
// scaling of the next one, so reads depend on their order. The grey threshold search and two
// helpers for bass and spread magnitudes stand beside this path.
constexpr short kGreyThresholdProgress = 531;
constexpr float kMaxSpreadFrequency = 250.0f;  // Hz: the drums' range, where spread is concentrated
constexpr double kSpreadSpan = 0.08;           // s either side
constexpr double kSpreadFloorPerSecond = 67108864.0 / 0.005813953488372093;  // 2^26 per 1/172 s
// A value more than this factor below its neighbourhood's largest marks the end of a peak or the
// depth of a valley.
constexpr double kSpreadRatio = 32.0;

// Mains hum: frequency, half bandwidth (fraction) and which earlier entry
// must have shown hum for it to be tried (-1: always).
struct HumEntry {
  float frequency;
  float halfBand;
  int needs;
};
// The two base frequencies come first because an entry's needs index must point to a result
// already decided in the same run. The bands widen for the higher entries.
constexpr HumEntry kHum[] = {{50, 0.03f, -1}, {60, 0.03f, -1}, {100, 0.03f, 0}, {120, 0.03f, 1}, {150, 0.03f, 0},
                             {180, 0.03f, 1}, {200, 0.04f, 0}, {240, 0.05f, 1}, {250, 0.06f, 0}, {300, 0.07f, 1}};
constexpr int kHumEntries = sizeof kHum / sizeof kHum[0];
// Stays set after the read for withinFoundMainsHum, until the next RemoveMainsHum clears it.
bool g_humFound[kHumEntries];

// The range excludes hi, and an empty one answers 0 instead of dividing by zero.
double BinMean(const double* row, uint32_t lo, uint32_t hi) {
  if (hi <= lo) return 0.0;
  double s = 0.0;
  for (uint32_t i = lo; i < hi; ++i) s += row[i];
  return s / (hi - lo);
}

// Looks for a narrow ridge that stands out in every block of the read, since hum is steady where a
// played note is not. Base frequencies are cleared outright; their multiples, where music is
// likelier, are only reduced.
void RemoveMainsHum(uint32_t nBlocks) {
  const TunewrightTrack& t = TQCurrentTrack();
  std::fill(g_humFound, g_humFound + kHumEntries, false);
  // With bins wider than 50 Hz the hum cannot be told from its surroundings, so the search is
  // skipped and the global says so.
  if (t.ftBinSpacing > 50.0f) {
    g_TQIgnoreMainsHum = true;
    return;
  }
  g_TQIgnoreMainsHum = false;
  const uint32_t bins = gridBlock.nHiresBins;
  // The largest value cleared so far at the base frequencies; it sets how much is taken off the
  // later entries.
  double removed = 0.0;
  for (int e = 0; e < kHumEntries; ++e) {
    const HumEntry& h = kHum[e];
    if (h.frequency < t.ftBinSpacing) continue;
    if (h.needs >= 0 && !g_humFound[h.needs]) continue;
    // The inner band is tested and one twice as wide is cleaned: for 50 Hz they are 48.5 to 51.5
    // and 47 to 53.
    const uint32_t innerLo = hiresFreqBlockFromFreq(h.frequency * (1 - h.halfBand), true);
    const uint32_t innerHi = std::min(bins, hiresFreqBlockFromFreq(h.frequency * (1 + h.halfBand), true) + 1);
    const uint32_t outerLo = hiresFreqBlockFromFreq(h.frequency * (1 - 2 * h.halfBand), true);
    const uint32_t outerHi = std::min(bins, hiresFreqBlockFromFreq(h.frequency * (1 + 2 * h.halfBand), true) + 1);
    uint32_t run = 0, longest = 0;
    for (uint32_t b = 0; b < nBlocks; ++b) {
      const double* row = gridBlock.hiresMagnitudes + static_cast<std::size_t>(b) * bins;
      const double inner = BinMean(row, innerLo, innerHi);
      double outside = 0.0;
      int n = 0;
      // The comparison uses the single bins just outside the inner band; at an edge of the table
      // only one of them exists.
      if (innerLo > 0) outside += row[innerLo - 1], ++n;
      if (innerHi < bins) outside += row[innerHi], ++n;
      const bool hum = n > 0 && inner > 2.0 * (outside / n);
      run = hum ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    // One block without the ridge is enough to reject the entry, as the longest run must equal the
    // read.
    if (longest < nBlocks || nBlocks == 0) continue;
    for (uint32_t b = 0; b < nBlocks; ++b) {
      double* row = gridBlock.hiresMagnitudes + static_cast<std::size_t>(b) * bins;
      for (uint32_t i = outerLo; i < outerHi; ++i) {
        if (h.needs < 0) {
          removed = std::max(removed, row[i]);
          row[i] = 0.0;
        } else {
          // Held at 0, because a magnitude must not turn negative before the square root in
          // FillLogBins.
          row[i] = std::max(0.0, row[i] - 2.0 * removed);
        }
      }
    }
    g_humFound[e] = true;
  }
}

// The spike-tolerant level of a set of values (16 buckets, the highest bucket
// among the most populated share), as a fraction of max.
double SpikeTolerantMax(const std::vector<double>& values, double max) {
  // A share of 1 or more means that no spikes are ignored, and a max of 0 would be a divisor
  // below.
  if (!(max > 0.0) || g_TQIgnoreSpikesThreshold >= 1.0f) return max;
  int counts[16] = {0};
  // Only a value equal to max reaches bucket 15.
  for (double v : values) ++counts[std::min(15, static_cast<int>(15.0 * v / max))];
  int order[16];
  for (int i = 0; i < 16; ++i) order[i] = i;
  // The sort is stable, so among equally full buckets the lower comes first and is preferred.
  std::stable_sort(order, order + 16, [&](int a, int b) { return counts[a] > counts[b]; });
  int highest = 0;
  // With a threshold of 0.5 the eight fullest buckets take part. If the highest of them is 7 and
  // max is 1600, the level is 7 * 1600 / 16 = 700.
  for (int i = 0; i < static_cast<int>(16 * g_TQIgnoreSpikesThreshold); ++i) highest = std::max(highest, order[i]);
  return highest * max * 0.0625;
}

// Follows the level of the previous chunk, limited to a change of e^r.
double LimitedLevel(double level, double last, bool lastWasSound) {
  // After silence there is nothing to follow, so the new level is taken as it is. With automatic
  // adjustment off, the old level is held instead.
  if (!lastWasSound) return level;
  if (!g_TQAutoAdjustInputLevel) return last;
  const TunewrightTrack& t = TQCurrentTrack();
  const double gridSeconds =
      t.waveFormat.samplesPerSec ? static_cast<double>(samplesReadForFTGrid()) / t.waveFormat.samplesPerSec : 0.0;
  const double top = std::max(level, last);
  // The allowed change grows with the grid's duration and the logarithm of the louder level: a
  // limiter of 10, one second and a logarithm of 10 give r = 1, a factor of e either way.
  const double r = g_TQAmplitudeChangeLimiter * gridSeconds * (top > 0 ? std::log(top) : 0.0) / 100.0;
  if (level > last) return std::min(level, last * std::exp(r));
  return std::max(level, last * std::exp(-r));
}

// Frequency at position k on the logarithmic scale; whole numbers are bin centres and halves are
// the edges between them.
float LogBinEdge(double k) { return static_cast<float>(std::pow(10.0, k * g_TQLoghalfsemitone)); }

// Monophonic pass 2: log-frequency bin amplitudes and frequencies of a read,
// and the block amplitudes.
void FillLogBins(uint32_t firstBlock, uint32_t nBlocks) {
  const TunewrightTrack& t = TQCurrentTrack();
  const uint32_t bins = gridBlock.nHiresBins, nLog = gridBlock.nLogBins;
  const uint32_t lowBin = hiresFreqBlockFromFreq(t.minFrequency, true);
  const uint32_t highBin = hiresFreqBlockFromFreq(t.maxFrequency, true);
  // High-resolution bins of each log bin.
  std::vector<uint32_t> from(nLog), to(nLog);
  // Each bin starts just after the previous one's upper edge, so no high-resolution bin is counted
  // twice. Where the log bins are narrower than the high-resolution ones, from can exceed to and
  // the bin stays empty.
  uint32_t next = 0;
  for (uint32_t k = 0; k < nLog; ++k) {
    const uint32_t lo = k == 0 ? hiresFreqBlockFromFreq(LogBinEdge(gridBlock.firstLogBin + k - 0.5), true) + 1 : next;
    const uint32_t hi = hiresFreqBlockFromFreq(LogBinEdge(gridBlock.firstLogBin + k + 0.5), true);
    from[k] = std::max(lo, lowBin);
    to[k] = std::min(hi, highBin);  // inclusive
    next = hi + 1;
  }
  const uint32_t mergeLo = hiresFreqBlockFromFreq(gMinimumFrequency, true);
  const uint32_t mergeHi = std::min(bins, hiresFreqBlockFromFreq(gMaximumMergingFrequency, true));
  // Levels are found over one second at a time; without a rate the whole read is one chunk.
  const uint32_t chunk = gridBlock.nBlocksPerSecond ? gridBlock.nBlocksPerSecond : nBlocks;
  std::vector<double> w(static_cast<std::size_t>(nLog) * chunk), lnw(w.size());
  std::vector<double> blockW(chunk), blockF(chunk), blockP(chunk);
  for (uint32_t c0 = 0; c0 < nBlocks; c0 += chunk) {
    const uint32_t n = std::min(chunk, nBlocks - c0);
    // Three maxima with different uses: the loudness-weighted sum sets the bin scale, the plain
    // sum decides silence, and the summed roots set the block amplitude scale.
    double wMax = 0.0, fMax = 0.0, power = 0.0;
    for (uint32_t b = 0; b < n; ++b) {
      const double* row = gridBlock.hiresMagnitudes + static_cast<std::size_t>(c0 + b) * bins;
      double W = 0.0, F = 0.0;
      for (uint32_t k = 0; k < nLog; ++k) {
        double sw = 0.0, slw = 0.0;
        for (uint32_t i = from[k]; i <= to[k] && i < bins; ++i) {
          const double f = hiresFreqBlockFreq(i);
          const int idx = loudnessTableIndex(f);
          const double wi = row[i] * equivalentLoudnessPowerRatioTable[idx] * fundamentalHarmonicsBoosterTable[idx];
          sw += wi;
          // Together with sw this gives the weighted mean of the logarithms, turned back into the
          // bin's frequency further down.
          slw += wi * std::log(f);
          F += row[i];
        }
        w[static_cast<std::size_t>(b) * nLog + k] = sw;
        lnw[static_cast<std::size_t>(b) * nLog + k] = slw;
        W += sw;
      }
      double P = 0.0;
      for (uint32_t i = mergeLo; i < mergeHi; ++i)
        P += std::sqrt(row[i]) * equivalentLoudnessRatioTable[loudnessTableIndex(hiresFreqBlockFreq(i))];
      blockW[b] = W, blockF[b] = F, blockP[b] = P;
      wMax = std::max(wMax, W), fMax = std::max(fMax, F), power = std::max(power, P);
    }
    // The last chunk may be shorter, and the rest of blockW would still hold values of the chunk
    // before.
    std::vector<double> ws(blockW.begin(), blockW.begin() + n);
    wMax = SpikeTolerantMax(ws, wMax);
    double level = wMax / g_TQSemitoneDivisions;
    // Starting from the current level means that a chunk after silence has no ramp.
    double prevLevel = level, prevPower = power;
    const bool silent = fMax <= g_TQbackgroundNoiseThreshold;
    const bool lastSound = g_TQLastFlatMaxAmp > g_TQbackgroundNoiseThreshold;
    if (!silent) {
      if (lastSound) {
        prevLevel = g_TQLastMaxAmp;
        prevPower = g_TQLastMaxPower;
      }
      level = LimitedLevel(level, g_TQLastMaxAmp, lastSound);
      power = LimitedLevel(power, g_TQLastMaxPower, lastSound);
    }
    for (uint32_t b = 0; b < n; ++b) {
      uint8_t* amps = gridBlock.logBinAmplitudes + static_cast<std::size_t>(c0 + b) * nLog;
      float* freqs = gridBlock.logBinFrequencies + static_cast<std::size_t>(c0 + b) * nLog;
      // Moves evenly from the previous level to this one, reaching it at the last block. With four
      // blocks the first uses a quarter of the new level and three quarters of the old, which
      // avoids a step between chunks.
      const double scale = level * (b + 1) / n + prevLevel * (n - b - 1) / n;
      for (uint32_t k = 0; k < nLog; ++k) {
        const double sw = w[static_cast<std::size_t>(b) * nLog + k];
        if (silent || !(scale > 0.0)) {
          amps[k] = 0;
        } else {
          amps[k] = static_cast<uint8_t>(std::min(255.0, 255.0 * sw / scale));
        }
        // An empty bin keeps whatever frequency it had. Its amplitude is 0, and WritePeaks passes
        // over such bins before it reads the frequency.
        if (sw != 0.0) freqs[k] = static_cast<float>(std::exp(lnw[static_cast<std::size_t>(b) * nLog + k] / sw));
      }
      uint8_t blockAmp = 0;
      if (!silent) {
        const double k1 = b + 1.0;
        const double denom = prevPower * (n - k1) / n + power * k1 / n;
        blockAmp = denom > 0 ? static_cast<uint8_t>(std::min(255.0, 255.0 * blockP[b] / denom)) : 0;
      }
      // Both block lists get the same amplitude, and either may have no block here.
      if (LoudestFrequencies* lf = ftBlock(firstBlock + c0 + b)) lf->blockAmplitude = blockAmp;
      if (LoudestFrequencies* lf = ftOrigBlock(firstBlock + c0 + b)) lf->blockAmplitude = blockAmp;
    }
    // Stored for silent chunks as well: the low flat maximum is what tells the next chunk that no
    // sound came before it.
    g_TQLastMaxAmp = level;
    g_TQLastFlatMaxAmp = fMax;
    g_TQLastMaxPower = power;
  }
}

bool LogBinInRange(uint32_t k) {
  const TunewrightTrack& t = TQCurrentTrack();
  return validFreqBlock(gridBlock.firstLogBin + k, 0, g_TQLoghalfsemitone, t.minFrequency, t.maxFrequency) != 0.0f;
}

// Pass 9: the peaks of the read's log bins into one of the block lists.
void WritePeaks(uint32_t firstBlock, uint32_t nBlocks, bool original) {
  const uint32_t nLog = gridBlock.nLogBins;
  for (uint32_t b = 0; b < nBlocks; ++b) {
    // Counts are cleared in a loop of their own because the filling loop below goes bin by bin and
    // returns to each block many times.
    LoudestFrequencies* lf = original ? ftOrigBlock(firstBlock + b) : ftBlock(firstBlock + b);
    if (lf) lf->nEntries = 0;
  }
  for (uint32_t k = 0; k < nLog; ++k) {
    if (!LogBinInRange(k)) continue;
    for (uint32_t b = 0; b < nBlocks; ++b) {
      const uint8_t a = gridBlock.logBinAmplitudes[static_cast<std::size_t>(b) * nLog + k];
      if (a == 0) continue;
      LoudestFrequencies* lf = original ? ftOrigBlock(firstBlock + b) : ftBlock(firstBlock + b);
      if (!lf) continue;
      lf->blockFlags = 0;
      // Bins are visited from low to high, so a full block loses its highest peaks, and the
      // entries lie in order of rising log bin.
      if (lf->nEntries >= kTQMaxPeaksPerBlock) continue;
      const float f = gridBlock.logBinFrequencies[static_cast<std::size_t>(b) * nLog + k];
      lf->entries[lf->nEntries++] = {f, f * g_TQLoghalfsemitone, a, a, g_TQCutoffLevel, 0};
    }
  }
}

// The order matters: the threshold is taken from the unfiltered amplitudes, and the original list
// is written after hum and low amplitudes are dealt with but before the filters that reshape
// notes. The working list is written last.
void MonophonicPasses(uint32_t firstBlock, uint32_t nBlocks) {
  const uint32_t nLog = gridBlock.nLogBins;
  if (!gridBlock.logBinAmplitudes || !gridBlock.hiresMagnitudes) return;
  RemoveMainsHum(nBlocks);
  FillLogBins(firstBlock, nBlocks);

  // 3. Grey threshold of the amplitudes in range.
  std::vector<double> histogram(256, 0.0);
  double total = 0.0;
  for (uint32_t k = 0; k < nLog; ++k) {
    if (!LogBinInRange(k)) continue;
    for (uint32_t b = 0; b < nBlocks; ++b) {
      // Amplitudes are bytes, so they index the 256 places directly. Only bins in the track's
      // range count, otherwise the unused ones would swell the zero class.
      histogram[gridBlock.logBinAmplitudes[static_cast<std::size_t>(b) * nLog + k]] += 1.0;
      total += 1.0;
    }
  }
  if (total > 0)
    for (double& h : histogram) h /= total;
  g_TQCutoffLevel = static_cast<uint8_t>(std::min(255u, TQGetGreyThreshold(histogram.data(), 256, false)));

  uint8_t* table = gridBlock.logBinAmplitudes;
  const uint32_t scale = 255;
  if (g_TQRemoveLowAmplitudes) removeLowAmplitudes(table, gridBlock.logBinMarks, nBlocks, nLog, scale);
  if (g_TQRemoveBassNoise && g_TQRemoveBackgroundHum_Alg1_5) {
    // The hum estimate belongs to this function and is freed here; a null one only skips the
    // subtraction.
    if (uint32_t* hum = calculateBackgroundHum(table, nBlocks, nLog, gridBlock.firstLogBin, scale)) {
      removeBackgroundHum(table, nBlocks, nLog, hum);
      std::free(hum);
    }
    removeLowAmplitudes(table, gridBlock.logBinMarks, nBlocks, nLog, scale);
  }
  if (nLog) WritePeaks(firstBlock, nBlocks, true);
  if (g_TQRemoveExcessiveAttackNoise)
    removeExcessiveAttackNoise(table, nBlocks, nLog, g_TQLoghalfsemitone, gridBlock.firstLogBin);
  // Repeated because the attack noise filter may leave new weak amplitudes behind.
  if (g_TQRemoveLowAmplitudes) removeLowAmplitudes(table, gridBlock.logBinMarks, nBlocks, nLog, scale);
  if (g_TQRemoveAttackInterference) removeAttackInterference(table, nBlocks, nLog);
  if (g_TQStripSurroundingAmplitudes) {
    std::vector<uint8_t> copy(static_cast<std::size_t>(nBlocks) * nLog);
    removeSurroundingAmplitudes(table, copy.data(), nBlocks, nLog, 255);
  }
  if (g_TQRemoveAmplitudeBlips)
    removeAmplitudeBlips(table, nBlocks, nLog, gMaximumFrequency, gridBlock.firstLogBin, false);
  if (g_TQRemoveWeakNoteTrails) removeWeakNoteTrails(table, nBlocks, nLog, g_TQCutoffLevel);
  // Note joins are kept while teaching.
  if (g_TQRemoveNoteJoins && !g_TQTeaching) removeNoteJoins(table, nBlocks, nLog);
  WritePeaks(firstBlock, nBlocks, false);
}

// The grid's multi-resolution spectrum by level: level m holds B / 2^m
// slices of N x 2^m bins. A lookup outside a level answers -1.
class GridLevels {
 public:
  GridLevels(uint32_t n, uint32_t b, uint32_t levels) {
    for (uint32_t m = 0; m < levels && m < kTQMaxGridLevels; ++m) {
      // Every level takes n * b values, since the slices halve as the bins double: with n = 1024
      // and b = 8, level 1 has 4 slices of 2048 bins, again 8192.
      base_[m] = gridBlock.spectrum + static_cast<std::size_t>(m) * n * b;
      bins_[m] = static_cast<int64_t>(n) << m;
      slices_[m] = b >> m;
    }
  }
  double operator()(uint32_t m, int64_t slice, int64_t bin) const {
    // A magnitude is not negative, so -1 lets callers tell a place outside the level from a silent
    // one. Levels that were not set up have no bins and answer the same way.
    if (bin < 0 || bin >= bins_[m] || slice < 0 || slice >= slices_[m]) return -1.0;
    return base_[m][slice * bins_[m] + bin];
  }

 private:
  const double* base_[kTQMaxGridLevels] = {};
  int64_t bins_[kTQMaxGridLevels] = {};
  int64_t slices_[kTQMaxGridLevels] = {};
};

}  // namespace

// Uses the inner band that was tested, not the wider one that was cleaned, and speaks for the read
// most recently searched.
bool withinFoundMainsHum(float frequency) {
  for (int e = 0; e < kHumEntries; ++e) {
    if (!g_humFound[e]) continue;
    const float f = kHum[e].frequency, p = kHum[e].halfBand;
    if (frequency >= f * (1 - p) && frequency <= f * (1 + p)) return true;
  }
  return false;
}

// Sums the squared distance of each index from its class's weighted mean, without dividing by the
// total. For {1, 1, 0, 2} split at 2, the first class has mean 0.5 and adds 0.5, the second has
// mean 3 and adds nothing.
double GetMSE(uint32_t first, uint32_t split, uint32_t end, const double* h) {
  double error = 0.0;
  const uint32_t bounds[3] = {first, split, end};
  for (int c = 0; c < 2; ++c) {
    double sum = 0.0, weighted = 0.0;
    for (uint32_t i = bounds[c]; i < bounds[c + 1]; ++i) sum += h[i], weighted += i * h[i];
    // An empty class gets a placeholder mean; its weights are all 0, so it adds nothing to the
    // error.
    const double mean = sum != 0.0 ? weighted / sum : 65536.0;
    for (uint32_t i = bounds[c]; i < bounds[c + 1]; ++i) error += (i - mean) * (i - mean) * h[i];
  }
  return error;
}

// Tries every split that leaves at least one place below and two from the split on, and keeps the
// one with the least error within the classes. The first of equal splits wins, and 0 comes back if
// none beats the starting bound.
uint32_t TQGetGreyThreshold(const double* histogram, uint32_t count, bool showProgress) {
  if (count <= 2) return 0;
  // The dialog shows only when the search runs on the main thread.
  if (showProgress) {
    char16_t text[256];
    UniLoadString(hInst, kGreyThresholdProgress, text, 256);
    OpenProgressDialog(text);
    UpdateProgressDialog(0);
  }
  // At least 1, since the value is used as a divisor for short histograms.
  const uint32_t every = std::max(1u, count / 8);
  double best = 16777216.0;
  uint32_t split = 0;
  for (uint32_t j = 1; j + 1 < count; ++j) {
    const double e = GetMSE(0, j, count, histogram);
    if (e < best) {
      best = e;
      split = j;
    }
    if (showProgress && j % every == 0) UpdateProgressDialog(static_cast<int>(static_cast<uint64_t>(j) * 100 / count));
  }
  if (showProgress) CloseProgressDialog();
  return split;
}

// Combines the levels of one grid, with their different trade between time and pitch, into fine
// bins. Each coarse bin c is split into b fine bins, and the value of each is a product of factors
// from every level that can resolve the frequency. g is the grid's first block in the read; first
// and end bound the coarse bins.
void MergeFrequencyBlock(uint32_t g, uint32_t first, uint32_t end) {
  const TunewrightTrack& t = TQCurrentTrack();
  const uint32_t n = t.spectrumSize, b = gridBlock.nBlocksPerGrid, levels = gridBlock.nLevels;
  const uint32_t bins = gridBlock.nHiresBins;
  if (!gridBlock.spectrum || !gridBlock.hiresMagnitudes || !n || !b || !(t.hiresBinSpacing > 0)) return;
  const double rate = t.waveFormat.samplesPerSec;
  const double w0 = rate / 2 / n;
  const int64_t h = static_cast<int64_t>((w0 - t.ftBinSpacing) / t.hiresBinSpacing + 0.5);
  // Without a high-resolution table the merge runs up to the track's highest frequency; otherwise
  // values above the limit come from level 0 alone.
  const double maxMerge = (t.flags & kTQTrackNoHiresTable) ? t.maxFrequency : gMaximumMergingFrequency;
  const GridLevels LevelValue(n, b, levels);
  auto hires = [&](uint32_t block, uint32_t bin) -> double& {
    return gridBlock.hiresMagnitudes[static_cast<std::size_t>(block) * bins + bin];
  };
  // Cleared first because coarse bins skipped below write nothing and must read as silence.
  for (uint32_t c = first; c < end; ++c)
    for (uint32_t blk = g; blk < g + b && blk < gridBlock.nBlocksPerRead; ++blk)
      for (uint32_t j = 0; j < b; ++j) hires(blk, c * b + j) = 0.0;

  for (uint32_t c = first; c < end; ++c) {
    const double v = (c + 1.0) * t.ftBinSpacing;
    // p becomes the first level fine enough for v. With w0 = 21 the bound is 14, so v = 5 needs
    // level 2, where 5 * 4 = 20. Frequencies that no level can resolve stay 0.
    uint32_t p = 0;
    while (p < levels && v * static_cast<double>(1u << p) < 2 * w0 / 3) ++p;
    if (p >= levels) continue;
    const uint32_t slices = b >> p;
    const uint32_t d = levels - p;
    // Finds the bin of level m under fine bin j. At the last level each j has its own bin, and
    // every level before it halves the resolution; the shift rounds down when j lies below h.
    auto binAt = [&](uint32_t m, uint32_t j) {
      return (int64_t{1} << m) + ((static_cast<int64_t>(j) - h) >> (d - 1 - (m - p))) + (static_cast<int64_t>(c) << m);
    };
    // If one level is silent everywhere under this coarse bin, every product would be 0, so the
    // long loop is avoided.
    bool present = true;
    for (uint32_t m = p; m < levels && present; ++m) {
      bool any = false;
      for (uint32_t j = 0; j < b && !any; ++j)
        for (int64_t s = 0; s < (b >> m) && !any; ++s) any = LevelValue(m, s, binAt(m, j)) > 0.0;
      present = any;
    }
    if (!present) continue;
    const double gain = std::ldexp(1.0, static_cast<int>(d * (d - 1)));
    const double share = 1.0 / static_cast<double>(1u << p);  // of the 2^p blocks a slice covers
    for (uint32_t j = 0; j < b; ++j) {
      for (uint32_t k = 0; k < slices; ++k) {
        double r = 0.0;
        if (v > maxMerge) {
          const int64_t bin = c + 1 + static_cast<int64_t>(std::floor((static_cast<double>(j) - h) / b));
          const double value = LevelValue(0, k, bin);
          r = value > 0 ? value / slices : 0.0;
        } else {
          double products[2] = {0, 0};
          int used = 0;
          // Horizontal compares neighbouring slices and vertical neighbouring bins. With both on,
          // the two products are averaged; with neither, a single plain product is used.
          const bool dirs[2] = {g_TQHorizontalMerge, g_TQVerticalMerge};
          for (int dir = 0; dir < 2; ++dir) {
            if (!dirs[dir] && (g_TQHorizontalMerge || g_TQVerticalMerge)) continue;
            double product = gain;
            for (uint32_t m = p; m < levels && product != 0.0; ++m) {
              const int64_t bin = binAt(m, j);
              // Slices lengthen from level to level, so slice 5 of level p lies within slice 2 of
              // the next.
              const int64_t slice = k >> (m - p);
              const double value = LevelValue(m, slice, bin);
              if (value < 0) {
                product = 0.0;
                break;
              }
              double factor = value / slices;
              if (dir == 0 && g_TQHorizontalMerge && m + 1 < levels) {
                // The two slices that one slice of the next level spans. Dividing by their sum
                // turns the value into a share of that pair, so this level says when the energy
                // came and the last one how much there was.
                const double pair = std::max(0.0, LevelValue(m, slice & ~int64_t{1}, bin)) +
                                    std::max(0.0, LevelValue(m, slice | 1, bin));
                factor = pair > 0 ? factor / pair : 0.0;
              }
              if (dir == 1 && g_TQVerticalMerge && m > p) {
                // The two bins that one bin of the level before splits into. Here the first level
                // keeps its size, and the finer ones only divide it by pitch.
                const double pair = std::max(0.0, LevelValue(m, slice, bin & ~int64_t{1})) +
                                    std::max(0.0, LevelValue(m, slice, bin | 1));
                factor = pair > 0 ? factor / pair : 0.0;
              }
              product *= factor;
            }
            products[used++] = product;
            if (!g_TQHorizontalMerge && !g_TQVerticalMerge) break;
          }
          r = used == 2 ? (products[0] + products[1]) / 2 : products[0];
        }
        r *= share;
        // A slice of level p covers 2^p blocks, and each of them gets the same value, already
        // divided by their number.
        for (uint32_t q = 0; q < (1u << p); ++q) {
          const uint32_t blk = g + (k << p) + q;
          if (blk < gridBlock.nBlocksPerRead && c * b + j < bins) hires(blk, c * b + j) = r;
        }
      }
    }
  }
}

// Fills narrow dips between higher neighbours in row a and returns the new value for index i,
// leaving the row itself alone. Only indexes from low up to but not including high are read; bin
// gives the frequency that sets the reach.
double VerticallyFilteredBlock(const double* a, uint32_t i, uint32_t low, uint32_t high, uint32_t bin) {
  const float f = hiresFreqBlockFreq(bin);
  // The reach widens as frequency rises.
  const uint32_t w = f >= 384 ? 4 : f >= 192 ? 3 : f >= 96 ? 2 : 1;
  // Each side's largest value within w + 1 bins; a side stops at a value
  // more than 32 times below its largest, unless the walk meets a value
  // within that factor again further out.
  double sideMax[2] = {0, 0};
  auto at = [&](int side, uint32_t s) -> const double* {
    const int64_t idx = side == 0 ? static_cast<int64_t>(i) - s : static_cast<int64_t>(i) + s;
    return idx < static_cast<int64_t>(low) || idx >= static_cast<int64_t>(high) ? nullptr : &a[idx];
  };
  for (int side = 0; side < 2; ++side) {
    for (uint32_t s = 1; s <= w + 1 && at(side, s); ++s) {
      const double v = *at(side, s);
      if (v * kSpreadRatio < sideMax[side]) {
        bool recovers = false;
        for (uint32_t t = s + 1; t <= w + 1 && at(side, t) && !recovers; ++t)
          recovers = *at(side, t) * kSpreadRatio >= sideMax[side];
        if (!recovers) break;
        continue;
      }
      sideMax[side] = std::max(sideMax[side], v);
    }
  }
  // The smaller of the two sides, so a slope with high values on one side only is not taken for a
  // dip.
  const double m = std::min(sideMax[0], sideMax[1]);
  if (a[i] >= m) return a[i];
  // Counts the bins below m around i, itself included and at most w on each side. More than w + 1
  // is a real valley and keeps its value; a narrower one is raised to m.
  uint32_t run = 1;
  for (int side = 0; side < 2; ++side) {
    for (uint32_t s = 1; s <= w; ++s) {
      const int64_t idx = side == 0 ? static_cast<int64_t>(i) - s : static_cast<int64_t>(i) + s;
      if (idx < static_cast<int64_t>(low) || idx >= static_cast<int64_t>(high) || a[idx] >= m) break;
      ++run;
    }
  }
  return run > w + 1 ? a[i] : m;
}

// Sharpens bass peaks that have spread into their neighbours. Between a deep valley and the
// nearest strong peak on either side, each bin drops to the lowest value it has in the blocks
// around.
void ConcentrateGridBlockSpreadAmplitudes(TQGridBlock* grid, uint32_t firstBlock, uint32_t nBlocks) {
  const double d = TQCurrentTrack().sampleBlockDuration;
  if (!grid || !grid->hiresMagnitudes || !(d > 0) || !nBlocks) return;
  const uint32_t bins = grid->nHiresBins;
  const int top = static_cast<int>(std::min(bins, hiresFreqBlockFromFreq(kMaxSpreadFrequency, false)));
  if (top < 2) return;
  const uint32_t end = std::min(firstBlock + nBlocks, grid->nBlocksPerRead);
  // At least one block each way. Blocks of 1/172 s give 0.08 * 172 = 13.76, rounded to 14.
  const uint32_t span = std::max<uint32_t>(1, static_cast<uint32_t>(kSpreadSpan / d + 0.5));
  // Scaled by the block's duration, so the same sound is judged alike at any block length; at
  // 1/172 s it is 2^26.
  const double floorLevel = d * kSpreadFloorPerSecond;
  auto row = [&](uint32_t b) { return grid->hiresMagnitudes + static_cast<std::size_t>(b) * bins; };
  // The first pass finds the new values of every block from the values as
  // they are; the second writes them, so that no block sees another's
  // lowered bins.
  std::vector<double> lowered(static_cast<std::size_t>(end - firstBlock) * top);
  for (uint32_t b = firstBlock; b < end; ++b) {
    const double* a = row(b);
    double* out = &lowered[static_cast<std::size_t>(b - firstBlock) * top];
    std::copy(a, a + top, out);
    // Compared before subtracting, because b - span is unsigned and would wrap near the start.
    const uint32_t lo = b > firstBlock + span ? b - span : firstBlock;
    const uint32_t hi = std::min(end, b + span + 1);
    auto spanMinimum = [&](int i) {
      double m = a[i];
      for (uint32_t k = lo; k < hi; ++k) m = std::min(m, row(k)[i]);
      return m;
    };
    // From the valley at bin v towards step, the nearest peak: the largest
    // average met before the average falls below a 32nd of it.
    auto lowerTowardsPeak = [&](int v, double minimum, int step) {
      double peak = 0;
      int at = v;
      for (int i = v + step; i >= 0 && i < top; i += step) {
        const double av = avHiresAmp(a, i, 0, top);
        if (av < peak / kSpreadRatio) break;
        if (av > peak) peak = av, at = i;
      }
      // A peak under the floor is too weak to have spread noticeably, so the bins towards it stay.
      if (peak < floorLevel) return;
      // Stops short of the peak itself. The inner maximum keeps a bin from falling below the
      // valley's average, and the outer minimum means that nothing is raised.
      for (int i = v; i != at; i += step) out[i] = std::min(out[i], std::max(minimum, spanMinimum(i)));
    };
    double minimum = avHiresAmp(a, 0, 0, top);
    int valley = 0;
    for (int i = 1; i < top; ++i) {
      const double av = avHiresAmp(a, i, 0, top);
      if (av < minimum) {
        minimum = av, valley = i;
        // While the averages still fall the valley moves along. The last bin goes on to the test
        // below, as no later bin could close its valley.
        if (i + 1 < top) continue;
      }
      // A valley counts once the average climbs past 32 times its minimum or the range ends, and
      // only if it is quiet enough. The search then begins anew from the current bin.
      if ((av > kSpreadRatio * minimum || i + 1 == top) && minimum <= floorLevel) {
        lowerTowardsPeak(valley, minimum, -1);
        lowerTowardsPeak(valley, minimum, +1);
        minimum = av, valley = i;
      }
    }
  }
  for (uint32_t b = firstBlock; b < end; ++b)
    std::copy_n(&lowered[static_cast<std::size_t>(b - firstBlock) * top], top, row(b));
}

// Must succeed before any grid of the read is produced. On false the read has its first block and
// count but no blocksPerGrid.
bool TQStartFrequencyTableRead(uint32_t firstSample, TQFrequencyTableRead& read) {
  read.firstBlock = sampleBlockFromSample(firstSample, 0);
  read.nBlocks = gridBlock.nBlocksPerRead;
  if (!TQAllocateAndInitialiseFTMemory(read.firstBlock, read.nBlocks, true)) return false;
  read.blocksPerGrid = gridBlock.nBlocksPerGrid;
  return true;
}

// Analyses the grid that starts offset blocks into the read. Does nothing unless the monophonic
// rip setting is on and there is room for the spectrum.
void produceFrequencyTableGrid(const TQFrequencyTableRead& read, uint32_t offset) {
  if (!g_TQRipCutMonophonic || !gridBlock.spectrum) return;
  const TunewrightTrack& t = TQCurrentTrack();
  const uint32_t n = t.spectrumSize, b = read.blocksPerGrid;
  for (uint32_t l = 0; l < gridBlock.nLevels; ++l) {
    const bool phases = !(t.flags & kTQTrackNoHiresTable) && g_TQSaveHiresPhaseData && gridBlock.spectrumPhases;
    const std::size_t at = static_cast<std::size_t>(l) * n * b;
    // Level l doubles the transform size l times and has as many times fewer slices: an offset of
    // 8 with 8 blocks is slices 2 up to 4 at level 2.
    createSpectrumDataSlice(n << l, gridBlock.spectrum + at, phases ? gridBlock.spectrumPhases + at : nullptr,
                            offset >> l, (offset + b) >> l, l);
  }
  // Comes after the loop because the merge multiplies values from all the levels.
  MergeFrequencyBlock(offset, 0, n);
}

// Needs every grid of the read in place, since the hum test and the grey threshold look at the
// read as a whole. Returns the first sample after the read, where the next one can start.
uint32_t TQFinishFrequencyTableRead(const TQFrequencyTableRead& read) {
  if (TQMonophonic) MonophonicPasses(read.firstBlock, read.nBlocks);
  return sampleFromSampleBlock(read.firstBlock + read.nBlocks, 0);
}

// Runs a whole read in order: start, each grid in turn, finish. The result is the next sample to
// read from, or kTQFrequencyTableFailed when the table's memory could not be had.
uint32_t produceFrequencyTable(uint32_t firstSample) {
  TQFrequencyTableRead read;
  if (!TQStartFrequencyTableRead(firstSample, read)) return kTQFrequencyTableFailed;
  // The test of blocksPerGrid keeps a step of 0 from looping without end.
  for (uint32_t g = 0; read.blocksPerGrid && g < read.nBlocks; g += read.blocksPerGrid)
    produceFrequencyTableGrid(read, g);
  return TQFinishFrequencyTableRead(read);
}
