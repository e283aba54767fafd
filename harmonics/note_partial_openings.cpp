// Openings of tones heard first on an upper partial (see
// note_partial_openings.h).
//
// As the other passes that read the wave, this works in three steps so that
// the wave file's lock is never taken while the notes' lock is held: under
// the notes' lock it notes each opening that a lower tone takes over from;
// it reads and measures the wave before, in and after each opening; and
// under the notes' lock again it joins the openings found to be the tone's,
// those still there, to the tone.
#include "harmonics/note_partial_openings.h"

#include <algorithm>
#include <cmath>

#include "harmonics/note_low_openings.h"
#include "harmonics/note_measures.h"
#include "harmonics/note_onsets.h"
#include "song/harmonic_group.h"
#include "song/song_model.h"

namespace {

constexpr double kStartSpan = 0.05;  // s at a note's start whose median fundamental is its pitch
constexpr int kHighestHarmonic = 3;  // the opening sits on harmonic 2 or 3 of the tone
// Hz: a tone under this is a low one, whose openings the low-tone pass
// (harmonics/note_low_openings.h) judges in a window long enough for it.
constexpr double kLowestTone = 150.0;
constexpr double kHarmonicMiss = 0.03;  // greatest relative miss of that harmonic: half a semitone
constexpr int kPartials = 6;            // the partials of the tone measured
// s the tone may start after its opening: chord tones struck together start
// within the shorter span, and the fit took the sung tones met up to 250 ms
// after their partial began.
constexpr double kShortestOpening = 0.03;
constexpr double kLongestOpening = 0.3;
// s the opening may end before the tone starts: the fit hands the sound
// over to the tone there.
constexpr double kEndBefore = 0.03;
// Where the levels are taken: 60 ms before the opening's start, 60 ms into
// it or halfway to the tone's start when that comes sooner, and 60 ms into
// the tone; in a window of four periods of the tone (so that its partials
// stand apart), at least 60 ms.
constexpr double kBefore = 0.06;  // s
constexpr double kInto = 0.06;    // s
constexpr double kWindow = 0.06;  // s
constexpr double kLeastPeriods = 4.0;
// The least rise of the tone's own partials at the opening's start, the
// least share of the level they hold in the tone found, and the least share
// of the opening's partials beside them, that make the opening the tone's.
// Over the evaluation's rendered sung melodies the tones' own partials in
// their openings held 0.2 to 2 of their later level (most above 0.3), under
// real notes an octave or a twelfth above the next one 0.1 at most. A
// reading under a real note, an octave or more below it, has next to
// nothing of its own there, however it compares with its own later level.
constexpr double kOwnRise = 2.0;
constexpr double kOwnShare = 0.25;
constexpr double kOwnBesideHeld = 0.2;

struct Candidate {
  const HarmonicGroup* group;
  const HarmonicGroup* toneGroup;
  double tone;  // Hz, the tone's fundamental
  int harmonic;
  int64_t before, inside, found;  // samples
};

TunewrightTrack& track() { return TQCurrentTrack(); }

double startFundamental(const NotesFound& n, const HarmonicGroup* g) {
  return TQMedianFundamentalAt(n, g, n.harmonicStartTime, n.harmonicStartTime + kStartSpan);
}

// Where the opening before a tone is measured (s).
double insideTime(const NotesFound& opening, const NotesFound& tone) {
  return opening.harmonicStartTime + std::min(kInto, (tone.harmonicStartTime - opening.harmonicStartTime) / 2.0);
}

// The harmonic of note `tone` that note `opening` sits on when their times
// and pitches let it open that tone; 0 when they do not.
int fit(const NotesFound& opening, const NotesFound& tone) {
  const HarmonicGroup* g = TQToneGroup(opening);
  const HarmonicGroup* h = TQToneGroup(tone);
  if (!g || !h || g == h) return 0;
  const double lead = tone.harmonicStartTime - opening.harmonicStartTime;
  if (lead < kShortestOpening || lead > kLongestOpening) return 0;
  if (opening.harmonicEndTime < tone.harmonicStartTime - kEndBefore || opening.harmonicEndTime >= tone.harmonicEndTime)
    return 0;
  // The tone is the held body of the note its opening began: it sounds on
  // at least as long as the opening came before it. A short reading after
  // a note, under one of its partials, is no tone that note opened.
  if (tone.harmonicEndTime - tone.harmonicStartTime < lead) return 0;
  const double f = startFundamental(opening, g);
  const double low = startFundamental(tone, h);
  if (f <= 0 || low < kLowestTone) return 0;
  // The tone holds the pitch it starts on: a note that begins on the pitch
  // of the note before it, slurred, is no tone an opening of that pitch began.
  const double held = TQMedianFundamentalAt(tone, h, tone.harmonicStartTime, tone.harmonicEndTime);
  if (std::fabs(held / low - 1.0) > kHarmonicMiss) return 0;
  const int k = static_cast<int>(std::lround(f / low));
  if (k < 2 || k > kHighestHarmonic || std::fabs(f / (k * low) - 1.0) > kHarmonicMiss) return 0;
  return k;
}

std::vector<Candidate> candidates() {
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  std::vector<Candidate> found;
  if (track().sampleBlockDuration <= 0) return found;
  for (uint32_t i = 0; i < track().nNotes; ++i) {
    for (uint32_t j = 0; j < track().nNotes; ++j) {
      if (j == i) continue;
      const int k = TQPartialOpeningHarmonic(i, j);
      if (k == 0) continue;
      const NotesFound& opening = track().notes[i];
      const NotesFound& tone = track().notes[j];
      const HarmonicGroup* h = TQToneGroup(tone);
      found.push_back({TQToneGroup(opening), h, startFundamental(tone, h), k,
                       TQWorkWaveSampleAt(opening.harmonicStartTime - kBefore),
                       TQWorkWaveSampleAt(insideTime(opening, tone)),
                       TQWorkWaveSampleAt(tone.harmonicStartTime + kInto)});
      break;
    }
  }
  return found;
}

// Reads the wave around each candidate and measures it there; the openings
// found to be their tones'.
std::vector<TQOpeningPair> opened(const std::vector<Candidate>& list) {
  std::vector<TQOpeningPair> pairs;
  if (TQWorkWaveRate() == 0) return pairs;
  const uint32_t rate = TQWorkWaveRate();
  for (const Candidate& c : list) {
    const auto window = static_cast<uint32_t>(std::max(kWindow, kLeastPeriods / c.tone) * rate);
    const int64_t first = std::max<int64_t>(0, c.before - window / 2 - 1);
    const std::vector<float> wave = TQReadWorkWave(first, c.found + window / 2 + 1);
    if (wave.empty()) continue;
    const TQOpeningLevels levels{TQToneOwnLevel(wave, rate, c.tone, c.harmonic, c.before - first, window),
                                 TQToneOwnLevel(wave, rate, c.tone, c.harmonic, c.inside - first, window),
                                 TQToneOwnLevel(wave, rate, c.tone, c.harmonic, c.found - first, window),
                                 TQToneHeldLevel(wave, rate, c.tone, c.harmonic, c.inside - first, window)};
    if (TQTonePresentInOpening(levels)) pairs.push_back({c.group, c.toneGroup});
  }
  return pairs;
}

enum class PartialSet { kOwn, kHeld };

// The root of the summed power of the tone's first partials in one of the
// two sets: those harmonic k does not hold, or those it holds.
double levelOf(const std::vector<float>& x, uint32_t rate, double f, int k, int64_t centre, uint32_t window,
               PartialSet set) {
  if (f <= 0 || k < 2 || rate == 0) return -1;
  const std::vector<double> a = TQPartialAmplitudes(x, rate, f, centre, window);
  double sum = 0;
  for (size_t j = 0; j < a.size() && j < static_cast<size_t>(kPartials); ++j)
    if (((j + 1) % k != 0) == (set == PartialSet::kOwn)) sum += a[j] * a[j];
  return std::sqrt(sum);
}

}  // namespace

double TQToneOwnLevel(const std::vector<float>& x, uint32_t rate, double f, int k, int64_t centre, uint32_t window) {
  return levelOf(x, rate, f, k, centre, window, PartialSet::kOwn);
}

double TQToneHeldLevel(const std::vector<float>& x, uint32_t rate, double f, int k, int64_t centre, uint32_t window) {
  return levelOf(x, rate, f, k, centre, window, PartialSet::kHeld);
}

bool TQTonePresentInOpening(const TQOpeningLevels& levels) {
  if (levels.inside <= 0 || levels.found <= 0 || levels.before < 0) return false;
  return levels.inside >= kOwnRise * levels.before && levels.inside >= kOwnShare * levels.found &&
         levels.inside >= kOwnBesideHeld * levels.held;
}

int TQPartialOpeningHarmonic(uint32_t opening, uint32_t tone) {
  if (opening >= track().nNotes || tone >= track().nNotes) return 0;
  const NotesFound& n = track().notes[opening];
  const int k = fit(n, track().notes[tone]);
  return k > 0 && !TQAnotherHoldsTonePartials(opening, tone, k, insideTime(n, track().notes[tone])) ? k : 0;
}

void TQJoinPartialOpenings() { TQJoinOpeningPairs(opened(candidates())); }
