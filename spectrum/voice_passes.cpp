// Pitch passes on voice notes (see voice_passes.h).
#include "spectrum/voice_passes.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"

// Reshapes a sung pitch line held as the first peak of each analysis block, over the half-open
// block range first to end. Separate passes flatten vibrato, flatten glides into the note that
// follows, empty quiet notes, shift whole phrases towards the semitone grid and snap stretches to
// it. They edit the blocks in place, so each pass sees what earlier ones left, and the
// syllable-start flags that some of them read must be set beforehand. Averages of pitch are taken
// over logarithms, and the grid is a table of log frequencies filled on first use.
double g_TQMIDILogFrequencyTable[128];

namespace {

// Dividing a frequency by this gives a band of about a semitone: 440 / 17.317 is 25.4 Hz. A larger
// divisor means a narrower band, so the half semitone doubles it (12.7 Hz) and the three-quarter
// tone takes two thirds of it (38.1 Hz).
constexpr double kSemitoneDivisor = 17.317154;
constexpr double kHalfSemitoneDivisor = kSemitoneDivisor * 2;
constexpr double kThreeQuarterToneDivisor = kSemitoneDivisor * 2 / 3;
constexpr uint32_t kMaxVibratoSegments = 1024;

LoudestFrequencies* Block(uint32_t b) { return ftBlock(b); }
// Pitch and Amp read the first entry without a check, so a block must pass this test before either
// is called on it.
bool HasPeak(uint32_t b) {
  const LoudestFrequencies* lf = Block(b);
  return lf && lf->nEntries > 0;
}
float Pitch(uint32_t b) { return Block(b)->entries[0].frequency; }
float Amp(uint32_t b) { return Block(b)->entries[0].amplitude; }
// The band scales with centre, not f, so swapping the two arguments can change the answer near the
// edge.
bool Within(double f, double centre, double divisor) {
  return f >= centre - centre / divisor && f <= centre + centre / divisor;
}

}  // namespace

void setUpMIDILogFrequencyTable() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Entry 69 is log(13.75 * 2^5) = log(440), which fixes the numbering of the table.
    for (int i = 0; i < 128; ++i) g_TQMIDILogFrequencyTable[i] = std::log(13.75 * std::pow(2.0, (i - 9) / 12.0));
  });
}

// Finds the nearest entry by distance in log frequency. The search starts at entry 1, so entry 0
// is never chosen; pitches beyond the table take the end entry, and a tie keeps the lower note.
float quantizeLogFrequency(float lnHz) {
  setUpMIDILogFrequencyTable();
  int best = 1;
  float bestDistance = std::fabs(lnHz - static_cast<float>(g_TQMIDILogFrequencyTable[1]));
  for (int i = 2; i < 128; ++i) {
    const float d = std::fabs(lnHz - static_cast<float>(g_TQMIDILogFrequencyTable[i]));
    if (d < bestDistance) bestDistance = d, best = i;
  }
  return static_cast<float>(g_TQMIDILogFrequencyTable[best]);
}

float quantizeFrequency(float hz) {
  // Written as a negated comparison so that NaN also stops here with zero and negative values,
  // before the logarithm.
  if (!(hz > 0.0f)) return static_cast<float>(std::exp(g_TQMIDILogFrequencyTable[1]));
  return std::exp(quantizeLogFrequency(std::log(hz)));
}

