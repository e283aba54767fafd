// Cutting a found note's harmonics out of the frequency table (see
// cut_away.h).
#include "spectrum/cut_away.h"

#include <algorithm>
#include <cstdlib>

#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/live_peaks.h"

TQUnCutAwayHarmonic* g_unCutAwayHarmonics[kTQMaxUnCutAwayHarmonics] = {};
uint32_t g_nUnCutAwayHarmonics = 0;

namespace {

constexpr bool TQAdjustHarmonicFitDuration = true;
constexpr uint32_t kWindow = 6;           // blocks of a protected-run window
constexpr uint32_t kJumpAfterAttack = 7;  // blocks the slide jumps at a new attack
constexpr uint32_t kShortestScannedRange = 12;
constexpr uint32_t kMaxProtectedRuns = 32;
constexpr double kAttackRise = 20;             // mean amplitude rise of another note's attack
constexpr double kShortestProtectedRun = 0.2;  // s
constexpr uint32_t kLouderBeyond = 20;         // amplitude above the cut one that stops the marks
constexpr double kLinkSeconds = 0.1;           // s a partial must sound to count as linked
constexpr uint8_t kSignificantPercent = 9;     // harmonics above 9 % of the model's largest count
constexpr float kNoHarmonic = 100000.0f;       // Hz, above every harmonic

uint32_t Count() { return TQCurrentTrack().nSampleBlocks; }

float LowestHarmonic(const TQ_Pitch& p) {
  float lowest = kNoHarmonic;
  for (uint32_t h = 0; h < p.nHarmonics; ++h) lowest = std::min(lowest, p.harmonics[h]->frequency);
  return lowest;
}

struct Run {
  uint32_t first, end;
};

// Stretches of [s, e) where another note attacks the same frequency: the
// mean matched amplitude of the next 6 blocks rises by 20 or more over that
// of the current 6. A run lasts until the mean falls back to its base, and
// at least 0.2 s.
uint32_t ProtectedRuns(float f, uint32_t s, uint32_t e, Run* runs) {
  uint32_t n = 0;
  if (e - s <= kShortestScannedRange) return 0;
  auto mean = [&](uint32_t w) {
    double sum = 0;
    for (uint32_t b = w; b < w + kWindow; ++b) sum += TQLiveAmplitudeAt(f, b, closeFreqDivisor);
    return sum / kWindow;
  };
  const uint32_t shortest = freqBlockFromSecs(kShortestProtectedRun);
  bool inRun = false;
  uint32_t runStart = 0;
  double base = 0;
  for (uint32_t w = s; w + 2 * kWindow <= e;) {
    const double current = mean(w);
    if (!inRun) {
      if (mean(w + kWindow) - current >= kAttackRise && n < kMaxProtectedRuns) {
        inRun = true;
        runStart = w + kWindow;
        base = current;
        w += kJumpAfterAttack;
        continue;
      }
    } else if (current <= base && w + kWindow - runStart >= shortest) {
      runs[n++] = {runStart, w + kWindow};
      inRun = false;
    }
    ++w;
  }
  if (inRun && e - runStart >= shortest) runs[n++] = {runStart, e};
  return n;
}

// Marks (0x20) the live peaks at f in the blocks beside a cut harmonic, from
// `from` in the direction step, while each block has such a peak no louder
// than the cut one by 20 and no syllable start stands in the way.
void MarkBeside(float f, int64_t from, int step, uint32_t largest) {
  const TunewrightTrack& t = TQCurrentTrack();
  const int64_t first = t.ftFirstBlockInMem, end = std::min(t.ftEndBlockInMem, Count());
  for (int64_t k = from; k >= first && k < end; k += step) {
    const uint32_t b = static_cast<uint32_t>(k);
    if (step > 0 && (ftBlock(b)->blockFlags & kTQBlockSyllableStart)) return;
    if (step < 0) {
      const LoudestFrequencies* after = ftBlock(b + 1);
      if (after && (after->blockFlags & kTQBlockSyllableStart)) return;
    }
    bool any = false, louder = false;
    TQForLivePeaks(b, [&](const LoudestFrequencyEntry& e) {
      if (!TQInsideAt(f, e.frequency, closeFreqDivisor)) return;
      any = true;
      louder = louder || e.amplitude > largest + kLouderBeyond;
    });
    if (!any || louder) return;
    TQForLivePeaks(b, [&](LoudestFrequencyEntry& e) {
      if (TQInsideAt(f, e.frequency, closeFreqDivisor)) e.flags |= kTQPeakNextToCut;
    });
  }
}

}  // namespace

