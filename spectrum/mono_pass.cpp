// The monophonic pass over new frequency-table blocks (see mono_pass.h).
#include "spectrum/mono_pass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio_io/latency.h"
#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "spectrum/amplitude_histogram.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/display_spectrum.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/recognition.h"
#include "spectrum/syllables.h"
#include "spectrum/voice_passes.h"

// Works in place on the block lists from ftBlock and leaves each block in range with at most one
// pitch, while the lists from ftOrigBlock stay the full source for restoring and for loudness.
// processFTForMonophonic drives it: restore, find hum, choose a peak per block, then clean the
// track and run the voice passes. Peak choice may run twice, the second time bounded by pitch
// statistics taken from the first. Hum detection must come before the choice, because the peak
// tests consult the shared hum table.
bool g_TQCheckFreqStandardDeviation = true;
bool g_TQCheckFreqTransStandardDeviation = false;
bool g_TQAppendSSSSound = true;
bool g_TQAppendHigherHarmonics = true;
bool g_TQFlattenVibrato_Alg2plus3 = true;
bool g_TQFlattenGlissando = true;
bool g_TQRemoveLowAmpNotes = true;
bool g_TQAutoTuneFFT = true;
bool g_TQQuantizeFrequencies = true;
float g_TQMaxBassFrequency = 150.0f;
bool g_TQMarkSyllablesAndNoteStarts = true;
float g_TQnSecondsOrigFreqSyllablesToUpdate = 2.0f;

