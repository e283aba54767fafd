// Note sensitivity (see note_sensitivity.h). A note's own loudness is the
// loudest window of its first eight harmonics after subtracting, block by
// block, what overlapping notes put into the same frequency band; it is
// then compared with the loudness of the notes that sound near it (the
// loudest window of a neighbour starting within 0.75 s) and, more weakly,
// with the attacks of notes up to 4 s around. The note array is in start
// order, so each note looks at most 64 notes back and stops at the first
// note that starts beyond its reach.
#include "harmonics/note_sensitivity.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/progress.h"
#include "song/harmonic_group.h"
#include "song/note_blocks.h"
#include "song/song_model.h"

namespace {

constexpr int kMaskedHarmonics = 8;       // harmonics above the eighth are ignored
constexpr int kLookBackNotes = 64;        // notes examined before the note
constexpr double kOwnWindow = 0.15;       // s: longest loudness window
constexpr double kShortestWindow = 0.05;  // s
constexpr double kMaskReach = 0.1;        // s a masker acts before and after itself
constexpr double kNearReach = 0.75;       // s: neighbours compared in full
constexpr double kNearMinimum = 0.2;      // s
constexpr double kWideReach = 4.0;        // s: attacks compared at 1/8 weight
constexpr double kWideWeight = 0.125;
constexpr double kLoudnessRange = 32.0;  // 32 times louder: certainly masked
constexpr double kPeakRatio = 4.0;       // a harmonic this far above its neighbours is a spike
constexpr double kProgressLead = 1.0;    // s a later pass goes back before its first new note
constexpr uint32_t kProgressEvery = 16;  // notes between progress reports
constexpr uint8_t kTrackNoSensitivity = kTQTrackNoAnalysisValues;
constexpr double kPercussionFragment = 0.15;  // s: notes up to this long may be fragments
constexpr double kPercussionShare = 0.25;
constexpr double kAttackNoteLength = 0.5;     // s
constexpr double kAttackPartnerLength = 0.2;  // s
constexpr double kAttackPartnerRatio = 2.5;
constexpr double kAttackStartGap = 0.2;  // s
constexpr int kAttackMaxSemitones = 19;

struct NoteSpan {
  const HarmonicGroup* group;
  int32_t start;  // first sample block of the note
  int32_t end;    // end block, exclusive
  bool percussive;
};

const TunewrightTrack* trackOf(int track) {
  if (track < 0) track = static_cast<int>(g_TQCurrentTrack);
  if (track >= static_cast<int>(kTQMaxTracks)) return nullptr;
  return &tunewrightTracks.track[track];
}

int trackIndex(int track) { return track < 0 ? static_cast<int>(g_TQCurrentTrack) : track; }

// The sample block of a time on the track, as the block timing rounds it.
int32_t blockAt(const TunewrightTrack& t, double time) {
  if (!(t.sampleBlockDuration > 0)) return 0;
  const double b = (time + 0.0005) / t.sampleBlockDuration;
  if (!(b > 0)) return 0;
  return static_cast<int32_t>(std::min<double>(t.nSampleBlocks, std::floor(b)));
}

int32_t blocksOf(const TunewrightTrack& t, double seconds) {
  if (!(t.sampleBlockDuration > 0)) return 0;
  return static_cast<int32_t>(seconds / t.sampleBlockDuration + 0.5);
}

NoteSpan spanOf(const TunewrightTrack& t, uint32_t i) {
  const NotesFound& n = t.notes[i];
  NoteSpan s{};
  s.group = n.nPitches > 0 ? n.pitch[0].harmonicGroup : nullptr;
  s.start = blockAt(t, n.harmonicStartTime);
  s.end = blockAt(t, n.harmonicEndTime);
  s.percussive = s.group && (s.group->flags & kTQGroupPercussive);
  return s;
}

int countedHarmonics(const HarmonicGroup* g) { return std::min<int>(kMaskedHarmonics, g->nHarmonics); }

// Sum of a block's harmonic amplitudes, where a harmonic standing more than
// four times above the one below it and (being the last, or) more than four
// times above the one above it counts as the mean of its two neighbours.
double peakRuleSum(const double* a, int n) {
  double sum = 0;
  for (int k = 0; k < n; ++k) {
    const double above = k + 1 < n ? a[k + 1] : 0.0;
    const bool spike = k >= 1 && a[k] > kPeakRatio * a[k - 1] && (k + 1 == n || a[k] > kPeakRatio * above);
    sum += spike ? (a[k - 1] + above) / 2 : a[k];
  }
  return sum;
}

// Half-width in Hz of the band in which a harmonic at f masks another.
double halfBand(double f, const TunewrightTrack& t) {
  return std::min(f / halfSemitoneDivisor, 2.0 * t.hiresBinSpacing);
}

// Loudest window of W blocks over [from, to) of a note's group, each window
// adding the peak-rule sums of every stride-th block; `masking` (rows per
// block from `from`) is subtracted first when given.
double loudestWindow(const HarmonicGroup* g, int32_t from, int32_t to, int32_t W, int32_t stride, int track,
                     const std::vector<double>* masking) {
  const int n = countedHarmonics(g);
  const int32_t res = static_cast<int32_t>(g_TQFinalPurifyResolution);
  double best = 0;
  double a[kMaskedHarmonics];
  for (int32_t ws = from; ws < to; ws += W) {
    double window = 0;
    for (int32_t b = ws; b < ws + W && b < to; b += stride) {
      for (int k = 0; k < n; ++k) {
        double v = harmonicBlockAmp(g, k, b - from, 0, track);
        if (masking) v = std::max(0.0, v - (*masking)[static_cast<size_t>((b - from) / res) * kTQMaxHarmonics + k]);
        a[k] = v;
      }
      window += peakRuleSum(a, n);
    }
    best = std::max(best, window);
  }
  return best;
}

// Raises the masking table of note span `own` with what note span `other`
// puts into the bands of its first harmonics within R blocks.
void addMasking(const NoteSpan& own, const NoteSpan& other, int32_t R, const TunewrightTrack& t, int track,
                std::vector<double>& table) {
  const HarmonicGroup* G = own.group;
  const HarmonicGroup* Gj = other.group;
  const int nOther = countedHarmonics(Gj);
  const int nOwn = countedHarmonics(G);
  const int32_t res = static_cast<int32_t>(g_TQFinalPurifyResolution);
  for (int32_t b = std::max(other.start, own.start - R); b < std::min(own.end + R, other.end); b += res) {
    for (int kj = 0; kj < nOther; ++kj) {
      const double a = harmonicBlockAmp(Gj, kj, b - other.start, 0, track);
      const double f = harmonicBlockFreq(Gj, kj, b - other.start);
      const double w = halfBand(f, t);
      const double lo = f - w, hi = f + w;
      for (int32_t c = std::max(own.start, b - R); c < std::min(own.end, b + R); c += res) {
        for (int k = 0; k < nOwn; ++k) {
          if (k == kj) continue;
          const double f2 = harmonicBlockFreq(G, k, c - own.start);
          if (f2 >= lo && f2 <= hi) {
            double& cell = table[static_cast<size_t>((c - own.start) / res) * kTQMaxHarmonics + k];
            cell = std::max(cell, a);
          } else if (f2 - halfBand(f2, t) > hi) {
            break;  // the higher harmonics lie further above the band
          }
        }
      }
    }
  }
}

}  // namespace

