// The octave and quiet passes over the slice chains of a range, the
// inaudibility test and the loudness measures of slices (see audibility.h).
#include "harmonics/audibility.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "harmonics/slice_buffer.h"
#include "harmonics/slice_queries.h"
#include "pitch/hires_helpers.h"
#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"

namespace {

// Decides which slice chains a listener would miss and edits the slice buffer in place, either
// halving the pitch of a fragment or deleting a chain slice by slice. The main filter turns
// absolute blocks into window blocks, runs the octave pass and then the quiet pass, which weighs
// each chain against its neighbours through tooQuietToHear. Loudness is built up in layers: a
// capped harmonic sum per slice, weighting by pitch and chain length, then sums over short windows
// of which the loudest counts. The second filter judges by length alone. Both filters walk chains
// through marks kept in the shared slice flags and do nothing outside rip-cut mode.
constexpr double kLoudnessWindow = 0.15;         // s: widest loudness window
constexpr double kShortLoudnessWindow = 0.05;    // s: narrowest loudness window
constexpr double kNeighbourhood = 0.75;          // s: reach of the chains compared
constexpr double kShortNeighbourhood = 0.5;      // s: least span compared
constexpr double kOctaveFragment = 0.1;          // s: fragments shorter than this may move an octave down
constexpr double kStrictShortChain = 0.05;       // s: the strict filter's short chain
constexpr double kStrictPercussiveChain = 0.02;  // s: shortest percussive chain it deletes
constexpr double kAudibleLoudness = 20000.0;     // a chain this loud is never dropped for its pitch
constexpr double kDrownedRatio = 0.1;            // inaudible below this share of the neighbours
constexpr float kSemitoneTolerance = 0.333f;     // semitones: same pitch in the octave pass
constexpr uint32_t kMaxNeighbours = 16;          // chains compared by octave sums
constexpr int kOctave = 12;                      // semitones

// The floor of one matters because the window width taken from here is a loop step, and a step of
// zero would never end.
uint32_t atLeastOne(double seconds) { return std::max<uint32_t>(1, freqBlockFromSecs(seconds)); }

// Rounds down, so with 5.8 ms blocks 0.05 s gives 8 and 0.02 s gives 3. Without a valid block
// duration the result is 0, and the strict filter then finds no chain short enough to delete.
uint32_t truncatedBlocks(double seconds) {
  const double d = sampleBlockDuration();
  return d > 0 ? static_cast<uint32_t>(seconds / d) : 0;
}

// The bounds are exclusive: 48 Hz itself is not hum here and takes the low-pitch scaling instead.
// The pitch test of whole chains uses wider bands of its own.
bool inHumBand(float f) { return (f > 48 && f < 52) || (f > 58 && f < 62); }

// The index counts from the start of the window, not from block 0 of the song, and is not checked.
HarmonicGroupsSlice& windowBlock(uint32_t i) { return g_TQHarmonicGroupsSlice[i]; }

// Width and stride of the loudness windows of a chain of n blocks.
struct Windows {
  uint32_t width;
  uint32_t stride;
};

// A quarter of the chain, held between the two window lengths, and a stride that takes about eight
// samples from each window. A chain of 80 blocks of 5.8 ms gets width 20 and stride 20 / 8 + 0.5 =
// 3.
Windows loudnessWindows(uint32_t n) {
  const uint32_t w = std::min(atLeastOne(kLoudnessWindow), std::max(n / 4, atLeastOne(kShortLoudnessWindow)));
  return {w, std::max<uint32_t>(1, static_cast<uint32_t>(w / 8.0 + 0.5))};
}

// Loudness of the stride-th entries of chain[from, to) and their
// loudness-weighted harmonic-0 frequency.
struct WindowLoudness {
  double loudness = 0;
  double pitch = 0;
};

WindowLoudness windowLoudness(HarmonicGroupSlice* const* chain, uint32_t from, uint32_t to, uint32_t stride,
                              uint32_t n) {
  WindowLoudness w;
  double weighted = 0, plain = 0;
  uint32_t entries = 0;
  for (uint32_t k = from; k < to; k += stride) {
    // A null entry is a block in which the chain has no slice; it adds neither loudness nor pitch.
    if (!chain[k]) continue;
    const double a = getSafeAudibleAdjustedAmp(*chain[k], n);
    const double f = harmonicBlockSliceFreq(*chain[k], 0);
    w.loudness += a;
    weighted += a * f;
    plain += f;
    ++entries;
  }
  // When all sampled entries are silent the weights are zero, so the plain mean stands in and
  // avoids a division by zero.
  if (w.loudness > 0)
    w.pitch = weighted / w.loudness;
  else if (entries)
    w.pitch = plain / entries;
  return w;
}

// Windows are summed, not averaged, so a shorter last window counts for less and a chain shorter
// than one window is judged by what it has.
double largestWindowLoudness(HarmonicGroupSlice* const* chain, uint32_t n, const Windows& win) {
  double best = 0;
  for (uint32_t w0 = 0; w0 < n; w0 += win.width)
    best = std::max(best, windowLoudness(chain, w0, std::min(w0 + win.width, n), win.stride, n).loudness);
  return best;
}

// Too short or too low a chain that is not loud either, or one on mains hum.
bool inaudibleForItsPitch(const HarmonicGroupSlice& first, uint32_t n, double loudness) {
  // Loud chains are exempt from all the limits below. Under that level, a chain at 50 Hz is
  // dropped whatever its length, and one at 100 Hz only while it is shorter than 0.15 s.
  if (loudness >= kAudibleLoudness) return false;
  const float f0 = harmonicBlockSliceFreq(first, 0);
  return (n < atLeastOne(0.15) && f0 < 700) || (n < atLeastOne(0.2) && f0 < 52) || (n < atLeastOne(0.25) && f0 < 35) ||
         (f0 >= 47 && f0 <= 53) || (f0 >= 57 && f0 <= 63);
}

// Whether the partial-0 deviation ranges of the two chains touch at the
// first block where both have an entry.
bool deviationRangesTouch(HarmonicGroupSlice* const* own, uint32_t start, uint32_t n, HarmonicGroupSlice* const* other,
                          uint32_t otherStart, uint32_t from, uint32_t to) {
  for (uint32_t k = from; k < to; ++k) {
    // Turns an index into the other chain into one into the own chain by way of the block: with
    // own start 20 and other start 10, entry 12 is block 22 and own entry 2. Signed arithmetic
    // keeps earlier blocks negative instead of wrapping.
    const int64_t ownIndex = static_cast<int64_t>(otherStart) + k - start;
    if (!other[k] || ownIndex < 0 || ownIndex >= n || !own[ownIndex]) continue;
    int32_t ownLo = 0, ownHi = 0, lo = 0, hi = 0;
    getWfreqBandwidth(*own[ownIndex], 0, ownLo, ownHi, 0, -1, false);
    getWfreqBandwidth(*other[k], 0, lo, hi, 0, -1, false);
    // The first shared block settles the answer and later ones are not looked at. An own range of
    // 50 to 53 also meets a range that ends at 49.
    return lo <= ownHi && ownLo - 1 <= hi;
  }
  return false;
}

struct Neighbour {
  double loudness;
  int semitone;
};

void deleteChain(HarmonicGroupSlice* const* chain, uint32_t start, uint32_t n) {
  for (uint32_t k = 0; k < n; ++k) {
    if (!chain[k]) continue;
    HarmonicGroupsSlice& block = windowBlock(start + k);
    // The slot is the distance from the block's first slice, so entry k must point into window
    // block start + k.
    deleteAndRedistributeHarmonicGroupSliceAmplitude(&block, static_cast<uint32_t>(chain[k] - block.slices), nullptr,
                                                     nullptr, 0);
  }
}

// A block beside a fragment at semitone p0 that holds a long string an
// octave below and none at the fragment's own pitch.
bool octaveBelowBeside(const HarmonicGroupsSlice& block, float p0, uint32_t minLength) {
  bool same = false, below = false;
  for (uint32_t j = 0; j < std::min<uint32_t>(block.count, kTQMaxSlicesPerBlock); ++j) {
    const HarmonicGroupSlice& s = block.slices[j];
    // Slices without an id and strings no longer than a fragment give no evidence of a sustained
    // pitch.
    if (s.microId == -1 || s.microIdStringLength <= minLength) continue;
    const float p = getFloatSemitoneFromFrequency(s.fundamental, 440.0f);
    same = same || std::fabs(p - p0) <= kSemitoneTolerance;
    below = below || std::fabs(p - (p0 - kOctave)) <= kSemitoneTolerance;
  }
  return below && !same;
}

void octavePass(std::vector<HarmonicGroupSlice*>& chain, uint32_t relStart, uint32_t relEnd) {
  const uint32_t minLength = atLeastOne(kOctaveFragment);
  const uint32_t last = TQSliceSearchEnd();
  TQForEachChain(chain.data(), static_cast<uint32_t>(chain.size()), ChainGaps::Kept, relEnd,
                 [&](uint32_t s, uint32_t n) {
                   if (s + n < relStart || (chain[0]->flags & kTQSliceKeep) || n >= minLength) return;
                   const float p0 = getFloatSemitoneFromFrequency(chain[0]->fundamental, 440.0f);
                   // Either side is enough. The bounds keep the lookup from going below block 0 or
                   // past the searched range.
                   const bool move = (s >= 1 && octaveBelowBeside(windowBlock(s - 1), p0, minLength)) ||
                                     (s + n < last && octaveBelowBeside(windowBlock(s + n), p0, minLength));
                   if (!move) return;
                   // Each entry is shifted by 12 semitones on its own, so a glide keeps its shape:
                   // 440 Hz becomes 220 and 466 becomes 233.
                   for (uint32_t k = 0; k < n; ++k)
                     if (chain[k])
                       chain[k]->fundamental = getFrequencyFromFloatSemitone(
                           getFloatSemitoneFromFrequency(chain[k]->fundamental, 440.0f) - kOctave, 440.0f);
                 });
}

void quietPass(std::vector<HarmonicGroupSlice*>& chain, std::vector<HarmonicGroupSlice*>& other, uint32_t relStart,
               uint32_t relEnd) {
  // The octave pass walked the same slices and may have left main marks on them, so these are
  // cleared before the second walk.
  resetHarmonicGroupSliceFlags(kTQSliceLinkedMain, 0, 0);
  TQForEachChain(chain.data(), static_cast<uint32_t>(chain.size()), ChainGaps::Bridged, relEnd,
                 [&](uint32_t s, uint32_t n) {
                   if (s + n < relStart || (chain[0]->flags & kTQSliceKeep)) return;
                   // Deletion takes effect at once, so chains judged later are no longer compared
                   // with the ones removed here.
                   if (tooQuietToHear(chain.data(), s, n, other.data(), static_cast<uint32_t>(other.size()), relStart,
                                      relEnd, true))
                     deleteChain(chain.data(), s, n);
                 });
}

}  // namespace

