// Harmonic ghosts (see note_ghosts.h).
//
// Like the silent-root pass, the removal works in three steps so that the
// wave file's lock is never taken while the notes' lock is held: under the
// notes' lock it pairs each note with the lower notes it may be a partial
// of; it reads and measures the wave around each note's start; and under
// the notes' lock again it deletes the notes found to be ghosts that are
// still there.
#include "harmonics/note_ghosts.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "harmonics/note_measures.h"
#include "harmonics/note_onsets.h"
#include "song/harmonic_group.h"
#include "song/note_blocks.h"
#include "song/note_order.h"
#include "song/note_removal.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"

namespace {

// The ghosts met sat on harmonics 2 to 9 of the note beneath (a clarinet's
// fifth and ninth, a low string's seventh to ninth); a note is sought on
// harmonics up to the tenth.
constexpr int kHighestHarmonic = 10;
constexpr double kHarmonicMiss = 0.03;  // greatest relative miss of that harmonic: half a semitone
constexpr double kStartSpan = 0.05;     // s at a note's start whose median fundamental is its pitch
// s the lower note sounds before the ghost starts: chord tones struck
// together, a real octave among them, start within it.
constexpr double kLead = 0.03;
// s the lower note may end before the ghost starts: the fit at times moves
// a held note's string onto its octave or double octave, so that the note
// ends where its partial starts as a note of its own.
constexpr double kHandOver = 0.03;
// The levels compared: 60 ms before the start (the window then ends 35 ms
// before it, clear of the rise the onset pass found) and 30 ms after it, in
// a 50 ms window, or four periods of the lower note when that is longer so
// that its partials stand apart.
constexpr double kBefore = 0.06;  // s
constexpr double kAfter = 0.03;   // s
constexpr double kWindow = 0.05;  // s
constexpr double kLeastPeriods = 4.0;
// A rise this much above the lower note's own is an attack. Over the
// evaluation's rendered pieces the ghosts rose 0.1 to 2.8 times as much as
// the note beneath (a voice's formant partials swell on their own; most
// stayed under 2.5), real melody notes over held chord tones 4.7 to 70
// times; a note struck an octave above a held one and as loud rises 3 times
// as much, one struck at half that level only about 2, and is taken for a
// ghost.
constexpr double kOwnAttack = 2.5;
// Nor has a note an attack of its own whose partials grow at its start by
// no more than this (in amplitude, all together), however much further the
// lower note's other partials fell: the lower note then fades or ends under
// a partial that holds (a voice's formant partial as a sung note is
// released or sung again). Real notes over held ones grew 2.2 to 250 times.
constexpr double kOwnGrowth = 1.5;
// s between the starts of a note and a lower note it may be a partial of
// struck with it: the fit sets a partial's start up to 40 ms from its
// note's (a trumpet's octave at its brassy attack, a cello's at its bow).
constexpr double kStruckTogether = 0.05;
// s the lower note sounds on at least past such a note's end, so that the
// level past the end is the lower note's alone.
constexpr double kOutlast = 0.1;
// Where the levels across such a note's end are taken: 50 ms before it and
// 100 ms past it, past the release a synthesised or struck note rings on.
constexpr double kEndInside = 0.05;  // s
constexpr double kEndPast = 0.1;     // s
// A fall this much below the lower note's own is a release. Over the
// evaluation's rendered pieces the ghosts struck with their lower notes fell
// 0.6 to 1.5 times as much as the lower note (a trumpet's and a cello's
// octave, an oboe's double octave), real melody notes over held chord
// tones 2.9 to 4.8 times.
constexpr double kOwnRelease = 2.0;

// A note and the lower note it may be a partial of, with where to measure.
struct Candidate {
  const HarmonicGroup* group;
  double fundamental;  // Hz, of the lower note
  int k;               // the harmonic of it the note sits on
  int64_t start;       // sample at the note's start, or at its end when `atEnd`
  bool atEnd = false;  // struck with the lower note: measured across its end
  bool ghost = false;
};

TunewrightTrack& track() { return TQCurrentTrack(); }

std::vector<Candidate> candidates() {
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  std::vector<Candidate> found;
  for (uint32_t i = 0; i < track().nNotes; ++i) {
    const NotesFound& n = track().notes[i];
    const HarmonicGroup* g = TQToneGroup(n);
    if (!g) continue;
    const double start = n.harmonicStartTime;
    const double f = TQMedianFundamentalAt(n, g, start, start + kStartSpan);
    if (f <= 0) continue;
    for (uint32_t j = 0; j < track().nNotes; ++j) {
      const NotesFound& m = track().notes[j];
      const HarmonicGroup* h = TQToneGroup(m);
      if (j == i || !h || !TQMayBePartialOf(start, m.harmonicStartTime, m.harmonicEndTime)) continue;
      const double until = std::min<double>(start, m.harmonicEndTime);
      // The lower note's pitch just before the start, and over the same
      // span as the note's own pitch when it still sounds there (see
      // TQHarmonicOf).
      const double along =
          m.harmonicEndTime > start
              ? TQMedianFundamentalAt(m, h, start, std::min<double>(start + kStartSpan, m.harmonicEndTime))
              : 0;
      const auto [k, lower] = TQHarmonicOf(f, TQMedianFundamentalAt(m, h, until - kLead, until), along);
      if (k > 0) found.push_back({g, lower, k, TQWorkWaveSampleAt(start)});
    }
    // Notes struck with a lower one that outlasts them: no level before
    // them tells a partial from an attack, the one at their end does.
    const double end = n.harmonicEndTime;
    for (uint32_t j = 0; j < track().nNotes; ++j) {
      const NotesFound& m = track().notes[j];
      const HarmonicGroup* h = TQToneGroup(m);
      if (j == i || !h || !TQMayBePartialStruckWith(start, end, m.harmonicStartTime, m.harmonicEndTime)) continue;
      const auto [k, lower] =
          TQHarmonicOf(TQMedianFundamentalAt(n, g, start, end), TQMedianFundamentalAt(m, h, start, end), 0);
      if (k > 0) found.push_back({g, lower, k, TQWorkWaveSampleAt(end), true});
    }
  }
  return found;
}

// Reads the wave around each candidate's start and measures its rise there,
// or around its end and measures its fall there.
void measure(std::vector<Candidate>& list) {
  if (TQWorkWaveRate() == 0) return;
  const double r = TQWorkWaveRate();
  for (Candidate& c : list) {
    const auto window = static_cast<uint32_t>(std::max(kWindow, kLeastPeriods / c.fundamental) * r);
    if (c.atEnd) {
      const auto inside = static_cast<int64_t>(kEndInside * r), past = static_cast<int64_t>(kEndPast * r);
      const int64_t first = std::max<int64_t>(0, c.start - inside - window / 2 - 1);
      const std::vector<float> wave = TQReadWorkWave(first, c.start + past + window / 2 + 1);
      if (wave.empty()) continue;
      c.ghost = TQEndsAsPartialOnly(wave, TQWorkWaveRate(), c.fundamental, c.k, c.start - inside - first,
                                    c.start + past - first, window);
      continue;
    }
    const auto before = static_cast<int64_t>(kBefore * r), after = static_cast<int64_t>(kAfter * r);
    const int64_t first = std::max<int64_t>(0, c.start - before - window / 2 - 1);
    const int64_t end = c.start + after + window / 2 + 1;
    const std::vector<float> wave = TQReadWorkWave(first, end);
    if (wave.empty()) continue;
    c.ghost = TQIsPartialOnly(wave, TQWorkWaveRate(), c.fundamental, c.k, c.start - before - first,
                              c.start + after - first, window);
  }
}

// The summed power of a note's partials in x at a window centred on
// `centre`: those of harmonic k of f (harmonics k, 2k, ... of f), and those
// of the first partials of f that k does not divide.
std::pair<double, double> sharedAndOther(const std::vector<float>& x, uint32_t rate, double f, int k, int64_t centre,
                                         uint32_t window) {
  double shared = 0, other = 0;
  for (const double a : TQPartialAmplitudes(x, rate, k * f, centre, window)) shared += a * a;
  const std::vector<double> a = TQPartialAmplitudes(x, rate, f, centre, window);
  for (size_t h = 0; h < a.size(); ++h)
    if ((h + 1) % k != 0) other += a[h] * a[h];
  return {shared, other};
}

}  // namespace

