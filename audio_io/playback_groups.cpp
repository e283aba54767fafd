// Playback copies of harmonic groups (see playback_groups.h).
#include "audio_io/playback_groups.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "audio_io/playback_copies.h"
#include "audio_io/synthesis_tables.h"
#include "harmonics/group_copies.h"
#include "harmonics/group_effects.h"
#include "harmonics/harmonics_calls.h"
#include "song/note_blocks.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"

namespace {

// Prepares harmonic groups for playing, display, measuring and similar uses without losing the
// stored group. createHarmonicGroupForPlayback first recalculates phases and amplitudes if the
// pitch was changed, then fills pitch gaps and smooths, and applies the group's effects last. The
// usage, the group's flags and the options decide which steps run. During the pitch step the
// readings of amplitudes come from an untouched reference and the results go to the prepared
// group, so the two must not be the same object.
constexpr double kTwoPi = 6.2831854820251465;
constexpr float kTuning = 440.0f;
constexpr float kPitchTolerance = 0.2f;  // Hz between current and first-analysed pitch
constexpr uint16_t kPlayMajorThird = 0x0100;
constexpr uint16_t kPlayMinorThird = 0x0200;
constexpr uint16_t kKeepUnlessCleanUp = 0x0400;
constexpr uint16_t kUnprocessed = 0x4000;
constexpr uint16_t kViolinSynth = 16, kCelloSynth = 17;
constexpr double kStringWindow = 0.04;  // s of amplitude averaging
constexpr double kGlitchWindow1 = 0.1, kGlitchWindow2 = 0.15;
constexpr double kReferenceMaxHz = 4000.0;
constexpr int kReferenceMaxMultiple = 4;
constexpr double kGlitchMinimumRise = 50.0;

// Releases the group's contents and then the structure itself, so it is only for groups allocated
// on the heap. It accepts null and leaves the pointer null.
void freeGroup(HarmonicGroup*& g) {
  if (!g) return;
  deleteHarmonicGroup(g, false, false);
  std::free(g);
  g = nullptr;
}

double trackBlockDuration(int track) {
  return tunewrightTracks.track[track < 0 ? g_TQCurrentTrack : static_cast<uint32_t>(track)].sampleBlockDuration;
}

// A missing harmonic has 0 layers, so loops over layers skip it without a test of their own.
int layersOf(const HarmonicGroup* g, int h) { return g->harmonics[h] ? harmonicLayers(*g->harmonics[h]) : 0; }

// Decides whether phases and amplitudes must be recalculated. Unless forced, only a playback copy
// of an actual note qualifies, and only with a formant shift or a block whose pitch has moved by
// more than the tolerance: 440.3 against 440.0 does, 440.1 does not. Blocks with a centre of 0 are
// not compared.
bool needsPitchRework(const HarmonicGroup* s, TQCHGFPUsage usage, bool inPlace, bool reworkPitch, int noteIndex) {
  if (reworkPitch) return true;
  if (usage != kTQUsagePlayback || inPlace || noteIndex < 0) return false;
  if (s->formantShift != 0) return true;
  if (!s->frequency || !s->centre) return false;
  for (int32_t i = 0; i < s->endBlock - s->startBlock; ++i)
    if (s->centre[i] != 0 && std::fabs(s->frequency[i] - s->centre[i]) > kPitchTolerance) return true;
  return false;
}

// Weak harmonics take phases that follow the strongest one.
void followStrongestPhases(HarmonicGroup* c, const HarmonicGroup* s, float durationScale, int track) {
  const int n = c->nHarmonics;
  // Sum over all blocks of the source's first-layer amplitude for multiple k + 1; multiples the
  // source lacks stay at 0.
  std::vector<double> energy(static_cast<size_t>(n), 0.0);
  double total = 0;
  for (int k = 0; k < n; ++k) {
    const int src = TQHarmonicIndexForMultiple(s, k + 1);
    if (src < 0 || src >= s->nHarmonics || !s->harmonics[src]) continue;
    for (int32_t b = s->startBlock; b < s->endBlock; ++b) energy[k] += harmonicBlockAmp(s, src, b, 0, track);
    total += energy[k];
  }
  int strongest = 0;
  for (int k = 1; k < n; ++k)
    if (energy[k] > energy[strongest]) strongest = k;
  if (!c->harmonics[strongest]) return;
  const int strongMultiple = c->harmonics[strongest]->multiple;
  if (strongMultiple == 0) return;  // no ratio to follow: keep the phases as recalculated
  const double T = trackBlockDuration(track);
  for (int k = 0; k < n; ++k) {
    // Only harmonics below 1/256 of the total are changed: with a total of 25600, those under 100.
    // Stronger ones keep their recalculated phases.
    if (k == strongest || !c->harmonics[k] || energy[k] >= total / 256) continue;
    const double ratio = static_cast<double>(c->harmonics[k]->multiple) / strongMultiple;
    for (int layer = 0; layer < layersOf(c, k); ++layer) {
      // The first phase is scaled by the ratio of the multiples, so multiple 6 starts at three
      // times the phase of a strongest multiple 2. Later blocks advance by the harmonic's own
      // frequency.
      double phase = harmonicBlockPhase(c, strongest, c->startBlock, 0) * ratio;
      setHarmonicBlockPhase(c, k, c->startBlock, TQ2PIAngleRange(phase), layer);
      for (int32_t b = c->startBlock + 1; b < c->endBlock; ++b) {
        // Phase gained over one block as it will be played: 440 Hz over 0.01 s at scale 1 is 4.4
        // turns, which wraps to 0.4.
        phase += harmonicBlockFreq(c, k, b - 1) * kTwoPi * T * durationScale;
        phase = TQ2PIAngleRange(phase);
        setHarmonicBlockPhase(c, k, b, phase, layer);
      }
    }
  }
}

// The amplitudes follow the pitch change: each harmonic gathers the source
// multiples that fall into its band at the new pitch.
void redistributeAmplitudes(HarmonicGroup* c, const HarmonicGroup* s, int track) {
  const float ratio0 = s->formantShift == 0 ? 1.0f : s->formantShift;
  for (int h = 0; h < c->nHarmonics; ++h) {
    if (!c->harmonics[h] || c->harmonics[h]->multiple == 0) continue;
    const int m = c->harmonics[h]->multiple;
    for (int32_t b = c->startBlock; b < c->endBlock; ++b) {
      const int32_t i = b - s->startBlock;
      double r = ratio0;
      if (s->centre && s->frequency && i >= 0 && i < s->endBlock - s->startBlock && s->centre[i] != 0)
        r *= s->frequency[i] / s->centre[i];
      // With an unchanged pitch the copied amplitude is already right.
      if (r == 1.0) continue;
      // The band is r wide and centred so that multiple 1 stays at 1. For m = 3 and r = 1.5 the
      // centre is 4 and the band runs from 3.25 to 4.75.
      const double centre = (m - 1) * r + 1, lo = centre - r / 2, hi = centre + r / 2;
      const int a = static_cast<int>(lo + 0.5), e = static_cast<int>(hi + 0.4999);
      for (int layer = 0; layer < layersOf(c, h); ++layer) {
        double sum = 0;
        for (int k = std::max(1, a); k <= e; ++k) {
          const int src = TQHarmonicIndexForMultiple(s, k);
          if (src < 0 || src >= s->nHarmonics || !s->harmonics[src]) continue;
          // A source harmonic with fewer layers lends its first layer instead.
          const int srcLayer = layer < layersOf(s, src) ? layer : 0;
          // Part of multiple k's unit interval that lies inside the band. In the example above, 3
          // counts 0.25, 4 counts 1 and 5 counts 0.25, which adds up to r = 1.5.
          const double share = a == e ? hi - lo : k == a ? k + 0.5 - lo : k == e ? hi - (k - 0.5) : 1.0;
          sum += harmonicBlockAmp(s, src, b, srcLayer, track) * share;
        }
        setHarmonicBlockAmp(c, h, b, sum, layer, track);
      }
    }
  }
}

// The phases are recalculated before followStrongestPhases, which builds on the strongest
// harmonic's new phase. Amplitudes are read from s throughout, so changes already made to c do not
// feed into later harmonics.
void reworkPitchOf(HarmonicGroup* c, const HarmonicGroup* s, float durationScale, int track, int noteIndex) {
  HarmonicGroup* plain = nullptr;
  if (makeHarmonicGroupCopy(c, &plain, false)) {
    // The major third wins if both flags are set. Four semitones take 440 Hz to about 554.4 Hz;
    // blocks without a pitch are left alone.
    const float semitones = (c->flags & kPlayMajorThird) ? 4.0f : (c->flags & kPlayMinorThird) ? 3.0f : 0.0f;
    if (semitones != 0 && c->frequency)
      for (int32_t i = 0; i < c->endBlock - c->startBlock; ++i)
        if (c->frequency[i] > 0)
          c->frequency[i] =
              getFrequencyFromFloatSemitone(getFloatSemitoneFromFrequency(c->frequency[i], kTuning) + semitones,
                                            kTuning);
    Harmonics_Calls().RecalcNotePhases(c, plain, noteIndex, nullptr);
    freeGroup(plain);
  }
  followStrongestPhases(c, s, durationScale, track);
  redistributeAmplitudes(c, s, track);
}

// Gives every block a pitch: gaps repeat the last known one, and leading gaps take the first. 0,
// 0, 220, 0, 230 becomes 220, 220, 220, 220, 230; a group with no pitch at all gets 440
// throughout.
void fillPitchGaps(HarmonicGroup* c) {
  if (!c->frequency) return;
  const int32_t n = c->endBlock - c->startBlock;
  float first = 0;
  for (int32_t i = 0; i < n && first <= 0; ++i) first = c->frequency[i];
  float last = first > 0 ? first : 440.0f;
  for (int32_t i = 0; i < n; ++i) {
    if (c->frequency[i] <= 0)
      c->frequency[i] = last;
    else
      last = c->frequency[i];
  }
}

void averageAmplitudes(HarmonicGroup* c, double window, int track) {
  const double T = trackBlockDuration(track);
  if (!(T > 0)) return;
  const int32_t w = std::max(1, static_cast<int>(window / T + 0.5));
  const int32_t n = c->endBlock - c->startBlock;
  std::vector<float> values(static_cast<size_t>(n));
  for (int h = 0; h < c->nHarmonics; ++h) {
    for (int layer = 0; layer < layersOf(c, h); ++layer) {
      // The layer is copied out first, so each sum reads the original amplitudes and not ones
      // already written.
      copyHarmonicAmpsTo(values.data(), c, static_cast<uint8_t>(h), layer, track);
      for (int32_t j = 0; j < n; ++j) {
        double sum = 0;
        for (int32_t k = std::max(0, j - w); k <= std::min(n - 1, j + w); ++k) sum += values[k];
        // Read and written in the same units (scaled, percussive doubled).
        setHarmonicBlockAmp(c, h, c->startBlock + j, sum / (2.0 * w), layer, track);
      }
    }
  }
}

}  // namespace