// Collects half-swings between turning points of the pitch and, if a stretch holds at least three
// in a row, writes one level over each and flags its blocks. A missing peak, a jump away from the
// running mean, or a swing that is too slow or too narrow ends the stretch.
void TQFlattenVibrato(uint32_t first, uint32_t end) {
  struct Segment {
    uint32_t first, last;
    float level;
  };
  std::vector<Segment> segments;
  double sumA = 0, sumALnF = 0;
  bool open = false;
  int direction = 0;
  int64_t turn = -1;  // previous turning point
  auto centre = [&] { return sumA > 0 ? std::exp(sumALnF / sumA) : 0.0; };
  auto closeStretch = [&] {
    if (segments.size() >= 3) {
      // Neighbouring segments share their turning block, so the later segment's level is the one
      // that remains there.
      for (const Segment& s : segments)
        for (uint32_t b = s.first; b <= s.last; ++b) {
          Block(b)->entries[0].frequency = s.level;
          Block(b)->blockFlags |= kTQBlockVibrato;
        }
    }
    segments.clear();
    open = false;
    sumA = sumALnF = 0;
    direction = 0;
    turn = -1;
  };
  for (uint32_t b = first; b < end; ++b) {
    if (!HasPeak(b)) {
      if (open) closeStretch();
      continue;
    }
    // The floor of 1 keeps the weight above zero for a silent peak, so that centre() has something
    // to divide by.
    const double f = Pitch(b), a = std::max(1.0f, Amp(b));
    if (open && !Within(f, centre(), kSemitoneDivisor / 3)) closeStretch();
    if (!open) {
      open = true;
      sumA = a, sumALnF = a * std::log(f);
      continue;
    }
    // An open stretch implies that block b - 1 had a peak, since a block without one closes the
    // stretch.
    const double prev = Pitch(b - 1);
    // An equal pitch keeps the old direction, so a plateau is not taken for a turn.
    const int dir = f > prev ? 1 : f < prev ? -1 : direction;
    if (direction != 0 && dir != direction) {
      const uint32_t tp = b - 1;  // the predecessor is a turning point
      if (turn >= 0) {
        // The swing is measured from the block after the previous turn. If the next turn is that
        // very block, q equals p and the stretch closes, so jitter that flips at every block is
        // not vibrato.
        const double q = Pitch(static_cast<uint32_t>(turn) + 1), p = Pitch(tp);
        const bool slow = secsFromFreqBlock(tp - static_cast<uint32_t>(turn) - 1) > 0.2;
        if (slow || Within(p, q, 2 * kSemitoneDivisor)) {
          closeStretch();
          open = true;
          sumA = a, sumALnF = a * std::log(f);
          continue;
        }
        // The level lies below the mean by the swing divided by 3.5, in logarithms: a mean of 440
        // Hz with a swing from 452 to 428 Hz gives about 433 Hz.
        const double level = std::exp(std::log(centre()) - std::fabs(std::log(q) - std::log(p)) / 3.5);
        segments.push_back({static_cast<uint32_t>(turn), tp, static_cast<float>(level)});
        sumA = 0, sumALnF = 0;
        if (segments.size() >= kMaxVibratoSegments) {
          for (const Segment& s : segments)
            for (uint32_t k = s.first; k <= s.last; ++k) {
              Block(k)->entries[0].frequency = s.level;
              Block(k)->blockFlags |= kTQBlockVibrato;
            }
          // The last three stay so that closeStretch still finds enough segments; writing their
          // levels again changes nothing.
          segments.erase(segments.begin(), segments.end() - 3);
        }
      }
      turn = tp;
    }
    direction = dir;
    sumA += a, sumALnF += a * std::log(f);
  }
  // A stretch still open at the end of the range is left as it is.
}