void freeUnCutAwayHarmonics() {
  for (uint32_t i = 0; i < g_nUnCutAwayHarmonics; ++i) {
    std::free(g_unCutAwayHarmonics[i]);
    g_unCutAwayHarmonics[i] = nullptr;
  }
  g_nUnCutAwayHarmonics = 0;
}

void cutAwayMagnitude(uint32_t block, const TQ_Pitch& pitch, const TQ_NoteStrength& strength) {
  const uint32_t end = std::min(block + freqBlockFromSecs(strength.duration), Count());
  for (uint32_t h = 0; h < pitch.nHarmonics && h < 32; ++h) {
    const TQ_Harmonic& harmonic = *pitch.harmonics[h];
    const bool shared = harmonicInOtherNote(pitch, harmonic, block, end) != 0;
    cutAwayHarmonic(block, harmonic, strength.harmonics[h], strength.duration, strength.amplitude, shared);
  }
}

void cutAwayHarmonic(uint32_t block, const TQ_Harmonic& harmonic, const TQ_HarmonicDuration& hd, float duration,
                     const TQ_Amplitude&, bool shared) {
  const float f = harmonic.frequency;
  const uint32_t n = freqBlockFromSecs(duration);
  uint32_t s = block + roundDiv(harmonic.startFraction * n, 255u);
  uint32_t e = block + roundDiv(harmonic.endFraction * n, 255u);
  if (TQAdjustHarmonicFitDuration && hd.end > hd.first) {
    s = std::min(s, hd.first);
    e = std::max(e, hd.end);
  }
  e = std::min(e, Count());
  s = std::max(s, TQCurrentTrack().ftFirstBlockInMem);
  if (e <= s) return;

  Run runs[kMaxProtectedRuns];
  const uint32_t nRuns = ProtectedRuns(f, s, e, runs);
  auto isProtected = [&](uint32_t b) {
    for (uint32_t r = 0; r < nRuns; ++r)
      if (b >= runs[r].first && b < runs[r].end) return true;
    return false;
  };

  // Removal, up to a syllable start or the second block that misses it.
  uint32_t largest = 0, misses = 0;
  bool matchedYet = false;
  uint32_t k = s;
  for (; k < e; ++k) {
    const LoudestFrequencies* lf = ftBlock(k);
    if (!lf || (k > s && (lf->blockFlags & kTQBlockSyllableStart))) break;
    bool matched = false;
    const bool keep = shared || isProtected(k);
    TQForLivePeaks(k, [&](LoudestFrequencyEntry& p) {
      if (!TQInsideAt(f, p.frequency, closeFreqDivisor)) return;
      matched = true;
      largest = std::max<uint32_t>(largest, p.amplitude);
      if (shared) p.flags |= kTQPeakShared;
      if (!keep) p.amplitude = 0;
    });
    if (matched)
      matchedYet = true;
    else if (matchedYet && ++misses >= 2)
      break;
  }

  MarkBeside(f, k, 1, largest);
  MarkBeside(f, static_cast<int64_t>(s) - 1, -1, largest);
  cutLinkedHarmonicsRec(s, e, f);
}

