// Openings of low tones read on their upper partials (see
// note_low_openings.h).
//
// As the other passes that read the wave, this works in three steps so that
// the wave file's lock is never taken while the notes' lock is held: under
// the notes' lock it notes each opening that a low tone takes over from;
// it reads and measures the wave in each opening; and under the notes' lock
// again it joins the openings found to be the tone's, those still there, to
// the tone.
#include "harmonics/note_low_openings.h"

#include <algorithm>
#include <cmath>

#include "harmonics/note_measures.h"
#include "harmonics/note_onsets.h"
#include "song/harmonic_group.h"
#include "song/note_order.h"
#include "song/note_removal.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"

namespace {

constexpr double kStartSpan = 0.05;    // s at a note's start whose median fundamental is its pitch
constexpr double kLowTone = 150.0;     // Hz: a fundamental under this needs a long window to resolve
constexpr int kHighestHarmonic = 3;    // the opening sits on harmonic 2 or 3 of the tone
constexpr double kHarmonicMiss = 0.03; // greatest relative miss of that harmonic: half a semitone
constexpr int kPartials = 6;           // the partials of the tone measured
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
  const HarmonicGroup* toneGroup;
  double tone;  // Hz, the low tone's fundamental
  int harmonic;
  int64_t centre;  // sample
  bool opens = false;
};

TunewrightTrack& track() { return TQCurrentTrack(); }

double startFundamental(const NotesFound& n, const HarmonicGroup* g) {
  return TQMedianFundamentalAt(n, g, n.harmonicStartTime, n.harmonicStartTime + kStartSpan);
}

// Another note of the tone's pitch (within kHarmonicMiss) sounds through
// the whole opening, from its start until the tone's: the opening is then
// that note's partial, and a tone joined to it would start inside a note of
// its own pitch. (A stroke that ends inside the opening leaves it open: the
// pitch struck again, whose new stroke the fit read on its partials first.)
bool tonePitchSoundsThrough(const NotesFound& opening, const NotesFound& tone, double low) {
  for (uint32_t q = 0; q < track().nNotes; ++q) {
    const NotesFound& o = track().notes[q];
    const HarmonicGroup* g = TQToneGroup(o);
    if (&o == &opening || &o == &tone || !g || o.harmonicStartTime > opening.harmonicStartTime ||
        o.harmonicEndTime < tone.harmonicStartTime - kEndBefore)
      continue;
    const double f = TQMedianFundamental(g, g->startBlock, g->endBlock);
    if (f > 0 && std::fabs(f / low - 1.0) <= kHarmonicMiss) return true;
  }
  return false;
}

// The harmonic of note `tone` that note `opening` sits on when its times and
// pitch let it open that tone (see TQOpeningHarmonic); 0 when they do not.
int fit(const NotesFound& opening, const NotesFound& tone) {
  const HarmonicGroup* g = TQToneGroup(opening);
  const HarmonicGroup* h = TQToneGroup(tone);
  if (!g || !h || g == h) return 0;
  const double lead = tone.harmonicStartTime - opening.harmonicStartTime;
  if (lead <= 0 || lead > kLongestOpening) return 0;
  if (opening.harmonicEndTime < tone.harmonicStartTime - kEndBefore ||
      opening.harmonicEndTime > tone.harmonicStartTime + kEndAfter || opening.harmonicEndTime >= tone.harmonicEndTime)
    return 0;
  const double f = startFundamental(opening, g);
  const double low = startFundamental(tone, h);
  if (f <= 0 || low <= 0 || low >= kLowTone) return 0;
  const int k = static_cast<int>(std::lround(f / low));
  if (k < 2 || k > kHighestHarmonic || std::fabs(f / (k * low) - 1.0) > kHarmonicMiss) return 0;
  if (tonePitchSoundsThrough(opening, tone, low)) return 0;
  return k;
}

// Where the opening before a tone is measured (s).
double measuringTime(const NotesFound& opening, const NotesFound& tone) {
  const double lead = tone.harmonicStartTime - opening.harmonicStartTime;
  return opening.harmonicStartTime + std::min(kInto, lead / 2);
}