// Cuts sudden bursts in high harmonics that the lower ones do not share. Each harmonic's rise over
// the blocks one window earlier and later is compared with the largest rise among the reference
// harmonics before it.
void TQSmoothAmpGlitches(HarmonicGroup* g) {
  if (!g || (g->flags & kTQGroupPercussive) || g->endBlock <= g->startBlock) return;
  const double T = trackBlockDuration(-1);
  if (!(T > 0)) return;
  const int32_t n = g->endBlock - g->startBlock;
  const int H = g->nHarmonics;
  int maxLayers = 0;
  for (int h = 0; h < H; ++h) maxLayers = std::max(maxLayers, layersOf(g, h));
  std::vector<double> smooth(static_cast<size_t>(H) * n);
  // The second, wider pass works on the result of the first. With 0.01 s blocks they look 10 and
  // 15 blocks away.
  for (double window : {kGlitchWindow1, kGlitchWindow2}) {
    const int32_t w = std::max(1, static_cast<int>(window / T + 0.5));
    for (int L = 0; L < maxLayers; ++L) {
      for (int h = 0; h < H; ++h)
        for (int32_t i = 0; i < n; ++i) {
          double v = 0;
          if (layersOf(g, h) > L)
            for (int32_t k = i - 1; k <= i + 1; ++k)
              if (k >= 0 && k < n) v += harmonicBlockAmp(g, h, g->startBlock + k, L);
          // Three-block mean; neighbours outside the group count as 0, so the end blocks read
          // lower. The means are taken before the cuts of the same pass and layer, which therefore
          // do not affect its later decisions.
          smooth[static_cast<size_t>(h) * n + i] = v / 3;
        }
      for (int32_t i = 0; i < n; ++i) {
        double maxBefore = 0, maxAfter = 0;
        for (int h = 0; h < H; ++h) {
          const double a = smooth[static_cast<size_t>(h) * n + i];
          if (a == 0 || layersOf(g, h) <= L) continue;
          double before = 0, beforeRatio = 0, after = 0, afterRatio = 0;
          if (i - w >= 0) {
            before = smooth[static_cast<size_t>(h) * n + i - w];
            // Both values are raised to at least 1, which avoids a division by zero and keeps
            // near-silent blocks from giving huge ratios.
            beforeRatio = std::max(1.0, a) / std::max(1.0, before);
          }
          if (i + w < n) {
            after = smooth[static_cast<size_t>(h) * n + i + w];
            afterRatio = std::max(1.0, a) / std::max(1.0, after);
          }
          const int multiple = g->harmonics[h]->multiple;
          // Low multiples and harmonics up to 4000 Hz serve as the reference: they raise the
          // maxima and are not themselves cut.
          if (multiple <= kReferenceMaxMultiple || harmonicBlockFreq(g, h, g->startBlock + i) <= kReferenceMaxHz) {
            maxBefore = std::max(maxBefore, beforeRatio);
            maxAfter = std::max(maxAfter, afterRatio);
            continue;
          }
          // No reference harmonic has sounded in this block, so there is nothing to judge the rest
          // against.
          if (maxBefore == 0 && maxAfter == 0) break;
          double limit = -1;
          // The rise must exceed twice the reference's and also 50 in amplitude. With before = 20,
          // a = 200 and a reference rise of 1.5, the ratio 10 is over 3, and the limit becomes 30.
          if (beforeRatio > 2 * maxBefore && a > before + kGlitchMinimumRise) limit = std::max(-1.0, maxBefore * before);
          // If both sides object, the higher limit applies, which is the gentler cut.
          if (afterRatio > 2 * maxAfter && a > after + kGlitchMinimumRise) limit = std::max(limit, maxAfter * after);
          if (limit < 0 || a <= limit) continue;
          const int32_t s = limit < 1 ? 1 : 2;
          // Neighbouring blocks are cut too, as the burst was found in a mean over three blocks.
          // Values are only ever lowered.
          for (int32_t k = std::max(0, i - s); k <= std::min(n - 1, i + s); ++k)
            if (harmonicBlockAmp(g, h, g->startBlock + k, L) > limit) setHarmonicBlockAmp(g, h, g->startBlock + k, limit, L);
        }
      }
    }
  }
}

