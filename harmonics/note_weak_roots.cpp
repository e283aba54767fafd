// Notes read above a weak low root (see note_weak_roots.h).
//
// Like the silent-root pass, the work goes in three steps so that the wave
// file's lock is never taken while the notes' lock is held: under the
// notes' lock it notes each note's fundamental and span and which roots
// under it other notes account for; it reads and measures each span; and
// under the notes' lock again it lowers the notes found to sit on a weak
// root that are still there and deletes the notes struck with them on the
// root's partials.
#include "harmonics/note_weak_roots.h"

#include <algorithm>
#include <cmath>

#include "audio_io/playback_timebase.h"
#include "harmonics/note_measures.h"
#include "harmonics/note_onsets.h"
#include "harmonics/note_roots.h"
#include "song/harmonic_group.h"
#include "song/note_blocks.h"
#include "song/note_order.h"
#include "song/note_removal.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"

namespace {

// The roots sought: the octave and the twelfth under a note.
constexpr int kLowestHarmonic = 2;
constexpr int kHighestHarmonic = 3;
// The low strings whose fundamental may sound far under their partials:
// from the lowest A of the piano (below it partials alone make no pitch
// heard) to A2. Higher roots are left alone, so that a chord's upper notes
// are never taken for partials of a note under them.
constexpr double kLowestRoot = 27.5;    // Hz
constexpr double kHighestRoot = 110.0;  // Hz
// A root's fundamental is heard from this share of its loudest partial on:
// the silent-root pass deletes notes under it. The cello's weakest low
// fundamentals measured held 0.03 to 0.06; a chord's implied root keeps
// under a hundredth.
constexpr double kHeardShare = 0.02;
// From this share on a root's fundamental is no weak one: its note would
// have been found, and a note on its octave is a ghost of it that the
// ghost passes judge.
constexpr double kWeakShare = 0.5;
// Partials 2 to 5 of the root each hold at least this share of its loudest
// partial: the root's whole series sounds, the partials that the note's
// own series lacks (3 and 5 under an octave; 2, 4 and 5 under a twelfth)
// among them. The cello's low strings kept all four above a third; the
// roots that the notes of a chord or a melody over one imply under a note
// left a hole of under a fifth in them.
constexpr double kSeriesShare = 0.25;
constexpr int kSeriesTop = 5;
// A note shorter than this is measured in a window of little more than its
// root's four periods, which the notes around it fill: no root is sought
// under it.
constexpr double kShortestNote = 0.1;     // s
constexpr int kRootPartials = 6;          // partials of a root a note found may sit on
constexpr float kSamePitch = 0.5f;        // semitones
constexpr float kTouching = 0.05f;        // s between notes that sound together
constexpr double kStruckTogether = 0.05;  // s between the starts of notes struck together

// A note measured, and the stretch of wave it was measured in.
struct Candidate {
  const HarmonicGroup* group;
  double fundamental;  // Hz
  double start, end;   // s
  int64_t centre;      // sample at the middle of the note
  uint32_t window;     // samples
  bool taken[2] = {};  // the octave's and the twelfth's root are another note's
  int harmonic = 0;    // of the weak root the note sits on; 0 none
};

TunewrightTrack& track() { return TQCurrentTrack(); }

double medianFundamental(const HarmonicGroup* g) { return TQMedianFundamental(g, g->startBlock, g->endBlock); }

float semitone(double f) { return getFloatSemitoneFromFrequency(static_cast<float>(f), 440.0f); }

bool samePitch(double f, double g) { return f > 0 && g > 0 && std::fabs(semitone(f) - semitone(g)) < kSamePitch; }

// Partial 1 to kRootPartials of fundamental g is at f.
bool onPartial(double f, double g, int from = 1) {
  for (int j = from; j <= kRootPartials; ++j)
    if (samePitch(f, j * g)) return true;
  return false;
}

bool overlap(const NotesFound& a, const NotesFound& b) {
  return a.harmonicStartTime <= b.harmonicEndTime + kTouching && b.harmonicStartTime <= a.harmonicEndTime + kTouching;
}

// Note m starts well after note n and ends with it or before: at n's root,
// the part of the sound the fit found late under the partials it took first.
bool foundLateInside(const NotesFound& m, const NotesFound& n) {
  return m.harmonicStartTime > n.harmonicStartTime + kStruckTogether &&
         m.harmonicEndTime <= n.harmonicEndTime + kTouching;
}

std::vector<Candidate> candidates() {
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  std::vector<Candidate> found;
  const double d = track().sampleBlockDuration;
  for (uint32_t i = 0; i < track().nNotes; ++i) {
    const NotesFound& n = track().notes[i];
    const HarmonicGroup* g = TQToneGroup(n);
    if (!g || n.harmonicEndTime - n.harmonicStartTime < kShortestNote) continue;
    const double f = medianFundamental(g);
    if (f / kLowestHarmonic < kLowestRoot || f / kHighestHarmonic > kHighestRoot) continue;
    const int64_t first = sampleBlockFromTime(n.harmonicStartTime);
    const int32_t blocks = g->endBlock - g->startBlock;
    Candidate c{g,
                f,
                n.harmonicStartTime,
                n.harmonicEndTime,
                (TQWorkWaveSampleOfBlock(first) + TQWorkWaveSampleOfBlock(first + blocks)) / 2,
                d > 0 ? TQRootWindow(f / kHighestHarmonic, blocks * d, TQWorkWaveRate()) : 0};
    // A root that another note sounding with this one holds, or holds a
    // partial at, is that note's: its level tells nothing of this one.
    for (uint32_t j = 0; j < track().nNotes; ++j) {
      const NotesFound& m = track().notes[j];
      const HarmonicGroup* h = TQToneGroup(m);
      if (j == i || !h || !overlap(n, m)) continue;
      const double other = medianFundamental(h);
      for (int k = kLowestHarmonic; k <= kHighestHarmonic; ++k)
        if (onPartial(f / k, other) && !(samePitch(f / k, other) && foundLateInside(m, n)))
          c.taken[k - kLowestHarmonic] = true;
    }
    found.push_back(c);
  }
  return found;
}

// Reads each candidate's window of the work wave and finds the weak root
// it sits on, if any.
void measure(std::vector<Candidate>& list) {
  if (TQWorkWaveRate() == 0) return;
  for (Candidate& c : list) {
    if (c.window < 2 || (c.taken[0] && c.taken[1])) continue;
    const int64_t first = std::max<int64_t>(0, c.centre - c.window / 2);
    const std::vector<float> wave = TQReadWorkWave(first, c.centre + c.window / 2 + 1);
    if (wave.empty()) continue;
    c.harmonic = TQWeakRootHarmonic(wave, TQWorkWaveRate(), c.fundamental, c.centre - first, c.window, c.taken);
  }
}

// Makes group g the root it is harmonic k of: its fundamental is divided
// by k and its partial j·k becomes partial j; the root's other partials,
// which the group never held, are left empty.
void lowerOnto(HarmonicGroup* g, int k) {
  for (int32_t b = g->startBlock; b < g->endBlock; ++b) {
    setHarmonicBlockFreq(g, 0, b, harmonicBlockFreq(g, 0, b) / static_cast<float>(k));
    for (int m = g->nHarmonics - 1; m >= 0; --m)
      for (int layer = 0; layer < g->nLayers; ++layer) {
        const bool held = (m + 1) % k == 0;
        const int from = (m + 1) / k - 1;
        setHarmonicBlockAmp(g, m, b, held ? harmonicBlockAmp(g, from, b, layer) : 0, layer);
        setHarmonicBlockPhase(g, m, b, held ? harmonicBlockPhase(g, from, b, layer) : kTQNoPhaseValue, layer);
      }
  }
}

// A note lowered onto its root.
struct Lowered {
  const HarmonicGroup* group;
  double root;        // Hz
  double start, end;  // s
};

// The first note, other than a lowered one, struck with a lowered note on
// one of its root's partials (the root itself included: the same sound
// read twice), or found late inside it at its root; -1 when none.
int64_t partialStruckWith(const std::vector<Lowered>& lowered) {
  for (uint32_t i = 0; i < track().nNotes; ++i) {
    const NotesFound& n = track().notes[i];
    const HarmonicGroup* g = TQToneGroup(n);
    if (!g) continue;
    const bool isLowered = std::any_of(lowered.begin(), lowered.end(), [&](const Lowered& l) { return l.group == g; });
    if (isLowered) continue;
    const double f = medianFundamental(g);
    for (const Lowered& l : lowered) {
      if (std::fabs(n.harmonicStartTime - l.start) <= kStruckTogether && onPartial(f, l.root)) return i;
      if (samePitch(f, l.root) && n.harmonicStartTime > l.start + kStruckTogether &&
          n.harmonicEndTime <= l.end + kTouching)
        return i;
    }
  }
  return -1;
}

}  // namespace

