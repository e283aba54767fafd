// Neighbour ghosts (see note_neighbours.h).
//
// As the harmonic-ghost pass does, the removal works in three steps so that
// the wave file's lock is never taken while the notes' lock is held: under
// the notes' lock it pairs each note with the notes a step from it struck
// with it; it reads and measures the wave where each pair sounds together;
// and under the notes' lock again it deletes the notes found to be ghosts
// that are still there.
#include "harmonics/note_neighbours.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "harmonics/note_measures.h"
#include "harmonics/note_onsets.h"
#include "song/harmonic_group.h"
#include "song/note_order.h"
#include "song/note_removal.h"
#include "song/song_model.h"

namespace neighbour_ghosts {

constexpr int kPartials = 6;              // partials of each note compared
constexpr double kHighestPartial = 0.45;  // of the rate: partials above are left out
constexpr double kMainLobe = 2.0;         // bins of a Hann window either side of a partial
constexpr int kLeastClear = 2;            // clear partials each note needs to be compared
constexpr double kLeastWindow = 0.04;     // s
constexpr double kWindowPeriods = 8.0;    // of the lower fundamental
// What a Hann window's leakage and a tone's own noise leave beside its
// partials stands 30 dB and more under them; a note of a chord sounds its
// own partials at its own level, within 10 dB of its neighbours' at the
// velocities a player uses together.
constexpr double kOwnLevel = 0.3;
// Steps (semitones) between the two notes: from a semitone to a tone, each
// read within a quarter of a semitone.
constexpr double kLeastStep = 0.75;
constexpr double kGreatestStep = 2.25;
constexpr double kStruckTogether = 0.05;  // s between the two starts
constexpr double kSpan = 0.1;             // s from the later start whose pitches are read

// Two notes a step apart struck together, and where to measure them. The
// measurement is the same from either side, so each pair is measured once
// and may find either note (never both) a ghost of the other.
struct Candidate {
  uint32_t index[2];  // the notes, in track order when paired
  const HarmonicGroup* group[2];
  double fundamental[2];  // Hz
  double start;           // s: where both sound
  bool ghost[2] = {false, false};
};

TunewrightTrack& track() { return TQCurrentTrack(); }

double semitones(double a, double b) { return 12.0 * std::log2(a / b); }

std::vector<Candidate> candidates() {
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  std::vector<Candidate> found;
  for (uint32_t i = 0; i < track().nNotes; ++i) {
    const NotesFound& n = track().notes[i];
    const HarmonicGroup* g = TQToneGroup(n);
    if (!g) continue;
    for (uint32_t j = i + 1; j < track().nNotes; ++j) {
      const NotesFound& m = track().notes[j];
      const HarmonicGroup* h = TQToneGroup(m);
      if (!h || std::fabs(m.harmonicStartTime - n.harmonicStartTime) > kStruckTogether) continue;
      const double from = std::max(n.harmonicStartTime, m.harmonicStartTime);
      const double to = std::min({n.harmonicEndTime, m.harmonicEndTime, static_cast<float>(from + kSpan)});
      if (to <= from) continue;
      const double f = TQMedianFundamentalAt(n, g, from, to), other = TQMedianFundamentalAt(m, h, from, to);
      if (f <= 0 || other <= 0) continue;
      const double step = std::fabs(semitones(f, other));
      if (step >= kLeastStep && step <= kGreatestStep) found.push_back({{i, j}, {g, h}, {f, other}, from});
    }
  }
  return found;
}

// The partials of f (the first kPartials below kHighestPartial × rate)
// that lie more than kMainLobe bins from every partial of `other`.
std::vector<bool> clearOf(uint32_t rate, double f, double other, uint32_t window) {
  const double lobe = kMainLobe * rate / window, top = kHighestPartial * rate;
  std::vector<bool> clear;
  for (int k = 1; k <= kPartials && k * f < top; ++k) {
    const double p = k * f;
    bool near = false;
    for (int j = 1; j * other < top + lobe && !near; ++j) near = std::fabs(p - j * other) <= lobe;
    clear.push_back(!near);
  }
  return clear;
}

// The root of the summed power of the partials of f clear of those of
// `other`; -1 when fewer than kLeastClear are.
double clearLevel(const std::vector<float>& x, uint32_t rate, double f, double other, int64_t centre, uint32_t window) {
  const std::vector<bool> clear = clearOf(rate, f, other, window);
  if (std::count(clear.begin(), clear.end(), true) < kLeastClear) return -1;
  const std::vector<double> a = TQPartialAmplitudes(x, rate, f, centre, window);
  double power = 0;
  for (size_t k = 0; k < a.size() && k < clear.size(); ++k)
    if (clear[k]) power += a[k] * a[k];
  return std::sqrt(power);
}

void measure(std::vector<Candidate>& list) {
  const uint32_t rate = TQWorkWaveRate();
  if (rate == 0) return;
  for (Candidate& c : list) {
    const uint32_t window = TQNeighbourWindow(rate, std::min(c.fundamental[0], c.fundamental[1]));
    // The first window opens where both sound, clear of the notes before
    // them; the second follows it, past a glide into the note, whose
    // start the fit may read as the neighbour.
    const int64_t first = TQWorkWaveSampleAt(c.start);
    const std::vector<float> wave = TQReadWorkWave(first, first + 2 * static_cast<int64_t>(window));
    if (wave.size() < 2 * static_cast<size_t>(window)) continue;
    c.ghost[0] = c.ghost[1] = true;
    for (const int64_t centre : {window / 2, window + window / 2}) {
      const double a = clearLevel(wave, rate, c.fundamental[0], c.fundamental[1], centre, window),
                   b = clearLevel(wave, rate, c.fundamental[1], c.fundamental[0], centre, window);
      c.ghost[0] = c.ghost[0] && TQHoldsNothingOfItsOwn(a, b);
      c.ghost[1] = c.ghost[1] && TQHoldsNothingOfItsOwn(b, a);
    }
  }
}

}  // namespace neighbour_ghosts