// Walks backwards in time, so the steady note after a glide is known before the glide is met. When
// the glide ends, its blocks take that note's mean pitch if the note was long enough and the glide
// fast and wide enough.
void TQFlattenGlissando(uint32_t first, uint32_t end) {
  const double d = TQCurrentTrack().sampleBlockDuration;
  // The share of a semitone that pitch may move per block and still be steady: blocks of 0.01 s
  // give 0.1, or one semitone in 0.1 s.
  const double r = d / 0.1;
  const uint32_t minSteady = freqBlockFromSecs(0.1);
  auto inBand = [&](double g, double f) {
    return g >= f - f * r / kSemitoneDivisor && g <= f + f * r / kSemitoneDivisor;
  };
  double sumA = 0, sumALnF = 0;
  int64_t steadyFirst = -1, steadyLast = -1;
  bool gliding = false;
  int64_t nearEnd = -1;
  int glideDir = 0, fastSteps = 0;
  bool havePrevious = false;
  auto mean = [&] { return sumA > 0 ? std::exp(sumALnF / sumA) : 0.0; };
  if (end == 0) return;
  for (int64_t k = static_cast<int64_t>(end) - 1; k >= static_cast<int64_t>(first) + 1; --k) {
    const uint32_t bk = static_cast<uint32_t>(k);
    if (!HasPeak(bk)) {
      sumA = sumALnF = 0, steadyFirst = steadyLast = -1, gliding = false, havePrevious = false;
      continue;
    }
    const double f = Pitch(bk), w = Block(bk)->entries[0].scaledFrequency, a = Amp(bk);
    const bool prevPeak = HasPeak(bk - 1);
    const double g = prevPeak ? Pitch(bk - 1) : 0, w2 = prevPeak ? Block(bk - 1)->entries[0].scaledFrequency : 0;
    // Peaks are connected only if their pitches, widened by 0.7 of their widths, overlap: with
    // both widths at 10, 440 and 453 connect but 440 and 455 do not.
    const bool broken =
        !prevPeak || k == static_cast<int64_t>(first) + 1 || f + 0.7 * w < g - 0.7 * w2 || g + 0.7 * w2 < f - 0.7 * w;
    const int dir = g > f ? 1 : g < f ? -1 : 0;
    int64_t farEnd = -1;
    if (gliding) {
      const double nextAmp = k + 1 < static_cast<int64_t>(end) && HasPeak(bk + 1) ? Amp(bk + 1) : 0;
      if (!broken && dir == glideDir && a > nextAmp / 2) {
        if (!inBand(g, f)) ++fastSteps;
      } else {
        // A break or a turn keeps block k in the glide. A fall to half the following block's
        // amplitude or less leaves it out, so the glide ends at k + 1.
        farEnd = (broken || dir != glideDir) ? k : k + 1;
      }
    } else if (!broken) {
      if (!havePrevious || inBand(g, f)) {
        if (steadyFirst < 0 || !Within(f, mean(), kSemitoneDivisor)) {
          sumA = sumALnF = 0;
          steadyLast = k;
        }
        sumA += a, sumALnF += a * std::log(f);
        steadyFirst = k;
      } else {
        gliding = true, nearEnd = k, glideDir = dir, fastSteps = 1;
      }
    }
    havePrevious = true;
    if (farEnd >= 0) {
      const int64_t s = std::min(farEnd, nearEnd), e = std::max(farEnd, nearEnd);
      const int64_t L = e - s;
      const double m = mean();
      const bool steadyLong = steadyLast >= 0 && steadyLast - steadyFirst + 1 > static_cast<int64_t>(minSteady);
      // The glide must cover at least two semitones, and more if it is long: with r = 0.1 and L =
      // 30, the distance from the steady mean must reach 3.1.
      if (fastSteps > 0 && sumA > 0 && steadyLong &&
          std::fabs(getDoubleSemitoneFromFrequency(f, 440.0) - getDoubleSemitoneFromFrequency(m, 440.0)) >=
              std::max(2.0, (L + 1) * r)) {
        for (int64_t b = s; b <= e; ++b) {
          LoudestFrequencies* lf = Block(static_cast<uint32_t>(b));
          if (!lf || lf->nEntries == 0) continue;
          lf->entries[0].frequency = static_cast<float>(m);
          lf->blockFlags |= kTQBlockGlissando;
          if (freqBlockFromSecs(0.05) < static_cast<uint32_t>(L)) lf->blockFlags |= kTQBlockLongGlissando;
        }
      }
      // The evidence for a steady note is used once; an earlier glide needs a new steady run,
      // whether or not this one was flattened.
      gliding = false, fastSteps = 0;
      sumA = sumALnF = 0, steadyFirst = steadyLast = -1;
    }
  }
}