namespace {

struct MainsHumEntry {
  uint16_t frequency;
  bool found, continuity, presence;
};
// Two families, 50 Hz and 60 Hz with their harmonics; no entry belongs to both. Only found is read
// outside DetectMainsHum, and it keeps its value until that function runs again.
MainsHumEntry mainsHumFrequencies[9] = {
    {50, false, false, false},  {100, false, false, false}, {150, false, false, false},
    {200, false, false, false}, {250, false, false, false}, {60, false, false, false},
    {120, false, false, false}, {180, false, false, false}, {240, false, false, false}};

LoudestFrequencies* Block(uint32_t b) { return ftBlock(b); }
// A short gap filled with the previous pitch at amplitude zero still counts as having a peak, so
// code that cares about loudness has to look at the amplitude as well.
bool HasPeak(uint32_t b) {
  const LoudestFrequencies* lf = Block(b);
  return lf && lf->nEntries > 0;
}
// Reads entry 0 without a check, so the block must exist and hold a peak; callers test HasPeak
// first.
float Pitch(uint32_t b) { return Block(b)->entries[0].frequency; }
uint32_t Blocks(double s) { return freqBlockFromSecs(s); }
double Score(double a, double f) {
  return adjustMagnitudeForFrequency_Mono(static_cast<uint8_t>(std::min(255.0, a)), f);
}

// Each frequency faces two independent tests: continuity fails after more than 0.06 s of
// consecutive misses, and presence fails when a one-second slice has hits in less than half its
// blocks. Only whole seconds are scanned, so a trailing fraction is ignored. When hum is not to be
// ignored, or the range is too short, the flags simply stay cleared.
void DetectMainsHum(uint32_t b0, uint32_t e) {
  for (auto& h : mainsHumFrequencies) h.found = h.continuity = h.presence = false;
  if (!g_TQIgnoreMainsHum || secsFromFreqBlock(e - b0) < g_TQAllowedRecordingLatencySecs) return;
  const uint32_t maxGap = Blocks(0.06);
  const uint32_t seconds = static_cast<uint32_t>(secsFromFreqBlock(e - b0));
  for (auto& h : mainsHumFrequencies) {
    h.continuity = h.presence = true;
    // Declared outside the loop over seconds so that a run of misses crossing a second boundary is
    // counted as one run.
    uint32_t miss = 0;
    bool stop = false;
    for (uint32_t s = 0; s < seconds && !stop; ++s) {
      uint32_t hits = 0, total = 0;
      for (uint32_t b = b0 + Blocks(s); b < b0 + Blocks(s + 1) && b < e; ++b, ++total) {
        const LoudestFrequencies* lf = Block(b);
        bool hit = false;
        for (uint32_t p = 0; lf && p < lf->nEntries && !hit; ++p)
          hit = std::fabs(lf->entries[p].frequency - h.frequency) <= h.frequency / quarterSemitoneDivisor;
        if (hit)
          ++hits, miss = 0;
        else if (++miss > maxGap) {
          h.continuity = false;
          // The scan ends early only when both tests have failed, since either one alone can still
          // count as evidence below.
          if (!h.presence) stop = true;
        }
      }
      if (total && static_cast<double>(hits) / total < 0.5) {
        h.presence = false;
        if (!h.continuity) stop = true;
      }
    }
  }
  int c50 = 0, c60 = 0, p50 = 0, p60 = 0;
  for (const auto& h : mainsHumFrequencies) {
    const bool fifty = h.frequency % 50 == 0, sixty = h.frequency % 60 == 0;
    if (h.continuity) c50 += fifty, c60 += sixty;
    if (h.presence) p50 += fifty, p60 += sixty;
  }
  // One continuous member, or two that are merely present, is enough to convict a family. All its
  // entries are then marked found, including harmonics that failed both tests themselves.
  const bool hum50 = c50 > 0 || p50 > 1, hum60 = c60 > 0 || p60 > 1;
  for (auto& h : mainsHumFrequencies)
    if ((hum50 && h.frequency % 50 == 0) || (hum60 && h.frequency % 60 == 0)) h.found = true;
}

// The onset test of a new frequency region (see TQRemoveAllButStrongestFrequencies).
bool OnsetForces(uint32_t block, uint32_t end, float f, float prevF) {
  const uint32_t first = TQCurrentTrack().ftFirstBlockInMem;
  const uint32_t n05 = std::max<uint32_t>(1, Blocks(0.05)), n06 = std::max<uint32_t>(1, Blocks(0.06));
  // Block numbers are unsigned, so the look-back stops at zero instead of wrapping.
  const uint32_t back = block > Blocks(0.1) ? block - Blocks(0.1) : 0;
  const uint32_t lo = std::max(first, back);
  // The new pitch gets a far more generous idea of quiet than the previous one: a cutoff level of
  // 80 gives limits of 80 and 10.
  const int quietNew = std::max<int>(40, g_TQCutoffLevel), quietPrev = std::max<int>(5, g_TQCutoffLevel / 8);
  uint32_t runNew = 0, runPrev = 0, bestNew = 0, bestPrev = 0;
  uint8_t m;
  for (int64_t b = static_cast<int64_t>(block) - 1; b >= static_cast<int64_t>(lo); --b) {
    const uint32_t bb = static_cast<uint32_t>(b);
    runNew = averageAmpAroundFrequency(bb, end, f, 0, &m) <= quietNew ? runNew + 1 : 0;
    runPrev = averageAmpAroundFrequency(bb, end, prevF, 0, &m) <= quietPrev ? runPrev + 1 : 0;
    bestNew = std::max(bestNew, runNew), bestPrev = std::max(bestPrev, runPrev);
  }
  // An onset needs the new pitch to have been quiet for a 0.05 s run within the last 0.1 s, while
  // the previous pitch had no quiet run that long.
  if (bestNew < n05 || bestPrev >= n05) return false;
  uint32_t quiet = 0, falling = 0, louder = 0;
  int last = -1;
  for (uint32_t b = block; b < std::min(end, block + Blocks(0.2)); ++b) {
    const int avg = averageAmpAroundFrequency(b, end, f, 0, &m);
    const int other = averageAmpAroundFrequency(b, end, prevF, 0, &m);
    quiet = avg <= quietNew ? quiet + 1 : 0;
    falling = (last >= 0 && avg < last) ? falling + 1 : 0;
    // Looking ahead up to 0.2 s, the new pitch is given up once it stays quiet or keeps falling
    // for more than 0.05 s. It wins by holding above 1.5 times the previous pitch for 0.06 s
    // without a break.
    if (quiet > n05 || falling > n05) break;
    louder = avg > 1.5 * other ? louder + 1 : 0;
    if (louder >= n06) return true;
    last = avg;
  }
  return false;
}

// Phase 1: the chosen peak of a block and its bounds.
void ChooseStrongest(uint32_t block, uint32_t end, double low, double high, float& lower, float& upper) {
  LoudestFrequencies* lf = Block(block);
  // Zero bounds mean that nothing was chosen. The later phases rely on this: an upper bound of
  // zero fails the has test, and every peak of the block then falls outside its bounds.
  lower = upper = 0;
  if (!lf || lf->nEntries == 0) return;
  uint32_t lastS = 0, strongS = 0, strongStart = 0, regionStart = 0;
  float prevF = gMinimumFrequency;
  bool rising = false, forced = false, boosted = false, onsetTried = false;
  int peakAvg = 0, trough = 0;
  double bestA = 0, bestScore = 0, compScore = 0;
  int64_t bestIdx = -1;
  const uint32_t n = std::min(lf->nEntries, kTQMaxPeaksPerBlock);
  for (uint32_t i = 0; i < n; ++i) {
    const LoudestFrequencyEntry& e = lf->entries[i];
    const float f = e.frequency;
    const double a = e.amplitude;
    const uint32_t s = getSemitoneFromFrequency(f, 440.0f);
    if (withinExistingMainsHumFrequency(f)) continue;
    // A high bound of zero switches the limit off; otherwise peaks more than an octave outside the
    // low to high range are skipped.
    if (g_TQCheckFreqStandardDeviation && high != 0 && (s < low - 12 || s > high + 12)) continue;
    uint8_t m = 0;
    const int avg = averageAmpAroundFrequency(block, end, f, 0.02f, &m);
    // Peaks are walked from low to high, and one at least two semitones above the last opens a new
    // region. Peaks closer than that belong to the current region and go through the rise and fall
    // tracking below.
    if (lastS == 0 || s > lastS + 1) {
      int d = 0;
      bool boostTest = true;
      auto discount = [&] {
        d = static_cast<int>(s) - static_cast<int>(strongS);
        // A leader far below the new region is weakened by the square of the distance in octaves,
        // and is rescored at the new frequency. With the strong semitone 24 below, an amplitude of
        // 200 counts as 200 / (2 * 2) = 50.
        if (s >= lastS + 14 && d > 0) {
          bestA = bestA / ((d / 12.0) * (d / 12.0));
          bestScore = Score(bestA, f);
        }
      };
      if (strongS == 0) {
        d = static_cast<int>(s);
      } else if (s - strongStart > 10 || boosted) {
        discount();
      } else if (!onsetTried) {
        onsetTried = true;
        // Tried at most once per block, and only for a region starting within 10 semitones of the
        // strong region. Success makes this peak win outright and ends the walk.
        if (OnsetForces(block, end, f, prevF)) {
          forced = true;
          boostTest = false;
        } else {
          discount();
        }
      } else {
        discount();
      }
      if (boostTest) {
        // A region about an octave above the strong one, or 5 to 9 semitones above it in the bass,
        // is probably a harmonic, so the leader's score is multiplied to protect it. With a 5000
        // Hz maximum, amplitude 120 at 220 Hz scores about 2727 and becomes 600000, which
        // amplitude 200 at 440 Hz, scoring about 2273, cannot beat.
        if ((d >= 10 && d <= 14) || (d >= 5 && d <= 9 && prevF < g_TQMaxBassFrequency)) {
          boosted = true;
          bestScore *= prevF;
        }
        forced = false;
      }
      regionStart = s;
      rising = true;
      peakAvg = avg;
      // The score to beat is refreshed only at a new region or a new rise. Within one hill, peaks
      // therefore compete mainly by amplitude and not against the score of their own neighbours.
      if (lastS != 0) compScore = bestScore;
    } else if (rising) {
      // Hysteresis keeps small ripples from counting as new hills. With a top of 40, an average of
      // 20 ends the hill, and from a trough of 20 only an average of 40 or more starts the next
      // one.
      if (avg > peakAvg * 50 / 100)
        peakAvg = std::max(peakAvg, avg);
      else
        rising = false, trough = avg;
    } else {
      if (avg < trough * 200 / 100)
        trough = std::min(trough, avg);
      else
        rising = true, peakAvg = avg, compScore = bestScore;
    }
    // The strong region can move to a loud peak even when that peak loses the choice, so distances
    // to later regions are measured from it and not necessarily from the leader.
    if (a > bestA / 2) strongS = s, strongStart = regionStart;
    lastS = s;
    prevF = f;
    if (forced || (a > bestA && Score(a, f) > compScore)) {
      bestA = a;
      bestIdx = i;
      // Scored with the loudest amplitude near this pitch in the surrounding 0.02 s, so a dip in a
      // single block does not cost the peak its lead.
      bestScore = std::max(Score(m, f), bestScore);
      if (forced) break;
    } else {
      forced = false;
    }
  }
  if (bestIdx < 0) return;
  const float f = lf->entries[bestIdx].frequency;
  auto edgeLow = [](float x) { return std::max(gMinimumFrequency, x - x / halfSemitoneDivisor); };
  auto edgeHigh = [](float x) { return std::min(gMaximumFrequency, x + x / halfSemitoneDivisor); };
  lower = edgeLow(f), upper = edgeHigh(f);
  // Widens the bounds outward from the chosen peak while steps stay within a semitone and
  // amplitudes stay at half the best or more. Stopping at the first rise in amplitude keeps the
  // bounds from climbing into a neighbouring hill.
  for (int side = -1; side <= 1; side += 2) {
    float prev = f;
    double prevA = bestA;
    for (int64_t i = bestIdx + side; i >= 0 && i < static_cast<int64_t>(n); i += side) {
      const LoudestFrequencyEntry& e = lf->entries[i];
      if (withinExistingMainsHumFrequency(e.frequency) || std::fabs(e.frequency - prev) > prev / semitoneDivisor ||
          e.amplitude < bestA / 2 || e.amplitude > prevA)
        break;
      if (side < 0)
        lower = edgeLow(e.frequency);
      else
        upper = edgeHigh(e.frequency);
      prev = e.frequency, prevA = e.amplitude;
    }
  }
}

}  // namespace