double TQSharedPartialRise(const std::vector<float>& x, uint32_t rate, double f, int k, int64_t before, int64_t after,
                           uint32_t window) {
  if (k < 2 || f <= 0 || rate == 0) return -1;
  const auto [sharedBefore, otherBefore] = sharedAndOther(x, rate, f, k, before, window);
  const auto [sharedAfter, otherAfter] = sharedAndOther(x, rate, f, k, after, window);
  if (sharedBefore <= 0 || otherBefore <= 0 || sharedAfter <= 0 || otherAfter <= 0) return -1;
  return std::sqrt((sharedAfter / sharedBefore) / (otherAfter / otherBefore));
}

double TQSharedPartialGrowth(const std::vector<float>& x, uint32_t rate, double f, int k, int64_t before, int64_t after,
                             uint32_t window) {
  if (k < 2 || f <= 0 || rate == 0) return -1;
  const double sharedBefore = sharedAndOther(x, rate, f, k, before, window).first;
  const double sharedAfter = sharedAndOther(x, rate, f, k, after, window).first;
  return sharedBefore > 0 && sharedAfter > 0 ? std::sqrt(sharedAfter / sharedBefore) : -1;
}

bool TQIsPartialOnly(const std::vector<float>& x, uint32_t rate, double f, int k, int64_t before, int64_t after,
                     uint32_t window) {
  const double rise = TQSharedPartialRise(x, rate, f, k, before, after, window);
  return rise >= 0 && (rise <= kOwnAttack || TQSharedPartialGrowth(x, rate, f, k, before, after, window) <= kOwnGrowth);
}