double getSafeTotalAmplitude(const HarmonicGroupSlice& slice, uint32_t from, bool everyNth) {
  const uint32_t count = std::min<uint32_t>(slice.nHarmonics, kTQSliceHarmonics);
  if (from >= count) return 0;
  double prev = from > 0 ? slice.partials[from - 1].amplitude : 0;
  double sum = 0;
  for (uint32_t h = from; h < count; ++h) {
    const double a = slice.partials[h].amplitude;
    const double contribution = h == 0 ? a : std::min(prev, a);
    if (!everyNth || (h - from) % (from + 1) == 0) sum += contribution;
    // The running minimum starts only after harmonic 2, so a weak fundamental does not cap the
    // whole series. Amplitudes 1, 8, 6, 4 count as 1 + 1 + 6 + 4 = 12.
    prev = h <= 2 ? a : std::min(prev, a);
  }
  return sum;
}

double getLessSafeTotalRawAmplitude(const HarmonicGroupSlice& slice, uint32_t from, bool everyNth) {
  const uint32_t count = std::min<uint32_t>(slice.nHarmonics, kTQSliceHarmonics);
  // There is no early return here, so a start beyond the last harmonic must not read a partial
  // below it; the loop then adds nothing.
  double prev = from > 0 && from - 1 < count ? slice.partials[from - 1].amplitude : 0;
  double sum = 0;
  for (uint32_t h = from; h < count; ++h) {
    const double a = slice.partials[h].amplitude;
    const double next = h + 1 < count ? slice.partials[h + 1].amplitude : 0;
    // Looking at both neighbours lets two equally high harmonics side by side pass uncut, while in
    // 10, 2, 30, 2 the 30 counts as 2.
    const double contribution = h == 0 ? a : std::min(a, std::max(prev, next));
    if (!everyNth || (h - from) % (from + 1) == 0) sum += contribution;
    prev = a;
  }
  return sum;
}