// Normally copy receives the prepared group and source stays untouched. In place it is the other
// way round: source is prepared and copy holds its former state. Either way the caller owns copy;
// false means there was no source or copying failed.
bool createHarmonicGroupForPlayback(HarmonicGroup* source, HarmonicGroup*& copy, float durationScale, HarmonicGroup*,
                                    HarmonicGroup*, int track, int, TQCHGFPUsage usage, PlaybackGroupOptions options,
                                    int noteIndex) {
  const bool cleanUpOption = options.cleanUp, inPlace = options.inPlace;
  copy = nullptr;
  if (!source) return false;
  if (track < 0) track = static_cast<int>(g_TQCurrentTrack);
  const bool rework = needsPitchRework(source, usage, inPlace, options.reworkPitch, noteIndex);
  // The reference for every reading below is the source as it was.
  HarmonicGroup* prepared = nullptr;
  const HarmonicGroup* reference = source;
  if (inPlace) {
    // The source receives the preparation; the caller keeps the unprepared
    // copy to restore it.
    if (!makeHarmonicGroupCopy(source, &copy, false) || !copy) return false;
    prepared = source;
    reference = copy;
  } else if (!makeHarmonicGroupCopy(source, &prepared, rework) || !prepared) {
    return false;
  }
  if (rework) reworkPitchOf(prepared, reference, durationScale, track, noteIndex);
  // Such a group keeps its stored values for playback and measuring unless clean-up is asked for;
  // other usages still clean it.
  const bool skipCleanUp = (prepared->flags & kKeepUnlessCleanUp) &&
                           (usage == kTQUsagePlayback || usage == kTQUsageMeasure) && !cleanUpOption;
  if (!(prepared->flags & kUnprocessed) && !skipCleanUp) {
    // Comes first because the phase smoothing and the glitch search both read the harmonics'
    // frequencies.
    fillPitchGaps(prepared);
    const uint16_t id = prepared->candidates[0].instrumentId;
    const bool strings = cleanUpOption && (id == kViolinSynth || id == kCelloSynth);
    if (usage == kTQUsageDetach) TQSmoothPhase(prepared, -1, track);
    // For display the amplitudes are shown without glitch removal or averaging.
    if (usage != kTQUsageDisplay) {
      TQSmoothAmpGlitches(prepared);
      if (strings) averageAmplitudes(prepared, kStringWindow, track);
    }
  }
  // Effects come last, on top of the cleaned values, and also apply to groups that skipped the
  // clean-up.
  if (usage != kTQUsageDetach && usage != kTQUsageInstrument && usage != kTQUsageMeasure)
    TQApplyHarmonicGroupEffects(prepared, durationScale, false, 1);
  if (!inPlace) copy = prepared;
  return true;
}