bool withinExistingMainsHumFrequency(float f) {
  if (!g_TQIgnoreMainsHum) return false;
  for (const auto& h : mainsHumFrequencies)
    if (h.found && std::fabs(f - h.frequency) <= h.frequency / quarterSemitoneDivisor) return true;
  return false;
}

double adjustMagnitudeForFrequency_Mono(uint8_t amplitude, double frequency) {
  return frequency > 0 ? gMaximumFrequency * amplitude / frequency : 0.0;
}

int averageAmpAroundFrequency(uint32_t block, uint32_t end, float f, float span, uint8_t* maxAmplitude) {
  const uint32_t r = Blocks(span);
  const uint32_t first = TQCurrentTrack().ftFirstBlockInMem;
  const uint32_t lo = std::max(first, block > r ? block - r : 0);
  // Must come before end - 1, which would wrap at zero. On this path maxAmplitude is left
  // unwritten.
  if (end == 0) return 0;
  const uint32_t hi = std::min(end - 1, block + r);
  if (maxAmplitude) *maxAmplitude = 0;
  if (hi < lo) return 0;
  uint32_t total = 0;
  for (uint32_t b = lo; b <= hi; ++b) {
    const LoudestFrequencies* lf = Block(b);
    uint32_t sum = 0;
    for (uint32_t p = 0; lf && p < std::min(lf->nEntries, kTQMaxPeaksPerBlock); ++p) {
      const LoudestFrequencyEntry& e = lf->entries[p];
      if (std::fabs(e.frequency - f) > f / semitoneDivisor || withinExistingMainsHumFrequency(e.frequency)) continue;
      sum += e.amplitude;
      if (maxAmplitude) *maxAmplitude = std::max(*maxAmplitude, e.amplitude);
    }
    total = static_cast<uint32_t>(total + sum / (2.0 * g_TQSemitoneDivisions));
  }
  // Divides by the number of blocks in the clipped span, so blocks without a matching peak pull
  // the average down.
  return static_cast<int>(total / (hi - lo + 1));
}

