// Notes whose fundamental the wave does not hold (see note_roots.h).
//
// Like the onset pass, the removal works in three steps so that the wave
// file's lock is never taken while the notes' lock is held: it notes, under
// the notes' lock, each note's fundamental and span; it reads and measures
// each span; and, under the notes' lock again, it deletes the notes found
// silent at their fundamental that are still there, or raises them to the
// octave they were read from. The same measure finds the tone a plucked
// low string opens with, under its note, and deletes it.
#include "harmonics/note_roots.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "harmonics/note_measures.h"
#include "harmonics/note_onsets.h"
#include "song/harmonic_group.h"
#include "song/note_blocks.h"
#include "song/note_order.h"
#include "song/note_removal.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"

namespace {

constexpr double kLeastPeriods = 4.0;   // periods of the fundamental a window spans at least
constexpr double kLongestWindow = 1.0;  // s
// Below this share of its loudest partial a fundamental is silent: 34 dB
// down. The weakest fundamentals of real low strings stay above a
// thirtieth; a chord's implied root or a smear read an octave or two below
// a bass note keeps under a hundredth.
constexpr double kSilentShare = 0.02;
// A silent root whose octave carries at least this share of its loudest
// partial is that octave read an octave low: the fit took the octave's
// partials (2, 4, 6 of the root) for the root's.
constexpr double kOctaveShare = 0.5;
// Below the lowest A of the piano no partials make a pitch heard: there a
// fundamental holding less than this share of its loudest partial is no
// note's (the smear of a low note's attack read as harmonics of a pitch
// under it).
constexpr double kLowestPitch = 27.5;  // Hz
constexpr double kLowestPitchShare = 0.5;
// Nor is a note there, whatever its share, that higher notes sound over
// for at least this share of its span: it follows their level, not a tone
// of its own. A sampled instrument whose samples sit off the zero line (a
// DC offset of about half their level was met) shifts the wave's baseline
// in and out with every note it plays, and the fit reads the skirt of that
// shift as a pitch at the floor of its range, from the note's start (before
// the fit has settled on the note itself) and often across a run of notes.
constexpr double kCoveredShare = 0.5;
// Below the lowest string of a bass guitar (E1, 41 Hz) a tone must last for
// a good many periods to be heard as a pitch: a tone down there no longer
// than kLongestOpening that begins with a higher note and lasts no longer
// than it is that note's attack (the thump of a pluck or of a reed's or
// lip's first puff, or a shift of the baseline as a sample starts), read as
// a pitch at the floor of the range.
constexpr double kLowestShortPitch = 40.0;  // Hz
constexpr float kSamePitch = 0.5f;  // semitones
constexpr float kTouching = 0.05f;  // s between two notes that continue one another
// A plucked low string opens with a brief pure tone a few semitones under
// its pitch: the bass plucks measured held one 2 to 4 semitones down for
// 0.1 to 0.15 s, its partials 2 to 6 each under 0.15 of its fundamental,
// while every short note played under a longer one that was measured had
// one of them above a quarter. A note this pure and this short, under a
// note that starts with it and sounds as long, is that attack and not a
// note.
constexpr double kPureShare = 0.2;      // of the fundamental, the loudest of partials 2 to 6
constexpr float kLongestAttack = 0.2f;  // s
constexpr float kAttackLead = 0.15f;    // s the note above may start after the attack tone
constexpr float kAttackLag = 0.1f;      // s the note above may start before it and still start with it
// A short note under a note that starts with it whose loudest partial is
// an even one while partials 3 and 5 stay under this share of it holds
// nothing but partials of a sound an octave up: the attack of the note
// above, read (with its smear) an octave or two low. Such notes measured
// under plucked basses and guitars kept 3 and 5 under 0.07; no short note
// played under a longer one had both under 0.1.
constexpr double kOddShare = 0.08;  // of the loudest partial
// The smear an octave down outlasts the pure tone: under the plucked bass
// it held for up to 0.32 s, until the plucked note had settled.
constexpr float kLongestSmear = 0.35f;  // s
// Any note this short under a note that starts with it and sounds as long
// is that note's attack, whatever its partials: the pluck's transient,
// which the fit reads as a pitch a few semitones or an octave down for a
// few blocks. A note played under another is heard for longer than this.
constexpr float kLongestTransient = 0.08f;  // s
// The pure tone also opens a note whose start the fit put elsewhere: a
// note struck again while it rings, whose earlier stroke the fit carries
// on through the new one, or a note it took up only towards the tone's end.
// Measured under plucked basses such tones lay 2 to 12 semitones under the
// note, lasted up to 0.3 s, and the note's partials in the tone's own
// window held 0.3 to 2 times the tone's fundamental, while a low note
// played before a higher one, which starts where it ends, leaves the next
// note's partials out of its window (the window tapers to nothing at its
// ends). So a pure tone that short, under a note within an octave above it
// that sounds in its window with at least kSoundingShare of the tone's
// fundamental, begins by the tone's end and lasts at least as long, is that
// note's attack too.
constexpr float kLongestOpening = 0.3f;    // s
constexpr float kOpeningInterval = 12.5f;  // semitones the note above lies within
constexpr double kSoundingShare = 0.2;     // of the tone's fundamental
// A tone under a note louder than it in its window may show partials that
// are the louder note's, within the window's main lobe of one of its
// partials (a tone 11 semitones down has its octave a semitone over the
// note): the tone is pure when the partials left, those the note above
// cannot lend level to, hold less than kPureShare of its fundamental.
constexpr double kLouderShare = 1.0;  // of the tone's fundamental
constexpr double kMainLobe = 2.0;     // bins of the window either side of a partial
// Only a low note opens so: the tones were met under bass and cello notes,
// while higher up a pure tone under a higher note that begins by its end is
// a flute's or a singer's note before the next one, or a chord's note.
constexpr double kHighestOpened = 170.0;  // Hz: the note above lies under F3

// A higher note sounding over a short note, which that note may open, and
// its level in the short note's window.
struct NoteOver {
  const HarmonicGroup* group;
  double fundamental;       // Hz
  double level = 0;         // its loudest partial in the window below, over that note's fundamental
  bool pureBeside = false;  // that note sounds its fundamental alone beside this note's partials
};

// A note measured, and the stretch of wave it was measured in.
struct Candidate {
  const HarmonicGroup* group;
  double fundamental;       // Hz
  int64_t centre;           // sample at the middle of the note
  uint32_t window;          // samples
  double share = -1;        // of the fundamental in its loudest partial; -1 unknown
  bool octave = false;      // its octave sounds, and on its own fundamental
  float longestAttack = 0;  // s: the longest the attack of a note above with its partials lasts
  bool pure = false;        // it sounds its fundamental alone
  std::vector<NoteOver> over = {};  // notes it may open (kLongestOpening)
};

TunewrightTrack& track() { return TQCurrentTrack(); }

const HarmonicGroup* groupOf(const NotesFound& n) {
  if (n.nPitches != 1) return nullptr;
  const HarmonicGroup* g = n.pitch[0].harmonicGroup;
  return g && !(g->flags & kTQGroupPercussive) && g->endBlock > g->startBlock ? g : nullptr;
}

// The median fundamental of a group over its blocks; 0 when none is known.
double medianFundamental(const HarmonicGroup* g) { return TQMedianFundamental(g, g->startBlock, g->endBlock); }

float semitoneOf(double f) { return getFloatSemitoneFromFrequency(static_cast<float>(f), 440.0f); }

// Partials 2 on of amplitudes `a` (the fundamental first) all hold less
// than kPureShare of the fundamental.
bool pureTone(const std::vector<double>& a) {
  return a.size() > 1 && a[0] > 0 && *std::max_element(a.begin() + 1, a.end()) < kPureShare * a[0];
}

// Partials 2 on of amplitudes `a` of fundamental f (the fundamental first),
// measured in a window of `window` samples at `rate`, hold less than
// kPureShare of the fundamental, leaving out those within the window's main
// lobe of a partial of fundamental `over`.
bool pureBeside(const std::vector<double>& a, double f, double over, uint32_t window, uint32_t rate) {
  const double clear = TQLoudestPartialClearOf(a, f, over, window, rate);
  return a.size() > 1 && clear >= 0 && clear < kPureShare;
}

// The notes within kOpeningInterval above note i, of fundamental f, that
// begin by its end and last as long, when it is short enough to open them.
std::vector<NoteOver> notesOver(uint32_t i, double f) {
  std::vector<NoteOver> over;
  const NotesFound& n = track().notes[i];
  if (n.harmonicEndTime - n.harmonicStartTime > kLongestOpening) return over;
  const float pitch = semitoneOf(f);
  for (uint32_t j = 0; j < track().nNotes; ++j) {
    const NotesFound& m = track().notes[j];
    const HarmonicGroup* h = groupOf(m);
    if (j == i || !h || !h->frequency) continue;
    if (m.harmonicStartTime > n.harmonicEndTime + kTouching || m.harmonicEndTime < n.harmonicEndTime ||
        m.harmonicEndTime - m.harmonicStartTime < n.harmonicEndTime - n.harmonicStartTime)
      continue;
    const double fm = medianFundamental(h);
    const float interval = semitoneOf(fm) - pitch;
    if (interval > kSamePitch && interval < kOpeningInterval && fm < kHighestOpened) over.push_back({h, fm});
  }
  return over;
}

std::vector<Candidate> candidates() {
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  std::vector<Candidate> found;
  const double d = track().sampleBlockDuration;
  for (uint32_t i = 0; i < track().nNotes; ++i) {
    const NotesFound& n = track().notes[i];
    const HarmonicGroup* g = groupOf(n);
    if (!g || !g->frequency) continue;
    const double f = medianFundamental(g);
    const int64_t first = sampleBlockFromTime(n.harmonicStartTime);
    const int32_t blocks = g->endBlock - g->startBlock;
    const int64_t centre = (TQWorkWaveSampleOfBlock(first) + TQWorkWaveSampleOfBlock(first + blocks)) / 2;
    found.push_back({g, f, centre, d > 0 ? TQRootWindow(f, blocks * d, TQWorkWaveRate()) : 0});
    found.back().over = notesOver(i, f);
  }
  return found;
}

// Reads each candidate's window of the work wave and measures the share of
// its fundamental there; a window that cannot be read leaves it unknown.
void measure(std::vector<Candidate>& list) {
  if (TQWorkWaveRate() == 0) return;
  for (Candidate& c : list) {
    if (c.fundamental <= 0 || c.window < 2) continue;
    const int64_t first = std::max<int64_t>(0, c.centre - c.window / 2);
    const std::vector<float> wave = TQReadWorkWave(first, c.centre + c.window / 2 + 1);
    if (wave.empty()) continue;
    const std::vector<double> a =
        TQPartialAmplitudes(wave, TQWorkWaveRate(), c.fundamental, c.centre - first, c.window);
    const double loudest = a.empty() ? 0 : *std::max_element(a.begin(), a.end());
    c.share = loudest > 0 ? a[0] / loudest : 0;
    c.longestAttack = TQLongestAttackTone(a);
    c.pure = pureTone(a);
    for (NoteOver& o : c.over) {
      const std::vector<double> b =
          TQPartialAmplitudes(wave, TQWorkWaveRate(), o.fundamental, c.centre - first, c.window);
      o.level = b.empty() || !(a[0] > 0) ? 0 : *std::max_element(b.begin(), b.end()) / a[0];
      o.pureBeside = pureBeside(a, c.fundamental, o.fundamental, c.window, TQWorkWaveRate());
    }
    if (c.share < 0 || c.share >= kSilentShare) continue;
    const double octave = TQOctaveShare(wave, TQWorkWaveRate(), c.fundamental, c.centre - first, c.window);
    c.octave = octave >= kOctaveShare && TQFundamentalShare(wave, TQWorkWaveRate(), 2 * c.fundamental, c.centre - first,
                                                            c.window) >= kSilentShare;
  }
}

// The note that holds group g; -1 when none does any more.
int64_t noteOf(const HarmonicGroup* g) {
  for (uint32_t i = 0; i < track().nNotes; ++i)
    if (groupOf(track().notes[i]) == g) return i;
  return -1;
}

// Another note within half a semitone of `pitch` sounds while note i does,
// or ends or starts within a moment of it (the same sound, which a split
// parted).
bool pitchSounds(uint32_t i, float pitch) {
  const NotesFound& n = track().notes[i];
  for (uint32_t j = 0; j < track().nNotes; ++j) {
    const NotesFound& m = track().notes[j];
    const HarmonicGroup* h = groupOf(m);
    if (j == i || !h || !h->frequency) continue;
    if (m.harmonicStartTime > n.harmonicEndTime + kTouching || m.harmonicEndTime < n.harmonicStartTime - kTouching)
      continue;
    if (std::fabs(getFloatSemitoneFromFrequency(static_cast<float>(medianFundamental(h)), 440.0f) - pitch) < kSamePitch)
      return true;
  }
  return false;
}

// Note i, short, is the attack of a higher note: one that starts with it,
// or after it but no later than it ends, and sounds at least until it ends.
bool attackOfNoteAbove(uint32_t i, double fundamental, float longest) {
  const NotesFound& n = track().notes[i];
  if (n.harmonicEndTime - n.harmonicStartTime > longest) return false;
  const float pitch = getFloatSemitoneFromFrequency(static_cast<float>(fundamental), 440.0f);
  for (uint32_t j = 0; j < track().nNotes; ++j) {
    const NotesFound& m = track().notes[j];
    const HarmonicGroup* h = groupOf(m);
    if (j == i || !h || !h->frequency) continue;
    if (m.harmonicStartTime > std::min(n.harmonicStartTime + kAttackLead, n.harmonicEndTime + kTouching) ||
        m.harmonicStartTime < n.harmonicStartTime - kAttackLag || m.harmonicEndTime < n.harmonicEndTime)
      continue;
    if (getFloatSemitoneFromFrequency(static_cast<float>(medianFundamental(h)), 440.0f) > pitch + kSamePitch)
      return true;
  }
  return false;
}

// Candidate c is a pure tone, or one pure beside the partials of a louder
// note above it, that opens a note above it (kLongestOpening) which sounds
// in its window and is still there.
bool opensSoundingNote(const Candidate& c) {
  for (const NoteOver& o : c.over)
    if (((c.pure && o.level >= kSoundingShare) || (o.pureBeside && o.level >= kLouderShare)) && noteOf(o.group) >= 0)
      return true;
  return false;
}

// The share of note i's span over which some note higher than `fundamental`
// sounds.
double shareUnderNotesAbove(uint32_t i, double fundamental) {
  const NotesFound& n = track().notes[i];
  const double length = n.harmonicEndTime - n.harmonicStartTime;
  if (!(length > 0)) return 0;
  const float pitch = getFloatSemitoneFromFrequency(static_cast<float>(fundamental), 440.0f);
  std::vector<std::pair<double, double>> over;
  for (uint32_t j = 0; j < track().nNotes; ++j) {
    const NotesFound& m = track().notes[j];
    const HarmonicGroup* h = groupOf(m);
    if (j == i || !h || !h->frequency) continue;
    const double from = std::max<double>(m.harmonicStartTime, n.harmonicStartTime);
    const double to = std::min<double>(m.harmonicEndTime, n.harmonicEndTime);
    if (to > from &&
        getFloatSemitoneFromFrequency(static_cast<float>(medianFundamental(h)), 440.0f) > pitch + kSamePitch)
      over.emplace_back(from, to);
  }
  std::sort(over.begin(), over.end());
  double covered = 0, reached = n.harmonicStartTime;
  for (const auto& [from, to] : over) {
    if (to <= reached) continue;
    covered += to - std::max(from, reached);
    reached = to;
  }
  return covered / length;
}

// Makes group g an octave higher: its fundamental doubles and its partial
// k takes what partial 2k held (the odd partials belong to other sounds).
void raiseOctave(HarmonicGroup* g) {
  for (int32_t b = g->startBlock; b < g->endBlock; ++b) {
    setHarmonicBlockFreq(g, 0, b, 2 * harmonicBlockFreq(g, 0, b));
    for (int k = 0; k < g->nHarmonics; ++k)
      for (int layer = 0; layer < g->nLayers; ++layer) {
        const int from = 2 * k + 1;
        const bool held = from < g->nHarmonics;
        setHarmonicBlockAmp(g, k, b, held ? harmonicBlockAmp(g, from, b, layer) : 0, layer);
        setHarmonicBlockPhase(g, k, b, held ? harmonicBlockPhase(g, from, b, layer) : kTQNoPhaseValue, layer);
      }
  }
}

}  // namespace