// The first note that note i may open, by their times and pitches (see
// fit); -1 when none.
int64_t toneOpenedBy(uint32_t i) {
  for (uint32_t j = 0; j < track().nNotes; ++j)
    if (j != i && fit(track().notes[i], track().notes[j]) > 0) return j;
  return -1;
}

std::vector<Candidate> candidates() {
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  std::vector<Candidate> found;
  if (track().sampleBlockDuration <= 0) return found;
  for (uint32_t i = 0; i < track().nNotes; ++i) {
    const int64_t j = toneOpenedBy(i);
    const int k = j < 0 ? 0 : TQOpeningHarmonic(i, static_cast<uint32_t>(j));
    if (k == 0) continue;
    const NotesFound& opening = track().notes[i];
    const NotesFound& tone = track().notes[j];
    const HarmonicGroup* h = TQToneGroup(tone);
    found.push_back({TQToneGroup(opening), h, startFundamental(tone, h), k,
                     TQWorkWaveSampleAt(measuringTime(opening, tone))});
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

bool TQAnotherHoldsTonePartials(uint32_t opening, uint32_t tone, int k, double at) {
  const NotesFound& t = track().notes[tone];
  const double f = startFundamental(t, TQToneGroup(t));
  for (uint32_t q = 0; q < track().nNotes; ++q) {
    const NotesFound& o = track().notes[q];
    const HarmonicGroup* g = TQToneGroup(o);
    if (q == opening || q == tone || !g || o.harmonicStartTime > at || o.harmonicEndTime <= at) continue;
    const double other = startFundamental(o, g);
    if (other <= 0) continue;
    for (int m = 1; m <= kPartials; ++m)
      for (int p = 1; p <= kPartials; ++p)
        if (p % k && std::fabs(m * other / (p * f) - 1.0) <= kHarmonicMiss) return true;
  }
  return false;
}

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

int TQOpeningHarmonic(uint32_t opening, uint32_t tone) {
  if (opening >= track().nNotes || tone >= track().nNotes) return 0;
  const NotesFound& n = track().notes[opening];
  const int k = fit(n, track().notes[tone]);
  return k > 0 && !TQAnotherHoldsTonePartials(opening, tone, k, measuringTime(n, track().notes[tone])) ? k : 0;
}

void TQJoinOpeningToTone(uint32_t opening, uint32_t tone) {
  if (opening >= track().nNotes || tone >= track().nNotes || opening == tone) return;
  const HarmonicGroup* toneGroup = TQToneGroup(track().notes[tone]);
  if (!toneGroup) return;
  const double start = track().notes[opening].harmonicStartTime;
  TQRemoveNoteMergingOvertones(opening);
  const int64_t index = TQNoteWithToneGroup(toneGroup);
  if (index < 0) return;
  const int64_t blocks = static_cast<int64_t>(sampleBlockFromTime(track().notes[index].harmonicStartTime)) -
                         static_cast<int64_t>(sampleBlockFromTime(start));
  if (blocks > 0) TQStartNoteEarlier(static_cast<uint32_t>(index), static_cast<int32_t>(blocks));
}

void TQJoinOpeningPairs(const std::vector<TQOpeningPair>& pairs) {
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  for (const TQOpeningPair& p : pairs) {
    const int64_t opening = TQNoteWithToneGroup(p.opening);
    const int64_t tone = TQNoteWithToneGroup(p.tone);
    if (opening >= 0 && tone >= 0) TQJoinOpeningToTone(static_cast<uint32_t>(opening), static_cast<uint32_t>(tone));
  }
  ensureTQNotesInChronologicalOrder(-1, {.assignChords = true});
}

void TQJoinLowToneOpenings() {
  std::vector<Candidate> list = candidates();
  measure(list);
  std::vector<TQOpeningPair> pairs;
  for (const Candidate& c : list)
    if (c.opens) pairs.push_back({c.group, c.toneGroup});
  TQJoinOpeningPairs(pairs);
}