double getSafeAudibleAdjustedAmp(const HarmonicGroupSlice& slice, uint32_t n) {
  const float f = slice.fundamental;
  double a = adjustMagnitudeForEquivalentLoudness_Inlined(getSafeTotalAmplitude(slice, 0, false), f);
  if (!g_TQRipCutMonophonic) {
    if (inHumBand(f))
      a *= 0.8;
    else if (f < 50)
      a = a * f / 50;
    return a;
  }
  if (inHumBand(f))
    a *= 0.7;
  else if (f < 100)
    a = a * f / 100;
  const uint32_t second = freqBlockFromSecs(1.0);
  // Low chains under one second lose loudness in proportion to both shortfalls. With 172 blocks to
  // the second, 34 blocks at 100 Hz lose 138 / 172 * 0.5, about 40 percent. The length test also
  // keeps the unsigned difference from wrapping.
  if (n < second && f < 200) a -= a * (static_cast<double>(second - n) / second) * (200 - f) / 200;
  return a;
}

bool tooQuietToHear(HarmonicGroupSlice* const* chain, uint32_t start, uint32_t n, HarmonicGroupSlice** other,
                    uint32_t otherMax, uint32_t low, uint32_t high, bool octaveSum) {
  if (!chain || n == 0 || !chain[0] || !g_TQHarmonicGroupsSlice) return false;
  const uint32_t last = TQSliceSearchEnd();
  const Windows win = loudnessWindows(n);
  const double loudness = largestWindowLoudness(chain, n, win);
  // This test needs no neighbours, so it comes before the scratch buffer is required.
  if (g_TQRipCutMonophonic && inaudibleForItsPitch(*chain[0], n, loudness)) return true;
  if (!other || otherMax == 0) return false;

  const uint32_t reach = freqBlockFromSecs(kNeighbourhood);
  const uint32_t span = atLeastOne(kShortNeighbourhood);
  // Pads a short chain evenly on both sides up to the least span: 26 blocks from block 200, with a
  // span of 86, give pad 60 and the range 170 to 256. A long chain is compared over its first 0.75
  // s only.
  const uint32_t m = std::min(reach, n);
  const uint32_t pad = span > m ? span - m : 0;
  const uint32_t from = start > pad / 2 ? start - pad / 2 : 0;
  const uint32_t to = std::min(last, pad / 2 + m + start);
  // The neighbour search sets alternative marks, and ones left by the previous chain would hide
  // neighbours from this one. The main marks of the outer walk stay untouched.
  resetHarmonicGroupSliceFlags(kTQSliceLinkedAlternative, from, to);

  // May be negative near the start of the window, hence the signed type. It is compared with the
  // block where a neighbour ends.
  const int64_t earliest = std::max<int64_t>(low, static_cast<int64_t>(start) - win.width);
  const uint32_t latest = std::min({high, to, win.width + n + start});
  std::vector<Neighbour> kept;
  double loudest = 0;
  uint32_t cursor = from, nb = 0;
  for (;;) {
    const int32_t found = retrieveNextAdjacentHarmonicGroupsSlicesFromMicroIds(
        other, nb, otherMax, cursor, ChainGaps::Bridged, to, ChainMark::Alternative, -1);
    if (found < 0 || static_cast<uint32_t>(found) >= latest) break;
    const uint32_t s = static_cast<uint32_t>(found);
    // Chains that end too early are passed over, and so is any chain with the same id, which
    // includes the judged chain itself.
    if (static_cast<int64_t>(s) + nb < earliest || other[0]->microId == chain[0]->microId) continue;
    const double stringLength = other[0]->microIdStringLength;
    double best = -1, pitch = 0;
    for (uint32_t w0 = 0; w0 < nb; w0 += win.width) {
      const uint32_t w1 = std::min(w0 + win.width, nb);
      const WindowLoudness w = windowLoudness(other, w0, w1, win.stride, nb);
      double lw = w.loudness;
      // A fragment on the pitch of a longer, louder string is held to a stricter limit. At 10
      // blocks and loudness 900 beside a 200-block string of 1000, the string counts as 20000, and
      // a tenth of that drowns the fragment.
      if (n < stringLength && loudness < lw && deviationRangesTouch(chain, start, n, other, s, w0, w1))
        lw *= stringLength / n;
      if (lw > best) best = lw, pitch = w.pitch;
    }
    if (best < 0) continue;
    loudest = std::max(loudest, best);
    // Only the first 16 neighbours enter the octave sums; the loudest value takes in the later
    // ones too.
    if (kept.size() < kMaxNeighbours)
      kept.push_back({best, getSemitoneFromFrequency(static_cast<float>(pitch), 440.0f)});
  }
  if (kept.empty()) return false;
  double threshold = loudest;
  if (octaveSum) {
    threshold = 0;
    // Each neighbour is summed with all kept ones up to 12 semitones away, itself included, and
    // the largest sum wins. Loudness 100, 50 and 80 at semitones 0, 7 and 20 give 150, 150 and 80,
    // so the limit becomes 15.
    for (const Neighbour& a : kept) {
      double sum = 0;
      for (const Neighbour& b : kept)
        if (std::abs(a.semitone - b.semitone) <= kOctave) sum += b.loudness;
      threshold = std::max(threshold, sum);
    }
  }
  return loudness < kDrownedRatio * threshold;
}