double TQFundamentalShare(const std::vector<float>& x, uint32_t rate, double f, int64_t centre, uint32_t window) {
  const std::vector<double> a = TQPartialAmplitudes(x, rate, f, centre, window);
  const double loudest = a.empty() ? 0 : *std::max_element(a.begin(), a.end());
  return loudest > 0 ? a[0] / loudest : 0;
}

double TQOctaveShare(const std::vector<float>& x, uint32_t rate, double f, int64_t centre, uint32_t window) {
  const std::vector<double> a = TQPartialAmplitudes(x, rate, f, centre, window);
  const double loudest = a.empty() ? 0 : *std::max_element(a.begin(), a.end());
  return loudest > 0 && a.size() > 1 ? a[1] / loudest : 0;
}

float TQLongestAttackTone(const std::vector<double>& a) {
  if (a.empty() || a[0] <= 0) return kLongestTransient;
  const double loudest = *std::max_element(a.begin(), a.end());
  if (pureTone(a)) return kLongestAttack;
  if (a.size() > 4 && (std::max_element(a.begin(), a.end()) - a.begin()) % 2 == 1 && a[2] < kOddShare * loudest &&
      a[4] < kOddShare * loudest)
    return kLongestSmear;
  return kLongestTransient;
}

double TQLoudestPartialClearOf(const std::vector<double>& a, double f, double over, uint32_t window, uint32_t rate) {
  if (a.empty() || !(a[0] > 0) || f <= 0 || over <= 0 || window == 0) return -1;
  const double lobe = kMainLobe * rate / window;  // Hz
  double loudest = 0;
  for (size_t h = 1; h < a.size(); ++h) {
    const double partial = (h + 1) * f;
    const double nearest = std::max(1.0, std::round(partial / over)) * over;
    if (std::fabs(partial - nearest) >= lobe) loudest = std::max(loudest, a[h] / a[0]);
  }
  return loudest;
}