float calcProbabilityInaudible(int track, int i) {
  const TunewrightTrack* tp = trackOf(track);
  if (!tp || i < 0 || static_cast<uint32_t>(i) >= tp->nNotes) return 0.0f;
  const TunewrightTrack& t = *tp;
  const int tr = trackIndex(track);
  const NoteSpan own = spanOf(t, static_cast<uint32_t>(i));
  if (!own.group) return 0.0f;
  const int32_t S = own.start, E = own.end, len = E - S;
  const int32_t W =
      std::min(std::max(1, blocksOf(t, kOwnWindow)), std::max(len / 4, std::max(1, blocksOf(t, kShortestWindow))));
  const int32_t res = static_cast<int32_t>(g_TQFinalPurifyResolution);
  const int32_t stride = static_cast<int32_t>(std::max<double>(res, W / 8 + 0.5));
  const uint32_t first = static_cast<uint32_t>(std::max(0, i - kLookBackNotes));

  double own_ = 0;
  if (len > 0) {
    std::vector<double> table(static_cast<size_t>(len / res + 1) * kTQMaxHarmonics, 0.0);
    if (!own.percussive) {
      const int32_t R = std::max(1, blocksOf(t, kMaskReach));
      for (uint32_t j = first; j < t.nNotes; ++j) {
        if (j == static_cast<uint32_t>(i)) continue;
        const NoteSpan other = spanOf(t, j);
        if (other.start >= E + R) break;
        if (!other.group || other.percussive || other.end < S - R) continue;
        addMasking(own, other, R, t, tr, table);
      }
    }
    own_ = loudestWindow(own.group, S, E, W, stride, tr, &table);
  }
  if (own.percussive && len > 0) own_ = own_ * W / len;
  if (own_ <= 0) return 1.0f;

  // Neighbours sounding near the note, compared in full.
  const int32_t R2 = blocksOf(t, kNearReach);
  const int32_t P2 = std::max(1, blocksOf(t, kNearMinimum));
  const int32_t half = std::max(0, P2 - std::min(R2, len)) / 2;
  const int32_t limit = std::min<int32_t>(static_cast<int32_t>(t.nSampleBlocks), std::min(R2, len) + S + half);
  double near = 0;
  for (uint32_t j = first; j < t.nNotes; ++j) {
    if (j == static_cast<uint32_t>(i)) continue;
    const NoteSpan other = spanOf(t, j);
    if (other.start >= std::min(limit, E + W)) break;
    if (!other.group || other.percussive || other.end < S - W) continue;
    near = std::max(near, loudestWindow(other.group, other.start, other.end, W, stride, tr, nullptr));
  }

  // Attacks of the notes within a few seconds, at a fraction of their weight.
  const int32_t Q = std::max(1, blocksOf(t, kWideReach));
  double wide = 0;
  for (uint32_t j = first; j < t.nNotes; ++j) {
    if (j == static_cast<uint32_t>(i)) continue;
    const NoteSpan other = spanOf(t, j);
    if (other.start >= E + Q) break;
    if (!other.group || other.percussive || other.end < S - Q) continue;
    const int32_t to = std::min(other.end, other.start + W) - other.start;
    wide = std::max(wide, harmonicBlockTotalAmpBetween(other.group, 0, to, stride, 0));
  }
  wide *= kWideWeight;

  const double p = (std::max(wide, near) - own_) / own_ / kLoudnessRange;
  return static_cast<float>(std::clamp(p, 0.0, 1.0));
}