void TQRemoveAllButStrongestFrequencies(uint32_t first, uint32_t end, double low, double high, double) {
  if (end <= first) return;
  const uint32_t n = end - first;
  std::vector<float> lower(n, 0), upper(n, 0);
  // Bounds are found for the whole range before any list is changed, because the averages used in
  // the choice read neighbouring blocks with their full peak lists.
  for (uint32_t b = first; b < end; ++b) ChooseStrongest(b, end, low, high, lower[b - first], upper[b - first]);

  // Phase 2: short runs whose bounds break away from both neighbours.
  auto has = [&](uint32_t b) { return HasPeak(b) && upper[b - first] > 0; };
  auto L = [&](uint32_t b) { return lower[b - first]; };
  auto H = [&](uint32_t b) { return upper[b - first]; };
  const uint32_t shortRun = Blocks(0.1), veryShort = Blocks(0.05);
  for (int pass = 0; pass < 4; ++pass) {
    bool changed = false;
    uint32_t runStart = first + 1;
    for (uint32_t k = first + 1; k < end; ++k) {
      // A run ends where two adjacent chosen blocks have bounds that do not overlap. Blocks
      // without a choice do not end a run.
      if (!(has(k) && has(k - 1)) || !(H(k - 1) <= L(k) || H(k) < L(k - 1))) continue;
      bool replaced = false;
      if (runStart > first && k - runStart <= shortRun) {
        const uint32_t Bk = runStart - 1, A = k;
        const float Lr = L(k - 1), Hr = H(k - 1);
        // The ratio separates near-octave errors from ordinary steps. A following block whose
        // lower bound is 215 Hz makes a run far when its top exceeds 1.8 * 215 = 387 Hz; bass uses
        // the smaller 1.4.
        const double r = L(A) >= g_TQMaxBassFrequency ? 1.8 : 1.4;
        const bool bHas = has(Bk);
        auto highOf = [&](uint32_t b, uint32_t a) { return has(a) && H(a) < Lr && (!has(b) || H(b) < Lr); };
        auto lowOf = [&](uint32_t b, uint32_t a) {
          return (has(b) && L(b) > Hr) || (has(a) && Hr < L(a) && (!has(b) || !(L(b) > Hr)));
        };
        const bool high = highOf(Bk, A), low = lowOf(Bk, A);
        const bool farHigh = high && Hr > r * L(A) && (!bHas || Hr > r * L(Bk));
        const bool farLow = low && ((bHas && Lr < H(Bk) / r) || Lr < H(A) / r);
        const bool far = farHigh || farLow;
        if (high != low && (far || k - runStart <= veryShort)) {
          // A far run is replaced at once. A near one must be very short, and the blocks further
          // out on both sides must agree on its direction; if the range ends before they can be
          // checked, the run stays.
          bool replace = far || veryShort < 2;
          if (!replace) {
            replace = true;
            for (uint32_t d = 2; d <= veryShort && replace; ++d) {
              if (runStart < first + d || k + d - 1 >= end) {
                replace = false;
                break;
              }
              const uint32_t Bd = runStart - d, Ad = k + d - 1;
              if (!has(Bd) && !has(Ad))
                replace = false;
              else
                replace = highOf(Bd, Ad) == high && lowOf(Bd, Ad) == low;
            }
          }
          if (replace) {
            // With no choice before the run, the bounds after it are used. Disjoint neighbours
            // give the bounds before it, and overlapping ones their union: 215 to 225 and 218 to
            // 230 give 215 to 230.
            float nl, nh;
            bool tookB = false;
            if (!bHas)
              nl = L(A), nh = H(A);
            else if (H(Bk) < L(A) || L(Bk) > H(A))
              nl = L(Bk), nh = H(Bk), tookB = true;
            else
              nl = std::min(L(Bk), L(A)), nh = std::max(H(Bk), H(A));
            for (uint32_t b = runStart; b < k; ++b) lower[b - first] = nl, upper[b - first] = nh;
            // Bounds taken from before the run leave a break at k while runStart stays at the old
            // start, so the run beginning at k is measured correctly only in another pass.
            if (far && tookB) changed = true;
            replaced = true;
          }
        }
      }
      if (!replaced) runStart = k;
    }
    if (!changed) break;
  }

  // Phase 3: one peak per block.
  uint32_t gap = 0;
  for (uint32_t b = first; b < end; ++b) {
    LoudestFrequencies* lf = Block(b);
    LoudestFrequencies* orig = ftOrigBlock(b);
    if (!lf) continue;
    const uint32_t np = std::min(lf->nEntries, kTQMaxPeaksPerBlock);
    for (uint32_t p = 0; p < np; ++p) {
      LoudestFrequencyEntry& e = lf->entries[p];
      if (e.frequency < L(b) || e.frequency > H(b)) e.amplitude = e.origAmplitude = 0;
    }
    // The pitch is the amplitude-weighted mean of the logarithms, so it averages musically: equal
    // amplitudes at 200 and 242 Hz give 220 Hz.
    double w = 0, wl = 0;
    for (uint32_t p = 0; p < np; ++p) {
      const LoudestFrequencyEntry& e = lf->entries[p];
      if (e.amplitude == 0 || withinExistingMainsHumFrequency(e.frequency)) continue;
      w += e.amplitude, wl += e.amplitude * std::log(e.frequency);
    }
    if (w > 0) {
      const float p0 = static_cast<float>(std::exp(wl / w));
      // Loudness comes from the original list, including peaks outside the bounds but not hum. A
      // block amplitude of 100 with peaks of 120, 200 and 90 gives 510 / 2 = 255, which is also
      // the cap.
      uint32_t sum = orig ? orig->blockAmplitude : 0;
      for (uint32_t p = 0; orig && p < std::min(orig->nEntries, kTQMaxPeaksPerBlock); ++p) {
        const float pf = p == 0 ? p0 : (p < np ? lf->entries[p].frequency : orig->entries[p].frequency);
        if (!withinExistingMainsHumFrequency(pf)) sum += orig->entries[p].amplitude;
      }
      const uint8_t amp = static_cast<uint8_t>(std::min<uint32_t>(255, sum / 2));
      lf->entries[0] = {p0, std::max(p0 * g_TQLoghalfsemitone, H(b) - L(b)), amp, amp, lf->entries[0].cutoffLevel, 0};
      lf->nEntries = 1;
      gap = 0;
    } else {
      lf->nEntries = 0;
      ++gap;
      // Carries the previous pitch forward at zero amplitude. Each filled block feeds the next, so
      // a longer gap is filled for its first 0.06 s and stays empty after that.
      if (gap <= Blocks(0.06) && b > first && HasPeak(b - 1)) {
        const LoudestFrequencyEntry& prev = Block(b - 1)->entries[0];
        lf->entries[0] = {prev.frequency, prev.scaledFrequency, 0, 0, prev.cutoffLevel, 0};
        lf->nEntries = 1;
      }
    }
  }
}