void filterUnheardHarmonicGroupSliceStrings(uint32_t first, uint32_t end) {
  if (!g_TQRipCutMonophonic || !g_TQHarmonicGroupsSlice) return;
  const uint32_t windowStart = TQSliceWindowStart();
  const uint32_t relStart = first > windowStart ? first - windowStart : 0;
  const uint32_t relEnd = end > windowStart ? end - windowStart : 0;
  const uint32_t maxChain = TQMaxChainBlocks();
  if (maxChain == 0) return;
  // Two buffers are needed because the neighbour search would otherwise overwrite the chain being
  // judged.
  std::vector<HarmonicGroupSlice*> chain(maxChain), other(maxChain);
  // The octave pass goes first, since the loudness used by the quiet pass depends on the
  // fundamental it may change.
  octavePass(chain, relStart, relEnd);
  quietPass(chain, other, relStart, relEnd);
}

void filterUnheardHarmonicGroupSliceStringsUsingInstruments(uint32_t first, uint32_t end) {
  if (!g_TQRipCutMonophonic || !g_TQHarmonicGroupsSlice) return;
  const uint32_t shortChain = truncatedBlocks(kStrictShortChain);
  const uint32_t percussiveChain = truncatedBlocks(kStrictPercussiveChain);
  const uint32_t maxChain = TQMaxChainBlocks();
  if (maxChain == 0) return;
  std::vector<HarmonicGroupSlice*> chain(maxChain);
  TQForEachChain(chain.data(), maxChain, ChainGaps::Bridged, end, [&](uint32_t s, uint32_t n) {
    const bool percussive = (chain[0]->flags & kTQSlicePercussion) != 0;
    // With limits of 8 and 3 blocks, pitched chains of 1 to 7 blocks are deleted but percussive
    // ones only from 3 to 7. The range is taken as window blocks without conversion.
    if (s + n >= first && !(chain[0]->flags & kTQSliceKeep) && n < shortChain && (!percussive || n >= percussiveChain))
      deleteChain(chain.data(), s, n);
  });
}