// Groups blocks into notes and empties those whose loudest block is under half the cutoff. With a
// cutoff of 20, a note peaking at 9 goes and one peaking at 10 stays; a single loud block saves
// the whole note.
void TQRemoveLowAmpNotes(uint32_t first, uint32_t end) {
  const double floor = g_TQCutoffLevel * 0.5;
  uint32_t b = first;
  while (b < end) {
    if (!HasPeak(b)) {
      ++b;
      continue;
    }
    const uint32_t start = b;
    double sumLn = 0;
    uint32_t n = 0;
    float loudest = 0;
    while (b < end && HasPeak(b)) {
      const double f = Pitch(b);
      // The first block is accepted without a comparison, so each note takes at least one block
      // and the outer loop advances.
      if (n > 0 && !Within(f, std::exp(sumLn / n), kSemitoneDivisor)) break;
      sumLn += std::log(f), ++n;
      loudest = std::max(loudest, Amp(b));
      ++b;
      // Tested after the step forward, so a flagged block starts the next note instead of ending
      // its own.
      if (b < end && (Block(b)->blockFlags & kTQBlockSyllableStart)) break;
    }
    if (loudest < floor)
      for (uint32_t k = start; k < b; ++k) Block(k)->nEntries = 0;
  }
}

// Tries 15 offsets of up to 7/16 semitone either way on each phrase and applies one shift to all
// its peaks, which keeps the intervals between them. The error is the amplitude-weighted mean
// distance to the grid, sampled about every 0.02 s.
void TQAutoTune(uint32_t first, uint32_t end) {
  const double s = std::log(440.0) - std::log(415.3046975799);
  const double d = TQCurrentTrack().sampleBlockDuration;
  const uint32_t stride = std::max<uint32_t>(1, d > 0 ? static_cast<uint32_t>(0.02 / d) : 1);
  const uint32_t gapLimit = freqBlockFromSecs(0.1);
  const uint32_t last = TQCurrentTrack().nSampleBlocks;
  uint32_t b = first;
  while (b < end) {
    if (!HasPeak(b)) {
      ++b;
      continue;
    }
    const uint32_t start = b;
    // lastPeak marks the phrase's real end, so the gap that closes it is left out of the scoring
    // and the shift.
    uint32_t lastPeak = b, gap = 0;
    while (b < end && b < last) {
      if (HasPeak(b))
        lastPeak = b, gap = 0;
      else if (++gap >= gapLimit)
        break;
      ++b;
    }
    double bestError = 65536.0, bestOffset = 0.0;
    bool found = false;
    for (int i = -7; i <= 7; ++i) {
      const double o = i * s / 16;
      double err = 0, weight = 0;
      for (uint32_t k = start; k <= lastPeak; k += stride) {
        if (!HasPeak(k)) continue;
        const double ln = std::log(Pitch(k)) + o;
        err += Amp(k) * std::fabs(quantizeLogFrequency(static_cast<float>(ln)) - ln);
        weight += Amp(k);
      }
      // Without this, a phrase whose sampled peaks have zero amplitude would divide by zero.
      if (weight == 0) continue;
      err /= weight;
      if (err == 0 && i == 0) {  // the phrase already sits on the grid
        found = false;
        break;
      }
      if (err == 0 || err >= bestError) continue;
      bestError = err, bestOffset = o, found = true;
    }
    // Adding an offset in logarithms is multiplying by its exponential: i = 4 is a quarter
    // semitone up and turns 440 Hz into about 446.4 Hz.
    if (found && bestOffset != 0)
      for (uint32_t k = start; k <= lastPeak; ++k)
        if (HasPeak(k)) Block(k)->entries[0].frequency *= static_cast<float>(std::exp(bestOffset));
    b = std::max(b, lastPeak + 1);
  }
}