namespace {

void BridgeSibilants(uint32_t B, uint32_t E) {
  const TQDisplaySpectrum& s = g_TQDisplaySpectrum;
  if (!s.columns || s.nColumns == 0 || !g_TotalMagnitude) return;
  const uint32_t first = TQCurrentTrack().ftFirstBlockInMem;
  const uint32_t W = Blocks(0.15), stride = std::max<uint32_t>(1, Blocks(0.02));
  auto sibilant = [&](uint32_t c) {
    if (s.height < 4 || 4 * s.binWidth >= 6600) return false;
    double low = 0, high = 0;
    // The three lowest bins are left out. With bins 100 wide, indices 3 to 32 count as low and 33
    // to 65 as high; a sibilant needs the high sum to pass 1023 and exceed the low one.
    for (uint32_t j = 3; j < s.height && (j + 1) * s.binWidth <= 6600; ++j)
      ((j + 1) * s.binWidth <= 3300 ? low : high) += s.columns[static_cast<std::size_t>(c) * s.height + j];
    return high > 1023 && low < high;
  };
  // A source block is accepted only if the 0.15 s on its far side from the sibilant all have peaks
  // within a tone of it. The range check comes first, so the loop stays inside the blocks.
  auto steady = [&](uint32_t c, bool before) {
    const float p = Pitch(c);
    if (before ? (c < first + W) : (c + W >= E)) return false;
    for (uint32_t i = 1; i <= W; ++i) {
      const uint32_t b = before ? c - i : c + i;
      if (!HasPeak(b) || std::fabs(Pitch(b) - p) > p / toneDivisor) return false;
    }
    return true;
  };
  (void)B;
  int64_t runStart = -1;
  for (uint32_t c = 0; c < s.nColumns; ++c) {
    const bool sib = sibilant(c);
    if (sib && runStart < 0) {
      runStart = std::max<int64_t>(first, std::min<int64_t>(E - 1, fftBlockToFreqBlock(c)));
      continue;
    }
    // A run is handled when the first column after it is not sibilant; one still open at the last
    // column is left as it is.
    if (sib || runStart < 0) continue;
    const uint32_t start = static_cast<uint32_t>(runStart);
    const uint32_t end = std::max<uint32_t>(first, std::min<uint32_t>(E, fftBlockToFreqBlock(c)));
    runStart = -1;
    double sums[2] = {0, 0}, bestMag[2] = {-1, -1};
    int64_t best[2] = {-1, -1};
    for (uint32_t d = 0; d < W; d += stride) {
      for (int side = 0; side < 2; ++side) {
        if (side == 1 && d == 0) continue;
        const int64_t cand = side == 0 ? static_cast<int64_t>(start) - d : static_cast<int64_t>(end) + d;
        if (cand < first || cand >= E || !HasPeak(static_cast<uint32_t>(cand))) continue;
        if (!steady(static_cast<uint32_t>(cand), side == 0)) continue;
        const uint32_t col = std::min(s.nColumns - 1, freqBlockToFFTBlock(static_cast<uint32_t>(cand)));
        const double mag = g_TotalMagnitude[col];
        sums[side] += mag;
        if (mag > bestMag[side]) bestMag[side] = mag, best[side] = cand;
      }
    }
    // The side with more total magnitude among its steady candidates supplies the pitch, and its
    // loudest candidate is the source. Copying starts right beside that source, so blocks between
    // it and the sibilant are overwritten too.
    if (sums[1] < sums[0] && best[0] >= 0) {
      const LoudestFrequencies src = *Block(static_cast<uint32_t>(best[0]));
      for (uint32_t b = static_cast<uint32_t>(best[0]) + 1; b < end; ++b) {
        *Block(b) = src;
        Block(b)->blockFlags |= kTQBlockSibilantBridge;
      }
    } else if (sums[1] != 0 && best[1] >= 0) {
      const LoudestFrequencies src = *Block(static_cast<uint32_t>(best[1]));
      for (int64_t b = best[1] - 1; b >= static_cast<int64_t>(start); --b) {
        *Block(static_cast<uint32_t>(b)) = src;
        Block(static_cast<uint32_t>(b))->blockFlags |= kTQBlockSibilantBridge;
      }
    }
  }
}

void Scale(uint32_t from, uint32_t to, double p0, double p1) {
  const double shift = std::log(p0) - std::log(p1);
  for (uint32_t b = from; b < to; ++b)
    if (HasPeak(b)) Block(b)->entries[0].frequency = static_cast<float>(std::exp(std::log(Pitch(b)) - shift));
}

void FoldOctaveJumps(uint32_t B, uint32_t E) {
  const uint32_t maxRun = Blocks(0.25);
  uint32_t before = 0, jumped = 0;
  double p0 = 0, p1 = 0;
  auto jumps = [&](uint32_t k) {
    const double f = Pitch(k), g = Pitch(k - 1);
    // A jump is a ratio between r and 2.2 in either direction. From 220 to 440 Hz counts and 220
    // to 500 Hz does not, while 100 to 150 Hz counts because bass uses 1.4.
    const double r = (f < g_TQMaxBassFrequency || g < g_TQMaxBassFrequency) ? 1.4 : 1.8;
    return (r * g < f && f < 2.2 * g) || (g / 2.2 < f && f < g / r);
  };
  // Runs one step past the last block so that a run still open there is closed; peak is false at
  // E, so no block is read.
  for (uint32_t k = B; k <= E; ++k) {
    const bool peak = k < E && HasPeak(k) && Block(k)->entries[0].frequency > 0;
    if (jumped == 0 && before == 0) {
      if (peak && Block(k)->entries[0].amplitude) before = 1;
      continue;
    }
    if (jumped == 0) {
      if (!peak)
        before = 0;
      else if (k > B && HasPeak(k - 1) && jumps(k))
        jumped = 1, p0 = Pitch(k - 1), p1 = Pitch(k);
      else
        ++before;
      continue;
    }
    const bool ends = k == E || !peak || jumps(k);
    if (!ends) {
      ++jumped;
      continue;
    }
    const uint32_t jumpStart = k - jumped;
    const double limitA =
        p1 >= 66 ? std::max<double>(Blocks(0.05), jumped / 3.0) : std::max<double>(Blocks(0.08), 2.0 * jumped / 5);
    if (before <= limitA && before < maxRun && p0 > p1) Scale(jumpStart - before, jumpStart, p1, p0);
    const double limitC =
        p0 >= 66 ? std::max<double>(Blocks(0.05), before / 3.0) : std::max<double>(Blocks(0.08), 2.0 * before / 5);
    // Only the higher of two adjoining runs qualifies, and only if it is short beside the other.
    // After 30 blocks at 66 Hz or above, the limit is 10 blocks or 0.05 s, whichever is longer,
    // and the run must also stay under 0.25 s.
    if (jumped <= limitC && jumped < maxRun && p1 > p0) {
      Scale(jumpStart, k, p0, p1);
      jumped += before;
    }
    if (k == E) break;
    if (peak)
      before = jumped, jumped = 1, p0 = Pitch(k - 1), p1 = Pitch(k);
    else
      before = jumped = 0;
  }
}

void FillDetectedLists(uint32_t fillFrom, uint32_t E) {
  // Blocks without a pitch repeat the last one seen, and those before the first pitch are
  // rewritten once it turns up. These starting values remain only when the range holds no pitch at
  // all.
  LoudestFrequencyEntry last{440.0f, 26.16f, 128, 128, 0, 0};
  bool seen = false;
  auto write = [](uint32_t b, const LoudestFrequencyEntry& p) {
    DetectedFrequencies* d = ftDetectedBlock(b);
    if (!d) return;
    d->nEntries = 10;
    for (uint32_t i = 0; i < 10; ++i) d->entries[i].frequency = 0;
    // Turns the peak's width in Hz into a span in semitones, measured between its two edges.
    const double span = getDoubleSemitoneFromFrequency(p.frequency + p.scaledFrequency / 2, 440.0) -
                        getDoubleSemitoneFromFrequency(p.frequency - p.scaledFrequency / 2, 440.0);
    d->entries[0] = {p.frequency, static_cast<float>(span), p.amplitude};
  };
  for (uint32_t b = fillFrom; b < E; ++b) {
    if (HasPeak(b) && Pitch(b) != 0) {
      last = Block(b)->entries[0];
      write(b, last);
      if (!seen)
        for (uint32_t q = fillFrom; q < b; ++q) write(q, last);
      seen = true;
    } else {
      write(b, last);
    }
  }
}

}  // namespace