void calcSensitivityForNotes(int track, float endTime) {
  const int tr = trackIndex(track);
  if (tr >= static_cast<int>(kTQMaxTracks)) return;
  TunewrightTrack& t = tunewrightTracks.track[tr];
  if ((t.flags & kTrackNoSensitivity) || t.nNotes == 0) return;
  double from = static_cast<double>(endTime) - kProgressLead;
  for (uint32_t i = 0; i < t.nNotes; ++i)
    if (!(t.notes[i].noteFlags & kTQNoteSensitivityComputed)) {
      from = static_cast<double>(t.notes[i].harmonicStartTime) - kProgressLead;
      break;
    }
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    if (i % kProgressEvery == kProgressEvery - 1) UpdateProgressDialog(static_cast<int>(i * 100 / t.nNotes));
    NotesFound& n = t.notes[i];
    if (n.harmonicEndTime < from) continue;
    if (endTime > 0 && n.harmonicEndTime >= endTime) continue;
    const float p = calcProbabilityInaudible(tr, static_cast<int>(i));
    n.sensitivity[0] = 0;
    n.sensitivity[1] = 0;
    n.sensitivity[2] = static_cast<uint8_t>(std::clamp(p * 255.0 + 0.5, 0.0, 255.0));
    n.noteFlags |= kTQNoteSensitivityComputed;
  }
}

float calcProbabilityPartOfPercussion(int track, int i) {
  const TunewrightTrack* t = trackOf(track);
  if (!t || i < 0 || static_cast<uint32_t>(i) >= t->nNotes) return 0.0f;
  const NotesFound& n = t->notes[i];
  if (n.nPitches == 0 || !n.pitch[0].harmonicGroup) return 0.0f;
  const float length = n.harmonicEndTime - n.harmonicStartTime;
  if (length > static_cast<float>(kPercussionFragment)) return 0.0f;
  double p = 0;
  for (uint32_t j = 0; j < t->nNotes; ++j) {
    if (j == static_cast<uint32_t>(i)) continue;
    const NotesFound& o = t->notes[j];
    if (o.nPitches == 0 || !o.pitch[0].harmonicGroup) continue;
    if (o.harmonicEndTime - o.harmonicStartTime < static_cast<float>(kPercussionFragment)) continue;
    if (o.harmonicEndTime > n.harmonicStartTime && o.harmonicStartTime < n.harmonicEndTime) p += kPercussionShare;
  }
  return static_cast<float>(std::min(1.0, p));
}

float calcProbabilityWithinAttack(int track, int i) {
  const TunewrightTrack* t = trackOf(track);
  if (!t || i < 0 || static_cast<uint32_t>(i) >= t->nNotes) return 0.0f;
  const NotesFound& n = t->notes[i];
  if (n.nPitches == 0 || !n.pitch[0].harmonicGroup) return 0.0f;
  const double d = static_cast<double>(n.harmonicEndTime) - n.harmonicStartTime;
  if (d > kAttackNoteLength) return 0.0f;
  double p = 0;
  for (uint32_t j = 0; j < t->nNotes; ++j) {
    if (j == static_cast<uint32_t>(i)) continue;
    const NotesFound& o = t->notes[j];
    if (o.nPitches == 0 || !o.pitch[0].harmonicGroup) continue;
    const double dj = static_cast<double>(o.harmonicEndTime) - o.harmonicStartTime;
    if (dj < kAttackPartnerLength || dj < kAttackPartnerRatio * d) continue;
    if (o.pitch[0].pitchAmplitude <= n.pitch[0].pitchAmplitude) continue;
    if (std::fabs(static_cast<double>(o.harmonicStartTime) - n.harmonicStartTime) > kAttackStartGap) continue;
    const int below = static_cast<int>(n.pitch[0].midiPitch) - static_cast<int>(o.pitch[0].midiPitch);
    if (below < 1 || below > kAttackMaxSemitones) continue;
    const double ratio = d > 0 ? std::min(4.0, dj / d) : 4.0;
    p += 1.0 - 0.25 * ratio * below / kAttackMaxSemitones;
  }
  return static_cast<float>(std::min(1.0, p));
}