uint32_t TQRootWindow(double f, double seconds, uint32_t rate) {
  if (f <= 0) return 0;
  const double length = std::min(std::max(seconds, kLeastPeriods / f), kLongestWindow);
  return static_cast<uint32_t>(length * rate + 0.5);
}

void TQRemoveSilentRoots() {
  std::vector<Candidate> list = candidates();
  measure(list);
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  for (const Candidate& c : list) {
    const bool silent = c.share >= 0 && c.share < kSilentShare;
    const bool unheard = c.share >= 0 && c.fundamental < kLowestPitch && c.share < kLowestPitchShare;
    const bool underLowestPitch = c.share >= 0 && c.fundamental < kLowestPitch;
    if (!silent && !unheard && c.longestAttack <= 0 && !underLowestPitch) continue;
    const int64_t i = noteOf(c.group);
    if (i < 0) continue;
    const auto index = static_cast<uint32_t>(i);
    const bool attack =
        (c.longestAttack > 0 && attackOfNoteAbove(index, c.fundamental, c.longestAttack)) || opensSoundingNote(c);
    const bool levelOfNotesAbove = underLowestPitch && shareUnderNotesAbove(index, c.fundamental) >= kCoveredShare;
    const bool thump = c.fundamental < kLowestShortPitch && attackOfNoteAbove(index, c.fundamental, kLongestOpening);
    if (!silent && !unheard && !attack && !levelOfNotesAbove && !thump) continue;
    const float octave = getFloatSemitoneFromFrequency(static_cast<float>(2 * c.fundamental), 440.0f);
    if (silent && c.octave && !pitchSounds(index, octave))
      raiseOctave(track().notes[index].pitch[0].harmonicGroup);
    else
      TQRemoveNoteAndGroups(index);
  }
  ensureTQNotesInChronologicalOrder(-1, {.assignChords = true});
}