uint32_t processFTForMonophonic(uint32_t firstBlock, uint32_t fillFromBlock, uint32_t readFirstBlock) {
  TunewrightTrack& t = TQCurrentTrack();
  if (firstBlock > t.ftEndBlockInMem) return sampleFromSampleBlock(t.nSampleBlocks, 0);
  const uint32_t B = std::max(firstBlock, t.ftFirstBlockInMem);
  const uint32_t E = std::min(t.nSampleBlocks, t.ftEndBlockInMem);
  if (E <= B) return t.nSampleBlocks;

  setUpMIDILogFrequencyTable();
  if (g_TQAppendSSSSound || g_TQMarkSyllablesAndNoteStarts) createAmplitudeHistogram();
  auto restoreOriginals = [&] {
    // Reduced lists have lost their other peaks, so each round of choosing has to start from the
    // originals. Both tables must hold every block from B to E.
    for (uint32_t b = B; b < E; ++b) *Block(b) = *ftOrigBlock(b);
  };
  restoreOriginals();
  DetectMainsHum(B, E);

  if (!g_TQCheckFreqStandardDeviation && !g_TQCheckFreqTransStandardDeviation) {
    TQRemoveAllButStrongestFrequencies(B, E, 0, 0, 0);
  } else {
    TQRemoveAllButStrongestFrequencies(B, E, 0, 0, 0);
    const uint32_t back = B > Blocks(5) ? B - Blocks(5) : 0;
    const uint32_t from = std::max({back, t.ftFirstBlockInMem, readFirstBlock});
    double n = 0, sum = 0, sumSq = 0, m = 0, step = 0, stepSq = 0, prevS = 0;
    for (uint32_t b = from; b < E; ++b) {
      if (!HasPeak(b)) continue;
      const double s = getDoubleSemitoneFromFrequency(Pitch(b), 440.0);
      if (g_TQCheckFreqStandardDeviation) n += 1, sum += s, sumSq += s * s;
      if (g_TQCheckFreqTransStandardDeviation && prevS != 0)
        m += 1, step += std::fabs(s - prevS), stepSq += (s - prevS) * (s - prevS);
      prevS = s;
    }
    double low = 0, high = 127, largest = 0;
    if (n > 0) {
      // For semitones 57 and 61 the mean is 59 and the deviation 2, giving bounds of 57 to 61; the
      // octave margin in the choice then admits 45 to 73. The absolute value keeps rounding from
      // putting a negative number under the root.
      const double mean = sum / n, sd = std::sqrt(std::fabs(mean * mean - sumSq / n));
      low = mean - sd, high = mean + sd;
    }
    if (m > 0) largest = step / m + std::sqrt(std::fabs((step / m) * (step / m) - stepSq / m));
    restoreOriginals();
    TQRemoveAllButStrongestFrequencies(B, E, low, high, largest);
  }
  if (g_TQAppendSSSSound) BridgeSibilants(B, E);
  if (g_TQAppendHigherHarmonics) FoldOctaveJumps(B, E);
  FillDetectedLists(std::max(fillFromBlock, t.ftFirstBlockInMem), E);
  if (g_TQFlattenVibrato_Alg2plus3) TQFlattenVibrato(B, E);
  if (g_TQFlattenGlissando) TQFlattenGlissando(B, E);
  std::vector<float> saved(E - B);
  // Keeps the pitches from before the first voice passes, so that the second run starts from the
  // same pitches and not from already altered ones.
  for (uint32_t b = B; b < E; ++b) saved[b - B] = HasPeak(b) ? Pitch(b) : 0.0f;
  auto voicePasses = [&](bool setWidths) {
    if (g_TQRemoveLowAmpNotes) TQRemoveLowAmpNotes(B, E);
    if (g_TQAutoTuneFFT) TQAutoTune(B, E);
    if (g_TQQuantizeFrequencies) TQQuantizeFrequencies(B, E, setWidths);
  };
  voicePasses(false);
  if (g_TQMarkSyllablesAndNoteStarts) {
    locatePhonemes();
    const uint32_t recent =
        E > Blocks(g_TQnSecondsOrigFreqSyllablesToUpdate) ? E - Blocks(g_TQnSecondsOrigFreqSyllablesToUpdate) : 0;
    // Syllable flags in the original table are cleared and set again only from here on, so older
    // blocks keep theirs. They are stored there because restoring copies the whole record and
    // would otherwise lose them.
    const uint32_t R = std::max({B, t.ftFirstBlockInMem, recent});
    g_TQStartBlockToReplaceSyllableFlags = R;
    for (uint32_t b = R; b < E; ++b) ftOrigBlock(b)->blockFlags &= static_cast<uint8_t>(~kTQBlockSyllableStart);
    auto mark = [&](uint32_t b) {
      if (!b || !Block(b)) return;
      Block(b)->blockFlags |= kTQBlockSyllableStart;
      if (b >= R) ftOrigBlock(b)->blockFlags |= kTQBlockSyllableStart;
    };
    for (uint32_t g = 0; g < g_TQnPhonemeGaps; ++g) mark(syllableStartFromPhonemeGap(&g_TQPhonemeGapTime[g], -1));
    for (uint32_t h = 0; h < g_TQnHardPhonemes; ++h) mark(syllableStartFromHardPhoneme(&g_TQHardPhonemeTime[h]));
    for (uint32_t b = B; b < E; ++b) {
      LoudestFrequencies* lf = Block(b);
      lf->nEntries = saved[b - B] != 0 ? 1 : 0;
      if (lf->nEntries) lf->entries[0].frequency = saved[b - B];
    }
    voicePasses(true);
  } else {
    freePhonemes();
  }
  return E;
}
