// Openings of low tones read on their upper partials (see
// note_low_openings.h).
//
// As the other passes that read the wave, this works in three steps so that
// the wave file's lock is never taken while the notes' lock is held: under
// the notes' lock it notes each opening that a low tone takes over from;
// it reads and measures the wave in each opening; and under the notes' lock
// again it removes the openings found to be the tone's, those still there.
#include "harmonics/note_low_openings.h"

#include <algorithm>
#include <cmath>

#include "harmonics/note_measures.h"
#include "harmonics/note_onsets.h"
#include "song/harmonic_group.h"
#include "song/note_order.h"
#include "song/note_removal.h"
#include "song/song_model.h"

namespace {

constexpr double kStartSpan = 0.05;    // s at a note's start whose median fundamental is its pitch
constexpr double kLowTone = 150.0;     // Hz: a fundamental under this needs a long window to resolve
constexpr int kHighestHarmonic = 4;    // the opening sits on harmonic 2, 3 or 4 of the tone
constexpr double kHarmonicMiss = 0.03; // greatest relative miss of that harmonic: half a semitone
// s the tone may start after its opening: the fit took the low tones met
// 60 to 250 ms after their partials began.
constexpr double kLongestOpening = 0.3;
// Where the opening ends about the tone's start: the fit hands the sound
// over to the tone there, the two overlapping by the tone's first blocks.
constexpr double kEndBefore = 0.03;  // s
constexpr double kEndAfter = 0.12;   // s
// Where the opening is measured: 60 ms into it, past its attack, or halfway
// to the tone's start when that comes sooner, in a window of four periods
// of the tone (so that its partials stand apart), at least 60 ms.
constexpr double kInto = 0.06;  // s
constexpr double kWindow = 0.06;  // s
constexpr double kLeastPeriods = 4.0;
// The least share of the tone's own partials over the opening's that makes
// the opening the tone's. Over the evaluation's bass melodies the openings
// of low tones held 0.9 to 7.6 (most above 1.2); real notes above the one
// after them 0.1 to 0.94.
constexpr double kToneShare = 1.2;

// An opening that may be a low tone's, with where to measure it.
struct Candidate {
  const HarmonicGroup* group;
  double tone;  // Hz, the low tone's fundamental
  int harmonic;
  int64_t centre;  // sample
  bool opens = false;
};

TunewrightTrack& track() { return TQCurrentTrack(); }

double startFundamental(const NotesFound& n, const HarmonicGroup* g) {
  return TQMedianFundamentalAt(n, g, n.harmonicStartTime, n.harmonicStartTime + kStartSpan);
}

std::vector<Candidate> candidates() {
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  std::vector<Candidate> found;
  if (track().sampleBlockDuration <= 0) return found;
  for (uint32_t i = 0; i < track().nNotes; ++i) {
    const NotesFound& n = track().notes[i];
    const HarmonicGroup* g = TQToneGroup(n);
    if (!g) continue;
    const double f = startFundamental(n, g);
    if (f <= 0) continue;
    for (uint32_t j = 0; j < track().nNotes; ++j) {
      const NotesFound& m = track().notes[j];
      const HarmonicGroup* h = TQToneGroup(m);
      if (j == i || !h) continue;
      const double lead = m.harmonicStartTime - n.harmonicStartTime;
      if (lead <= 0 || lead > kLongestOpening) continue;
      if (n.harmonicEndTime < m.harmonicStartTime - kEndBefore ||
          n.harmonicEndTime > m.harmonicStartTime + kEndAfter || n.harmonicEndTime >= m.harmonicEndTime)
        continue;
      const double tone = startFundamental(m, h);
      if (tone <= 0 || tone >= kLowTone) continue;
      const int k = static_cast<int>(std::lround(f / tone));
      if (k < 2 || k > kHighestHarmonic || std::fabs(f / (k * tone) - 1.0) > kHarmonicMiss) continue;
      const double at = n.harmonicStartTime + std::min(kInto, lead / 2);
      found.push_back({g, tone, k, TQWorkWaveSampleAt(at)});
      break;
    }
  }
  return found;
}

// Reads the wave around each candidate's measuring place and measures it.
void measure(std::vector<Candidate>& list) {
  if (TQWorkWaveRate() == 0) return;
  const double r = TQWorkWaveRate();
  for (Candidate& c : list) {
    const auto window = static_cast<uint32_t>(std::max(kWindow, kLeastPeriods / c.tone) * r);
    const int64_t first = std::max<int64_t>(0, c.centre - window / 2 - 1);
    const std::vector<float> wave = TQReadWorkWave(first, c.centre + window / 2 + 1);
    if (wave.empty()) continue;
    c.opens = TQOpensLowTone(wave, TQWorkWaveRate(), c.tone, c.harmonic, c.centre - first, window);
  }
}

}  // namespace

double TQLowToneShare(const std::vector<float>& x, uint32_t rate, double f, int k, int64_t centre, uint32_t window) {
  if (f <= 0 || k < 2 || rate == 0) return -1;
  const std::vector<double> a = TQPartialAmplitudes(x, rate, f, centre, window);
  double own = 0, held = 0;
  for (size_t j = 0; j < a.size(); ++j) ((j + 1) % k ? own : held) += a[j] * a[j];
  if (held <= 0) return -1;
  return std::sqrt(own / held);
}

bool TQOpensLowTone(const std::vector<float>& x, uint32_t rate, double f, int k, int64_t centre, uint32_t window) {
  return TQLowToneShare(x, rate, f, k, centre, window) >= kToneShare;
}

void TQRemoveLowToneOpenings() {
  std::vector<Candidate> list = candidates();
  measure(list);
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  for (const Candidate& c : list) {
    if (!c.opens) continue;
    for (uint32_t i = 0; i < track().nNotes; ++i) {
      if (TQToneGroup(track().notes[i]) != c.group) continue;
      TQRemoveNoteMergingOvertones(i);
      break;
    }
  }
  ensureTQNotesInChronologicalOrder(-1, {.assignChords = true});
}