uint32_t harmonicInOtherNote(const TQ_Pitch& pitch, const TQ_Harmonic& harmonic, uint32_t start, uint32_t end) {
  const float lowest = LowestHarmonic(pitch);
  end = std::min(end, Count());
  uint32_t H = 0, L = 0;
  for (uint32_t b = start; b < end; ++b) {
    H += TQLiveAmplitudeAt(harmonic.frequency, b, halfSemitoneDivisor);
    L += TQLiveAmplitudeAt(lowest, b, halfSemitoneDivisor);
  }
  const uint32_t probe = freqBlockFromSecs(kLinkSeconds);
  auto inPitch = [&](float f) {
    for (uint32_t h = 0; h < pitch.nHarmonics; ++h)
      if (sameSemitone(pitch.harmonics[h]->frequency, f)) return true;
    return false;
  };
  // A partial of another model counts as linked when it sounds for more
  // than 0.1 s from the start of the span without a break.
  auto linked = [&](float c) {
    uint32_t matched = 0;
    for (uint32_t b = start; b < end; ++b) {
      if (TQInsideLivePeak(c, b, closeFreqDivisor)) {
        ++matched;
      } else if (matched > 0 || b - start + 1 >= probe) {
        break;
      }
    }
    return secsFromFreqBlock(matched) > kLinkSeconds;
  };

  float best[kTQMaxHarmonicLinks];
  uint32_t nBest = 0;
  for (uint32_t i = 0; i < g_TQnInstruments; ++i) {
    const TQInstrument& ins = TQInstruments[i];
    if (!ins.pitches) continue;
    for (uint32_t s = ins.lowestPitch; s <= ins.highestPitch; ++s) {
      const TQ_Pitches& models = ins.pitches[s - ins.lowestPitch];
      float links[kTQMaxHarmonicLinks];
      uint32_t n = 0;
      for (uint32_t m = 0; m < models.nPitches && m < 2; ++m) {
        const TQ_Pitch* model = models.pitch[m];
        if (!model || !model->nHarmonics) break;
        const float low = LowestHarmonic(*model);
        if (sameSemitone(low, lowest) || !(low > lowest)) break;
        uint32_t largest = 0;
        for (uint32_t h = 0; h < model->nHarmonics; ++h) largest = std::max(largest, model->harmonics[h]->amplitude);
        bool sounds = false;
        for (uint32_t h = 0; h < model->nHarmonics && !sounds; ++h) {
          const TQ_Harmonic& x = *model->harmonics[h];
          sounds = largest && static_cast<uint64_t>(x.amplitude) * 100 / largest > kSignificantPercent &&
                   sameSemitone(x.frequency, harmonic.frequency);
        }
        if (!sounds) break;
        for (uint32_t h = 0; h < model->nHarmonics && n < kTQMaxHarmonicLinks; ++h) {
          const float c = model->harmonics[h]->frequency;
          if (inPitch(c)) continue;
          bool known = false;
          for (uint32_t j = 0; j < n && !known; ++j) known = sameSemitone(links[j], c);
          if (!known && linked(c)) links[n++] = c;
        }
      }
      if (n > nBest) {
        nBest = n;
        std::copy(links, links + n, best);
      }
    }
  }
  if (nBest && g_nUnCutAwayHarmonics < kTQMaxUnCutAwayHarmonics) {
    auto* r = static_cast<TQUnCutAwayHarmonic*>(std::calloc(1, sizeof(TQUnCutAwayHarmonic)));
    if (r) {
      r->frequency = harmonic.frequency;
      r->firstBlock = start;
      r->endBlock = end;
      std::copy(best, best + nBest, r->links);
      r->nLinks = nBest;
      g_unCutAwayHarmonics[g_nUnCutAwayHarmonics++] = r;
    }
  }
  return nBest && H <= L ? nBest - 1 : nBest;
}

void cutLinkedHarmonicsRec(uint32_t start, uint32_t end, float f) {
  for (uint32_t i = 0; i < g_nUnCutAwayHarmonics; ++i) {
    TQUnCutAwayHarmonic* r = g_unCutAwayHarmonics[i];
    if (!r || r->nLinks == 0 || r->endBlock <= start || r->firstBlock >= end) continue;
    for (uint32_t j = 0; j < r->nLinks; ++j) {
      if (!sameHalfSemitone(r->links[j], f)) continue;
      std::copy(r->links + j + 1, r->links + r->nLinks, r->links + j);
      if (--r->nLinks == 0) {
        for (uint32_t b = r->firstBlock; b < r->endBlock; ++b)
          TQForLivePeaks(b, [&](LoudestFrequencyEntry& p) {
            if ((p.flags & kTQPeakShared) && TQInsideAt(r->frequency, p.frequency, closeFreqDivisor)) p.amplitude = 0;
          });
        cutLinkedHarmonicsRec(start, end, r->frequency);
      }
      break;
    }
  }
}
