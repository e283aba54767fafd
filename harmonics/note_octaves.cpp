// Notes read an octave high (see note_octaves.h).
//
// Like the harmonic-ghost pass, this works in three steps so that the wave
// file's lock is never taken while the notes' lock is held: under the
// notes' lock it notes each note's fundamental and start, leaving out the
// notes whose sub-octave another note holds; it reads and measures the
// wave around each start; and under the notes' lock again it lowers the
// notes found read high that are still there.
#include "harmonics/note_octaves.h"

#include <algorithm>
#include <cmath>

#include "harmonics/note_measures.h"
#include "harmonics/note_onsets.h"
#include "song/harmonic_group.h"
#include "song/note_blocks.h"
#include "song/note_order.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"

namespace {

constexpr double kStartSpan = 0.05;  // s at a note's start whose median fundamental is its pitch
// The levels compared: 60 ms after the start, past the attack, and 60 ms
// before it, in a 60 ms window, or four periods of f/2 when that is longer
// so that f/2 stands apart from f.
constexpr double kBefore = 0.06;  // s
constexpr double kAfter = 0.06;   // s
constexpr double kWindow = 0.06;  // s
constexpr double kLeastPeriods = 4.0;
// The least amplitude at f/2 over the note's partials together that makes
// the note its sub-octave read high. Over the evaluation's rendered pieces
// real notes held at most 0.97 there (a bass's sampled tone with a strong
// sub-octave; other real notes under 0.6); the notes read an octave high
// that stood out held 1.3 to 6.2 (those of tones whose fundamental is weak,
// a cello's low string, held less and stay as they are).
constexpr double kSubOctaveShare = 1.2;
// The least rise of the amplitude at f/2 from before the start to after
// it: the tone starts with the note. Tones read high rose 3 to 2000 times;
// a note an octave up after a lower one (its tail still ringing at f/2)
// does not rise.
constexpr double kSubOctaveRise = 2.0;
constexpr int kHolderPartials = 6;     // partials of a sounding note that may hold f/2
constexpr double kPartialMiss = 0.03;  // greatest relative miss of such a partial: half a semitone
// s a note may start after the note measured and still hold its f/2 as it
// starts: chord tones struck together start within it.
constexpr double kLead = 0.03;

// A note that may be read high, with where to measure.
struct Candidate {
  const HarmonicGroup* group;
  double fundamental;  // Hz
  int64_t start;       // sample at the note's start
  bool high = false;
};

TunewrightTrack& track() { return TQCurrentTrack(); }

// True when a note other than i sounds as note i starts (or starts with
// it) and holds frequency `sub` among its first partials.
bool heldByAnother(uint32_t i, double sub) {
  const double start = track().notes[i].harmonicStartTime;
  for (uint32_t j = 0; j < track().nNotes; ++j) {
    const NotesFound& m = track().notes[j];
    const HarmonicGroup* h = TQToneGroup(m);
    if (j == i || !h || m.harmonicStartTime > start + kLead || m.harmonicEndTime <= start) continue;
    const double f = TQMedianFundamentalAt(m, h, std::max<double>(m.harmonicStartTime, start), start + kLead);
    if (f <= 0) continue;
    const int k = static_cast<int>(std::lround(sub / f));
    if (k >= 1 && k <= kHolderPartials && std::fabs(sub / (k * f) - 1.0) <= kPartialMiss) return true;
  }
  return false;
}

std::vector<Candidate> candidates() {
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  std::vector<Candidate> found;
  if (track().sampleBlockDuration <= 0) return found;
  for (uint32_t i = 0; i < track().nNotes; ++i) {
    const NotesFound& n = track().notes[i];
    const HarmonicGroup* g = TQToneGroup(n);
    if (!g) continue;
    const double f = TQMedianFundamentalAt(n, g, n.harmonicStartTime, n.harmonicStartTime + kStartSpan);
    if (f <= 0 || heldByAnother(i, f / 2)) continue;
    found.push_back({g, f, TQWorkWaveSampleAt(n.harmonicStartTime)});
  }
  return found;
}

// Reads the wave around each candidate's start and measures it there.
void measure(std::vector<Candidate>& list) {
  if (TQWorkWaveRate() == 0) return;
  const double r = TQWorkWaveRate();
  for (Candidate& c : list) {
    const auto window = static_cast<uint32_t>(std::max(kWindow, 2 * kLeastPeriods / c.fundamental) * r);
    const auto before = static_cast<int64_t>(kBefore * r), after = static_cast<int64_t>(kAfter * r);
    const int64_t first = std::max<int64_t>(0, c.start - before - window / 2 - 1);
    const std::vector<float> wave = TQReadWorkWave(first, c.start + after + window / 2 + 1);
    if (wave.empty()) continue;
    c.high = TQReadAnOctaveHigh(wave, TQWorkWaveRate(), c.fundamental, c.start - before - first,
                                c.start + after - first, window);
  }
}

// The amplitude at frequency f in x, in the window centred on `centre`.
double amplitudeAt(const std::vector<float>& x, uint32_t rate, double f, int64_t centre, uint32_t window) {
  const std::vector<double> a = TQPartialAmplitudes(x, rate, f, centre, window);
  return a.empty() ? 0 : a[0];
}

// Makes group g an octave lower: its fundamental halves and its partial 2k
// takes what partial k held; its odd partials, which the fit gave to other
// sounds or to none, stay silent but for the fundamental, which takes the
// level of the partial that was the fundamental.
void lowerOctave(HarmonicGroup* g) {
  for (int32_t b = g->startBlock; b < g->endBlock; ++b) {
    setHarmonicBlockFreq(g, 0, b, harmonicBlockFreq(g, 0, b) / 2);
    for (int layer = 0; layer < g->nLayers; ++layer) {
      // Partial j + 1 of the lowered note is partial (j + 1) / 2 of the
      // note as read when j + 1 is even; going down, each is read before
      // it is written.
      for (int j = g->nHarmonics - 1; j >= 1; --j) {
        const bool even = (j + 1) % 2 == 0;
        const int from = (j + 1) / 2 - 1;
        setHarmonicBlockAmp(g, j, b, even ? harmonicBlockAmp(g, from, b, layer) : 0, layer);
        setHarmonicBlockPhase(g, j, b, even ? harmonicBlockPhase(g, from, b, layer) : kTQNoPhaseValue, layer);
      }
      setHarmonicBlockPhase(g, 0, b, kTQNoPhaseValue, layer);
    }
  }
}

}  // namespace

double TQSubOctaveShare(const std::vector<float>& x, uint32_t rate, double f, int64_t centre, uint32_t window) {
  if (f <= 0 || rate == 0) return -1;
  double power = 0;
  for (const double a : TQPartialAmplitudes(x, rate, f, centre, window)) power += a * a;
  if (power <= 0) return -1;
  return amplitudeAt(x, rate, f / 2, centre, window) / std::sqrt(power);
}

bool TQReadAnOctaveHigh(const std::vector<float>& x, uint32_t rate, double f, int64_t before, int64_t after,
                        uint32_t window) {
  if (TQSubOctaveShare(x, rate, f, after, window) < kSubOctaveShare) return false;
  return amplitudeAt(x, rate, f / 2, after, window) >= kSubOctaveRise * amplitudeAt(x, rate, f / 2, before, window);
}

void TQLowerNotesReadHigh() {
  std::vector<Candidate> list = candidates();
  measure(list);
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  for (const Candidate& c : list) {
    if (!c.high) continue;
    const int64_t i = TQNoteWithToneGroup(c.group);
    if (i >= 0) lowerOctave(track().notes[i].pitch[0].harmonicGroup);
  }
  ensureTQNotesInChronologicalOrder(-1, {.assignChords = true});
}