bool TQEndsAsPartialOnly(const std::vector<float>& x, uint32_t rate, double f, int k, int64_t inside, int64_t past,
                         uint32_t window) {
  // The fall from inside the note to past its end is the rise from past
  // its end back to inside it.
  const double fall = TQSharedPartialRise(x, rate, f, k, past, inside, window);
  return fall >= 0 && fall <= kOwnRelease;
}

std::pair<int, double> TQHarmonicOf(double f, double before, double along) {
  if (f <= 0 || before <= 0) return {0, 0.0};
  const bool held = along > 0 && std::fabs(along / before - 1.0) <= kHarmonicMiss;
  for (const double l : {before, held ? along : 0.0}) {
    if (l <= 0) continue;
    const int k = static_cast<int>(std::lround(f / l));
    if (k >= 2 && k <= kHighestHarmonic && std::fabs(f / (k * l) - 1.0) <= kHarmonicMiss) return {k, l};
  }
  return {0, 0.0};
}

bool TQMayBePartialOf(double start, double lowerStart, double lowerEnd) {
  return lowerStart <= start - kLead && lowerEnd >= start - kHandOver;
}

bool TQMayBePartialStruckWith(double start, double end, double lowerStart, double lowerEnd) {
  return std::fabs(start - lowerStart) <= kStruckTogether && lowerEnd >= end + kOutlast;
}

void TQRemoveHarmonicGhosts() {
  std::vector<Candidate> list = candidates();
  measure(list);
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  for (const Candidate& c : list) {
    if (!c.ghost) continue;
    for (uint32_t i = 0; i < track().nNotes; ++i) {
      if (TQToneGroup(track().notes[i]) != c.group) continue;
      TQRemoveNoteMergingOvertones(i);
      break;
    }
  }
  ensureTQNotesInChronologicalOrder(-1, {.assignChords = true});
}