// Gathers blocks around a running mean and snaps each gathered stretch to one grid pitch.
// Stretches of at most 0.1 s wait for the next longer one, which decides whether they keep a pitch
// of their own.
void TQQuantizeFrequencies(uint32_t first, uint32_t end, bool setWidths) {
  const uint32_t maxGap = freqBlockFromSecs(0.07);
  const uint32_t lookAhead = std::max<uint32_t>(1, freqBlockFromSecs(0.02));
  struct Seg {
    uint32_t first = 0, last = 0;
    double sum = 0, weight = 0;
    bool open = false;
  };
  Seg seg, pending;
  bool havePending = false;
  uint32_t gaps = 0;
  auto mean = [](const Seg& s) { return std::exp(s.sum / s.weight); };
  auto quantise = [&](const Seg& s, float q) {
    for (uint32_t k = s.first; k <= s.last; ++k) {
      LoudestFrequencies* lf = Block(k);
      // Blocks with several peaks keep their pitches, though they count towards the mean.
      if (!lf || lf->nEntries != 1) continue;
      lf->entries[0].frequency = q;
      if (setWidths) lf->entries[0].scaledFrequency = q * g_TQLoghalfsemitone;
    }
  };
  auto finish = [&] {
    const float q = quantizeFrequency(static_cast<float>(mean(seg)));
    const double dur = secsFromFreqBlock(seg.last - seg.first + 1);
    if (dur <= 0.1) {
      pending = seg, havePending = true;
    } else {
      if (havePending) {
        const float pq = quantizeFrequency(static_cast<float>(mean(pending)));
        const double pd = secsFromFreqBlock(pending.last - pending.first + 1);
        // A short stretch keeps its own note only if it lasts over 0.05 s and lies about 1.5
        // semitones or more away. Beside 440 Hz, 466 Hz is absorbed (26 Hz apart, limit 40), while
        // 494 Hz stays (54 against 43).
        if (pd > 0.05 && std::fabs(pq - q) >= std::max(q, pq) / kThreeQuarterToneDivisor)
          quantise(pending, pq);
        else
          quantise(pending, q);
        havePending = false;
      }
      quantise(seg, q);
    }
    seg = Seg{};
    gaps = 0;
  };
  for (uint32_t k = first; k < end; ++k) {
    const bool nextSyllable = k + 1 < end && Block(k + 1) && (Block(k + 1)->blockFlags & kTQBlockSyllableStart);
    if (!HasPeak(k)) {
      // Empty and straying blocks share one counter, which a confirmed block resets; seg.last
      // stays at the last confirmed block.
      if (seg.open && ++gaps >= maxGap)
        finish();
      else if (seg.open && (k + 1 == end || nextSyllable))
        finish();
      continue;
    }
    const double f = Pitch(k);
    if (!seg.open) {
      // The opening block has weight 1 instead of its amplitude, so mean() never divides by zero.
      seg.open = true, seg.first = seg.last = k, seg.sum = std::log(f), seg.weight = 1, gaps = 0;
    } else {
      const double m = mean(seg);
      bool confirmed = false;
      // A block off by more than half a semitone but within one still belongs if the pitch returns
      // close to the mean within about 0.02 s. The search stops at a syllable start, so the next
      // syllable cannot confirm this one.
      for (uint32_t j = k; j < std::min(k + lookAhead, end); ++j) {
        if (j > k && (Block(j)->blockFlags & kTQBlockSyllableStart)) break;
        if (!HasPeak(j)) continue;
        if (Within(Pitch(j), m, kHalfSemitoneDivisor)) {
          confirmed = true;
          break;
        }
        if (!Within(Pitch(j), m, kSemitoneDivisor)) break;
      }
      if (confirmed) {
        if (Within(f, m, kSemitoneDivisor)) seg.sum += Amp(k) * std::log(f), seg.weight += Amp(k);
        gaps = 0;
        seg.last = k;
      } else if (++gaps >= maxGap) {
        finish();
        continue;
      }
    }
    // Closes before a flagged block, so that a new syllable opens its own stretch even at the same
    // pitch, and at the end of the range, so that the last stretch is handled too.
    if (seg.open && (k + 1 == end || nextSyllable)) finish();
  }
}