TQClearLevels TQLevelsClearOfEachOther(const std::vector<float>& x, uint32_t rate, double a, double b, int64_t centre,
                                       uint32_t window) {
  if (a <= 0 || b <= 0 || rate == 0 || window == 0) return {};
  const double la = neighbour_ghosts::clearLevel(x, rate, a, b, centre, window),
               lb = neighbour_ghosts::clearLevel(x, rate, b, a, centre, window);
  if (la < 0 || lb <= 0) return {};
  return {la, lb};
}

uint32_t TQNeighbourWindow(uint32_t rate, double lower) {
  const double seconds = std::max(neighbour_ghosts::kLeastWindow, lower > 0 ? neighbour_ghosts::kWindowPeriods / lower
                                                                            : neighbour_ghosts::kLeastWindow);
  return static_cast<uint32_t>(seconds * rate);
}

bool TQHoldsNothingOfItsOwn(double own, double louder) {
  return own >= 0 && louder > 0 && own < neighbour_ghosts::kOwnLevel * louder;
}

void TQRemoveNeighbourGhosts() {
  std::vector<neighbour_ghosts::Candidate> list = neighbour_ghosts::candidates();
  neighbour_ghosts::measure(list);
  // The ghosts go in the order of the notes as paired.
  std::vector<std::pair<uint32_t, const HarmonicGroup*>> ghosts;
  for (const neighbour_ghosts::Candidate& c : list)
    for (int k = 0; k < 2; ++k)
      if (c.ghost[k]) ghosts.emplace_back(c.index[k], c.group[k]);
  std::stable_sort(ghosts.begin(), ghosts.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  for (const auto& [index, group] : ghosts) {
    const int64_t i = TQNoteWithToneGroup(group);
    if (i >= 0) TQRemoveNoteMergingOvertones(static_cast<uint32_t>(i));
  }
  ensureTQNotesInChronologicalOrder(-1, {.assignChords = true});
}