int TQWeakRootHarmonic(const std::vector<float>& x, uint32_t rate, double f, int64_t centre, uint32_t window,
                       const bool taken[2]) {
  int best = 0;
  double bestShare = 0;
  for (int k = kLowestHarmonic; k <= kHighestHarmonic; ++k) {
    const double root = f / k;
    if (root < kLowestRoot || root > kHighestRoot || (taken && taken[k - kLowestHarmonic])) continue;
    const std::vector<double> a = TQPartialAmplitudes(x, rate, root, centre, window);
    if (a.size() < static_cast<size_t>(kSeriesTop)) continue;
    const double loudest = *std::max_element(a.begin(), a.end());
    if (!(loudest > 0)) continue;
    const double share = a[0] / loudest;
    bool full = true;
    for (int j = 2; j <= kSeriesTop; ++j) full = full && a[j - 1] >= kSeriesShare * loudest;
    if (full && share >= kHeardShare && share < kWeakShare && share > bestShare) {
      best = k;
      bestShare = share;
    }
  }
  return best;
}

void TQLowerNotesOntoWeakRoots() {
  std::vector<Candidate> list = candidates();
  measure(list);
  std::stable_sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) {
    return a.start != b.start ? a.start < b.start : a.fundamental < b.fundamental;
  });
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  std::vector<Lowered> lowered;
  for (const Candidate& c : list) {
    if (c.harmonic == 0) continue;
    const int64_t i = TQNoteWithToneGroup(c.group);
    if (i < 0) continue;
    const double root = c.fundamental / c.harmonic;
    const bool readTwice = std::any_of(lowered.begin(), lowered.end(), [&](const Lowered& l) {
      return std::fabs(l.start - c.start) <= kStruckTogether && samePitch(l.root, root);
    });
    if (readTwice) continue;  // deleted below as a partial of the root lowered first
    lowerOnto(track().notes[i].pitch[0].harmonicGroup, c.harmonic);
    lowered.push_back({c.group, root, c.start, c.end});
  }
  for (int64_t i = partialStruckWith(lowered); i >= 0; i = partialStruckWith(lowered))
    if (!TQRemoveNoteMergingOvertones(static_cast<uint32_t>(i))) break;
  ensureTQNotesInChronologicalOrder(-1, {.assignChords = true});
}
