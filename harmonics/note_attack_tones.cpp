// Tones a plucked low string opens with under its note (see
// note_attack_tones.h).
//
// As the other passes that read the wave, this works in three steps so that
// the wave file's lock is never taken while the notes' lock is held: under
// the notes' lock it notes each short tone and the note it may open; it
// reads and measures the wave over each tone; and under the notes' lock
// again it joins the tones found to be attacks, those still there, to
// their notes.
#include "harmonics/note_attack_tones.h"

#include <algorithm>
#include <cmath>

#include "harmonics/note_low_openings.h"
#include "harmonics/note_measures.h"
#include "harmonics/note_onsets.h"
#include "harmonics/note_roots.h"
#include "song/harmonic_group.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"

namespace {

// The attack tone lasts until the plucked string's pitch has come clear:
// over the evaluation's bass melodies 0.1 to 0.3 s.
constexpr float kLongestTone = 0.3f;  // s
// Only a low string's pluck is heard so: higher up a short tone under the
// next note is a melody's note before it.
constexpr double kHighestTone = 170.0;  // Hz
// The note opened lies on a bass's strings, from E1 (41 Hz) up: a short
// tone under a lower "note" is a thump under a thump, which the pass that
// removes notes whose fundamental is silent weighs.
constexpr double kLowestNote = 40.0;  // Hz
// The tone lay 3 to 11 semitones under the note. A tone a semitone or two
// under it is as likely the note before it, slurred, whose partials run
// into the next note's window; one an octave under shares its partials
// with the note and is left to the passes that weigh those.
constexpr float kLeastInterval = 2.5f;  // semitones
constexpr float kGreatestInterval = 11.5f;
constexpr float kEarlierStart = 0.03f;  // s the note may start before the tone and still start with it
constexpr float kLatestStart = 0.3f;    // s after the tone's start
constexpr float kAfterEnd = 0.1f;       // s after the tone's end
constexpr float kSameTone = 1.0f;       // semitones between two strokes of one attack tone
// In the tone's window the plucked note's partials held 0.3 times the
// tone's fundamental and more, with the tone's partials clear of them
// under 0.2 of it; each real note before one 3 to 11 semitones higher,
// measured in the same window, either kept the next note under 0.2 of its
// fundamental or held its own partials at 0.25 of it and more.
constexpr double kNoteLevel = 0.3;
constexpr double kOwnPartials = 0.2;

struct Candidate {
  const HarmonicGroup* tone;
  const HarmonicGroup* note;
  double toneFundamental;  // Hz
  double noteFundamental;
  int64_t centre;  // sample
  uint32_t window;
  bool attack = false;
};

TunewrightTrack& track() { return TQCurrentTrack(); }

double fundamentalOf(const HarmonicGroup* g) { return TQMedianFundamental(g, g->startBlock, g->endBlock); }

float semitoneOf(double f) { return getFloatSemitoneFromFrequency(static_cast<float>(f), 440.0f); }

std::vector<Candidate> candidates() {
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  std::vector<Candidate> found;
  if (track().sampleBlockDuration <= 0 || TQWorkWaveRate() == 0) return found;
  for (uint32_t i = 0; i < track().nNotes; ++i) {
    const int64_t j = TQNoteOpenedByAttackTone(i);
    if (j < 0) continue;
    const NotesFound& t = track().notes[i];
    const HarmonicGroup* g = TQToneGroup(t);
    const HarmonicGroup* h = TQToneGroup(track().notes[j]);
    const double f = fundamentalOf(g);
    const int64_t centre = TQWorkWaveSampleAt((t.harmonicStartTime + t.harmonicEndTime) / 2);
    found.push_back({g, h, f, fundamentalOf(h), centre,
                     TQRootWindow(f, t.harmonicEndTime - t.harmonicStartTime, TQWorkWaveRate())});
  }
  return found;
}

void measure(std::vector<Candidate>& list) {
  for (Candidate& c : list) {
    if (c.window < 2) continue;
    const int64_t first = std::max<int64_t>(0, c.centre - c.window / 2 - 1);
    const std::vector<float> wave = TQReadWorkWave(first, c.centre + c.window / 2 + 1);
    if (wave.empty()) continue;
    c.attack = TQIsAttackTone(
        TQMeasureAttackTone(wave, TQWorkWaveRate(), c.toneFundamental, c.noteFundamental, c.centre - first, c.window));
  }
}

}  // namespace

TQAttackToneMeasure TQMeasureAttackTone(const std::vector<float>& x, uint32_t rate, double tone, double above,
                                        int64_t centre, uint32_t window) {
  TQAttackToneMeasure m;
  if (tone <= 0 || above <= 0 || rate == 0 || window < 2) return m;
  const std::vector<double> a = TQPartialAmplitudes(x, rate, tone, centre, window);
  const std::vector<double> b = TQPartialAmplitudes(x, rate, above, centre, window);
  if (a.empty() || !(a[0] > 0) || b.empty()) return m;
  m.noteLevel = *std::max_element(b.begin(), b.end()) / a[0];
  m.ownPartials = TQLoudestPartialClearOf(a, tone, above, window, rate);
  return m;
}

bool TQIsAttackTone(const TQAttackToneMeasure& m) {
  return m.noteLevel >= kNoteLevel && m.ownPartials >= 0 && m.ownPartials < kOwnPartials;
}

int64_t TQNoteOpenedByAttackTone(uint32_t tone) {
  if (tone >= track().nNotes) return -1;
  const NotesFound& t = track().notes[tone];
  const HarmonicGroup* g = TQToneGroup(t);
  if (!g || t.harmonicEndTime - t.harmonicStartTime > kLongestTone) return -1;
  const double f = fundamentalOf(g);
  if (f <= 0 || f >= kHighestTone) return -1;
  const float pitch = semitoneOf(f);
  int64_t best = -1;
  for (uint32_t j = 0; j < track().nNotes; ++j) {
    const NotesFound& n = track().notes[j];
    const HarmonicGroup* h = TQToneGroup(n);
    if (j == tone || !h || h == g) continue;
    if (n.harmonicStartTime < t.harmonicStartTime - kEarlierStart ||
        n.harmonicStartTime > std::min(t.harmonicStartTime + kLatestStart, t.harmonicEndTime + kAfterEnd) ||
        n.harmonicEndTime < t.harmonicEndTime)
      continue;
    const double above = fundamentalOf(h);
    if (above < kLowestNote) continue;
    const float interval = semitoneOf(above) - pitch;
    if (interval < kLeastInterval || interval > kGreatestInterval) continue;
    if (best < 0 || n.harmonicStartTime < track().notes[best].harmonicStartTime) best = j;
  }
  // A tone of the same pitch starting again before the note is the attack
  // of a later stroke: this one opened a stroke the fit did not take up.
  for (uint32_t j = 0; best >= 0 && j < track().nNotes; ++j) {
    const NotesFound& o = track().notes[j];
    const HarmonicGroup* h = TQToneGroup(o);
    if (j == tone || !h || o.harmonicStartTime <= t.harmonicStartTime ||
        o.harmonicStartTime >= track().notes[best].harmonicStartTime)
      continue;
    if (std::fabs(semitoneOf(fundamentalOf(h)) - pitch) < kSameTone) return -1;
  }
  return best;
}

void TQJoinAttackTones() {
  std::vector<Candidate> list = candidates();
  measure(list);
  std::vector<TQOpeningPair> pairs;
  for (const Candidate& c : list)
    if (c.attack) pairs.push_back({c.tone, c.note});
  TQJoinOpeningPairs(pairs);
}
