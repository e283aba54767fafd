// Note onsets from the wave itself (see note_onsets.h).
//
// The pass works in three steps so that the wave file's lock is never
// taken while the notes' lock is held: it notes, under the notes' lock,
// each note's fundamental and the stretch of wave before it; it reads
// those stretches; and, under the notes' lock again, it settles the starts
// of the notes that are still there as they were.
#include "harmonics/note_onsets.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio_io/playback_timebase.h"
#include "audio_io/wave_file.h"
#include "audio_io/work_waves.h"
#include "harmonics/note_cuts.h"
#include "harmonics/note_measures.h"
#include "runtime/paths.h"
#include "song/harmonic_group.h"
#include "song/note_blocks.h"
#include "song/note_order.h"
#include "song/note_queries.h"
#include "song/note_removal.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"

namespace {

constexpr int kLevelHarmonics = 6;         // partials whose power the level sums
constexpr double kHighestPartial = 0.45;   // of the rate: partials above are left out
constexpr double kLevelWindow = 0.04;      // s: the Hann window of a level
constexpr double kLookBack = 0.15;         // s before a note's start searched for its rise
constexpr double kPeakSpan = 0.08;         // s after the start whose peak the rise is measured against
constexpr double kFundamentalSpan = 0.05;  // s at the start whose median fundamental is the note's
constexpr double kRiseShare = 0.25;        // of the peak: below it the sound has not begun
constexpr double kHalfShare = 0.5;         // of the peak
constexpr double kSuddenRise = 0.005;      // s a sudden start takes from a quarter to a half in the window
constexpr double kDipShare = 0.5;          // of the peak: a dip this low parts two sounds of a pitch
constexpr double kClimb = 2.0;             // the level rises this much out of a dip going back
constexpr float kSamePitch = 0.5f;         // semitones
constexpr double kRestrikeSpan = 0.06;     // s either side of a start compared for a fresh stroke
constexpr double kRestrike = 1.5;          // a fresh stroke raises the level this much at least
constexpr double kStandOut = 1.3;          // and this much more than the level's own swells around it
constexpr double kSwellFloor = 0.25;       // a fall below this share of the level is the sound stopping, no swell
constexpr double kSwellSpan = 0.2;         // s after a start searched for the note's own swells
// A steady tone (a clarinet's, an organ pipe's) holds its level: before a
// note's start it swells by less than kSteadySwell, and after it grows back
// by less than kSteadyRegrowth, falling there only as its attack settles
// and as its short note ends. Those falls are no swells that a fresh stroke
// must stand out of. A sung or bowed tone's vibrato grows back 1.3-2.8
// times after the start; a tongued or re-bowed repeat of a steady wind or
// string tone rose 1.6 times and more out of its dip, while its note's end
// fell 2-4 times.
constexpr double kSteadySwell = 1.3;
constexpr double kSteadyRegrowth = 1.1;
// Semitones the pitch a note held swings over the stretch searched for its
// swells, from which it is a vibrato whose level may dip once a period (a
// bowed string's level does, as its partials sweep across the body's
// resonances): the swells of such a note are sought over a whole period
// either side beyond the span compared, which the reach alone may miss.
// A violin's held E5 swung about half a semitone and dipped 2.7 times every
// 0.195 s; a key struck again at a steady pitch does not swing.
constexpr double kVibratoSwing = 0.25;
// Crossings of the middle of that swing that make it a vibrato: about two
// periods of the slowest (5 Hz) in the half second searched, against the
// one crossing of a legato step that the fit followed as one note.
constexpr int kVibratoCrossings = 3;
// The foot of an attack: from the rise the search found, the level is
// followed back while it keeps falling, down to this share of the peak
// (30 dB). A soft attack (a flute's, a bowed string's) rises out of the
// silence by tens of decibels over tens of milliseconds, and the rise a
// quarter of the peak marks is only its upper part; deeper than this the
// level is mostly what sounded before, or the noise.
constexpr double kFootDepth = 0.0316;
// dB/s: the level rises at least this fast at every block of an attack
// followed back; a slower change is what sounded before (a partial of the
// note before lying on one of the note's, fading slowly).
constexpr double kFootClimb = 100.0;
// A tone that beats against the note's partials as it starts (an attack
// tone a third below in a bass) dips the level at them by up to about 8 dB
// several times in its first tenths of a second; the fit takes the note
// only once that tone fades. Where no other note sounds before the note,
// the search for its rise looks further back and passes such dips.
constexpr double kBeatLookBack = 0.3;  // s before a note's start searched where no other note sounds
constexpr double kBeatFloor = 0.316;   // of the peak: a beat's dip stays above it (10 dB)
constexpr double kBeatSpan = 0.06;     // s: a beat's dip lies below half the peak for less than this
// A note this near in pitch (semitones) that starts in the stretch before a
// note puts its attack into that note's level: the 40 ms window cannot part
// a partial from one a semitone or a tone off (less than its main lobe,
// 50 Hz, apart), and in fast runs of a piano the start was moved back onto
// the attack of the note before. A minor third apart the fundamentals are
// parted from about 265 Hz up. Only such a note's attack is kept out: a near
// note already sounding before the stretch only fades there, and leaving
// out its partials too cost legato clarinet lines their onsets. The same
// leak keeps a note from being split for a fresh stroke where a note this
// near starts or sounds: the next note a step up split the note before, in
// melodies and under a chord's upper partials.
constexpr float kNeighbourSemitones = 2.5f;
// A chord's tone the fit takes late: its partials sound from the chord's
// attack on, but the fit found it only once the other tones faded or let it
// through, up to about a second later.
constexpr double kChordLookBack = 1.0;     // s before a note's start searched for a chord's attack
constexpr double kChordAttackNear = 0.05;  // s: a rise this near another note's start is that chord's attack
constexpr double kChordWindow = 0.08;      // s: the Hann window of a chord's tone's level
constexpr double kChordSemitone = 1.5;     // semitones: a note this near one sounding with it is no chord's tone
constexpr double kChordHeld = 0.5;  // of the level at the fit's start: the level held at least this since the rise
constexpr double kMainLobe = 2.0;   // bins of the window either side of a partial that its level takes in
constexpr double kOctave = 2.0;     // a note starting with a chord's tone this far above it may lend it its rise

// Which of the partials of f (Hz) the level takes in (see TQPartialLevels)
// lie clear of the main lobe of a `window`-sample window around every
// partial of the fundamentals `neighbours` (Hz).
std::vector<bool> clearPartials(double f, uint32_t rate, uint32_t window, const std::vector<double>& neighbours) {
  const double lobe = kMainLobe * rate / window;  // Hz
  std::vector<bool> clear;
  for (int h = 1; h <= kLevelHarmonics && h * f < kHighestPartial * rate; ++h) {
    bool apart = true;
    for (double o : neighbours)
      if (o > 0 && std::fabs(h * f - std::max(1.0, std::round(h * f / o)) * o) < lobe) apart = false;
    clear.push_back(apart);
  }
  return clear;
}

// A note whose start may move, and the stretch of wave before it.
struct Candidate {
  const HarmonicGroup* group;
  double fundamental;       // Hz
  int32_t startBlock;       // the note's first track block
  int32_t firstBlock;       // the first block measured
  int32_t clearBlock = 0;   // from this block to its start no other note sounds
  int32_t peakEndBlock;     // blocks [startBlock, peakEndBlock) hold the peak
  int32_t endBlock;         // the end of the blocks measured, within its sound
  int64_t firstSample;      // of the samples read
  std::vector<float> wave;  // samples from firstSample on, while it is measured
  int32_t rise = -1;        // the block where its sound rose; -1 none found
  double restrike = 0;      // how far the level rises as it starts
  double swell = 1;         // how far the level swells and fades around that, at most
  int32_t chordRise = -1;   // the block of a chord's attack it began at; -1 none
  // Its pitch is a partial of a note that starts in the stretch (a chord's
  // bass with a tone on its sixth partial): every partial of the note is
  // one of that note's, and the level cannot tell their rises apart.
  bool hosted = false;
  // Hz: the fundamentals of the near pitches that start in the stretch.
  std::vector<double> neighbours = {};
  // The other notes that begin within kChordLookBack before the note and
  // still sound at its start (the chords it may belong to), with their
  // starts, and the fundamentals (Hz) of every other note sounding from the
  // earliest of them on, whose partials the note's level there leaves out.
  std::vector<std::pair<const HarmonicGroup*, int32_t>> attacks = {};
  std::vector<double> chordNeighbours = {};
};

TunewrightTrack& track() { return TQCurrentTrack(); }

HarmonicGroup* groupOf(const NotesFound& n) {
  if (n.nPitches != 1) return nullptr;
  HarmonicGroup* g = n.pitch[0].harmonicGroup;
  return g && !(g->flags & kTQGroupPercussive) && g->endBlock > g->startBlock ? g : nullptr;
}

// The median fundamental of a group's first blocks; 0 when none is known.
double openingFundamental(const HarmonicGroup* g, int32_t blocks) {
  return TQMedianFundamental(g, g->startBlock, g->startBlock + std::max(1, blocks));
}

// The pitch of a group: the median fundamental over all its blocks, so that
// the blocks a split leaves at the pitch of the note before, or caught
// between two pitches, do not decide it.
float pitchOf(const HarmonicGroup* g) {
  return getFloatSemitoneFromFrequency(static_cast<float>(openingFundamental(g, g->endBlock - g->startBlock)), 440.0f);
}

// The end block of note i's sound: its own end, carried on over the notes
// of its pitch that continue it one after another (the pieces the splits
// made of one sound).
int32_t soundEndBlock(uint32_t i) {
  const NotesFound& n = track().notes[i];
  const HarmonicGroup* g = groupOf(n);
  const float pitch = pitchOf(g);
  int32_t end = static_cast<int32_t>(sampleBlockFromTime(n.harmonicStartTime)) + (g->endBlock - g->startBlock);
  for (uint32_t j = i + 1; j < track().nNotes; ++j) {
    const NotesFound& m = track().notes[j];
    const int32_t start = static_cast<int32_t>(sampleBlockFromTime(m.harmonicStartTime));
    if (start > end + 1) break;  // the notes are in start order
    const HarmonicGroup* h = groupOf(m);
    if (!h || start < end - 1 || std::fabs(pitchOf(h) - pitch) > kSamePitch) continue;
    end = std::max(end, start + (h->endBlock - h->startBlock));
  }
  return end;
}

std::vector<Candidate> candidates() {
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  std::vector<Candidate> found;
  const double d = track().sampleBlockDuration;
  if (d <= 0) return found;
  const auto blocks = [d](double seconds) { return std::max<int32_t>(1, static_cast<int32_t>(seconds / d + 0.5)); };
  const int64_t half = static_cast<int64_t>(kLevelWindow * TQPlaybackRate() / 2) + 1;
  for (uint32_t i = 0; i < track().nNotes; ++i) {
    const NotesFound& n = track().notes[i];
    const HarmonicGroup* g = groupOf(n);
    if (!g) continue;
    const double f = openingFundamental(g, blocks(kFundamentalSpan));
    if (f <= 0) continue;
    Candidate c{g, f, static_cast<int32_t>(sampleBlockFromTime(n.harmonicStartTime)), 0, 0, 0, 0, 0, {}};
    // Where no other note sounds before it, the search reaches further back.
    c.clearBlock = std::max(0, c.startBlock - blocks(kBeatLookBack));
    for (uint32_t j = 0; j < track().nNotes; ++j) {
      const HarmonicGroup* h = groupOf(track().notes[j]);
      const auto start = static_cast<int32_t>(sampleBlockFromTime(track().notes[j].harmonicStartTime));
      if (j != i && h && start <= c.startBlock)
        c.clearBlock = std::max(c.clearBlock, std::min(c.startBlock, start + (h->endBlock - h->startBlock)));
    }
    c.firstBlock = std::max(0, std::min(c.startBlock - blocks(kLookBack), c.clearBlock));
    c.peakEndBlock = c.startBlock + std::min(blocks(kPeakSpan), g->endBlock - g->startBlock);
    c.endBlock = std::max(c.peakEndBlock, std::min(c.startBlock + blocks(kSwellSpan), soundEndBlock(i)));
    if (c.firstBlock >= c.startBlock) continue;
    c.firstSample = std::max<int64_t>(0, TQWorkWaveSampleOfBlock(c.firstBlock) - half);
    const float pitch = pitchOf(g);
    // The other notes' starts that may be a chord's attack it belongs to,
    // and every other note sounding from the earliest on.
    const auto others = [&](auto each) {
      for (uint32_t j = 0; j < track().nNotes; ++j) {
        const HarmonicGroup* h = groupOf(track().notes[j]);
        if (j == i || !h || std::fabs(pitchOf(h) - pitch) <= kSamePitch) continue;
        const auto start = static_cast<int32_t>(sampleBlockFromTime(track().notes[j].harmonicStartTime));
        each(h, start, start + (h->endBlock - h->startBlock));
      }
    };
    const int32_t chordFrom = std::max(0, c.startBlock - blocks(kChordLookBack));
    others([&](const HarmonicGroup* h, int32_t start, int32_t end) {
      if (start >= chordFrom && start < c.startBlock && end > c.startBlock) c.attacks.emplace_back(h, start);
    });
    if (!c.attacks.empty()) {
      int32_t earliest = c.startBlock;
      for (const auto& a : c.attacks) earliest = std::min(earliest, a.second);
      others([&](const HarmonicGroup* h, int32_t start, int32_t end) {
        const double other = openingFundamental(h, h->endBlock - h->startBlock);
        if (start < c.startBlock && end > earliest && other > 0) c.chordNeighbours.push_back(other);
      });
    }
    for (uint32_t j = 0; j < track().nNotes; ++j) {
      const HarmonicGroup* h = groupOf(track().notes[j]);
      if (j == i || !h) continue;
      const auto start = static_cast<int32_t>(sampleBlockFromTime(track().notes[j].harmonicStartTime));
      const float apart = std::fabs(pitchOf(h) - pitch);
      if (start < c.firstBlock || start >= c.startBlock || apart <= kSamePitch || apart > kNeighbourSemitones) continue;
      const double other = openingFundamental(h, h->endBlock - h->startBlock);
      if (other > 0) c.neighbours.push_back(other);
    }
    for (uint32_t j = 0; j < track().nNotes && !c.hosted; ++j) {
      const HarmonicGroup* h = groupOf(track().notes[j]);
      if (j == i || !h) continue;
      const auto start = static_cast<int32_t>(sampleBlockFromTime(track().notes[j].harmonicStartTime));
      if (start < c.firstBlock || start > c.startBlock) continue;
      for (int k = 2; k <= kLevelHarmonics; ++k)
        if (std::fabs(pitch - pitchOf(h) - 12.0 * std::log2(k)) <= kSamePitch) c.hosted = true;
    }
    found.push_back(std::move(c));
  }
  return found;
}

// How far a level swells over blocks [from, to): by as much as it both
// falls and grows back, so that a struck sound's decay, which only falls,
// is no swell.
double swellOf(const std::vector<double>& levels, int32_t from, int32_t to) {
  return std::min(TQLevelSwell(levels, from, to), TQLevelRegrowth(levels, from, to));
}

// Measures where a note's sound rose (-1 when its start stays where it
// is) and how far its level rises as it starts.
void measure(Candidate& c) {
  std::vector<int64_t> centres;
  for (int32_t b = c.firstBlock; b < c.endBlock; ++b) centres.push_back(TQWorkWaveSampleOfBlock(b) - c.firstSample);
  const uint32_t rate = TQWorkWaveRate();
  const auto window = static_cast<uint32_t>(kLevelWindow * rate);
  const std::vector<double> levels = TQPartialLevels(c.wave, rate, c.fundamental, window, centres, c.neighbours);
  const double d = track().sampleBlockDuration;
  const auto smear = static_cast<int32_t>(kSuddenRise / d + 0.5);
  const int32_t from = c.startBlock - c.firstBlock, peakEnd = c.peakEndBlock - c.firstBlock;
  const auto beatSpan = static_cast<int32_t>(kBeatSpan / d + 0.5);
  const int32_t k = TQRiseStart(std::vector<double>(levels.begin(), levels.begin() + peakEnd), from, peakEnd, smear,
                                c.clearBlock - c.firstBlock, beatSpan);
  // A rise found is carried back to the foot of its attack, unless the
  // level may be another note's whose partials hold all of this one's.
  const int32_t foot = k < 0 || c.hosted ? -1 : TQAttackFoot(levels, k, from, peakEnd, d, kLevelWindow);
  c.rise = k < 0 ? -1 : c.firstBlock + (foot >= 0 ? std::min(k, foot) : k);
  const int32_t span = std::max(1, static_cast<int32_t>(kRestrikeSpan / d + 0.5));
  c.restrike = TQStartRise(levels, from, span);
  // The swells of the sound before the start, and of the note after its
  // rise: a first swell of a vibrato has none before it to compare with.
  c.swell = TQSwellAroundStart(levels, from, span, c.endBlock - c.firstBlock);
}

// Where candidate c, a tone of a chord the fit took late, began: the
// chord's attack among `attacks` (blocks) that the level at its partials
// clear of the other tones' rose at and held from (see TQChordAttackStart);
// -1 when none. The level's own window is tried first, then a wider one
// that parts partials the first cannot (a low tone's from those of a
// neighbour a third away), when the first leaves no partial clear or finds
// no start. For a tone whose level rises as if struck where the fit took
// it, `starters` are the notes starting there, see TQLateChordToneStart.
int32_t chordToneStart(const Candidate& c, const std::vector<int32_t>& attacks, const std::vector<double>& starters) {
  const uint32_t rate = TQWorkWaveRate();
  const double d = track().sampleBlockDuration;
  const int32_t first =
      std::max(0, *std::min_element(attacks.begin(), attacks.end()) - static_cast<int32_t>(kLookBack / d + 0.5));
  const auto widest = static_cast<int64_t>(kChordWindow * rate / 2) + 1;
  const int64_t firstSample = std::max<int64_t>(0, TQWorkWaveSampleOfBlock(first) - widest);
  std::vector<float> wave;
  std::vector<int64_t> centres;
  for (int32_t b = first; b < c.peakEndBlock; ++b) centres.push_back(TQWorkWaveSampleOfBlock(b) - firstSample);
  std::vector<int32_t> at;
  for (int32_t a : attacks) at.push_back(a - first);
  const auto near = static_cast<int32_t>(kChordAttackNear / d + 0.5);
  const int32_t span = std::max(1, static_cast<int32_t>(kRestrikeSpan / d + 0.5));
  for (double seconds : {kLevelWindow, kChordWindow}) {
    const auto window = static_cast<uint32_t>(seconds * rate);
    std::vector<double> all = c.chordNeighbours;
    all.insert(all.end(), starters.begin(), starters.end());
    const std::vector<bool> clear = clearPartials(c.fundamental, rate, window, all);
    if (std::find(clear.begin(), clear.end(), true) == clear.end()) continue;
    if (wave.empty()) wave = TQReadWorkWave(firstSample, TQWorkWaveSampleOfBlock(c.peakEndBlock) + widest);
    if (wave.empty()) return -1;
    const int32_t k = TQLateChordToneStart(wave, rate, c.fundamental, window, centres, c.startBlock - first, at, near,
                                           span, c.chordNeighbours, starters);
    if (k >= 0) return first + k;
  }
  return -1;
}

// Reads each candidate's stretch of the work wave and measures it (a
// candidate whose wave cannot be read is dropped); the samples go once
// measured, so that a long recording's notes do not hold them all.
void readAndMeasure(std::vector<Candidate>& list) {
  const int64_t half = static_cast<int64_t>(kLevelWindow * TQPlaybackRate() / 2) + 1;
  for (Candidate& c : list) {
    c.wave = TQReadWorkWave(c.firstSample, TQWorkWaveSampleOfBlock(c.endBlock) + half);
    if (c.wave.empty()) {
      c.firstBlock = -1;
      continue;
    }
    measure(c);
    std::vector<float>().swap(c.wave);
  }
  std::erase_if(list, [](const Candidate& c) { return c.firstBlock < 0; });
  // A chord's attack is where its other notes' sound rose, which the fit
  // may have taken late too.
  const int32_t span = std::max(1, static_cast<int32_t>(kRestrikeSpan / track().sampleBlockDuration + 0.5));
  for (Candidate& c : list) {
    if (c.rise >= 0 || c.attacks.empty()) continue;
    // A tone whose level rises as if struck where the fit took it may take
    // that rise from the partials of a note starting there an octave or more
    // above it (a melody's note over the chord with its fundamental on one of
    // the tone's partials); it is still the chord's when the level at its
    // partials clear of those rises no more. A nearer note starting there is
    // more likely the next of a line than a melody over the tone.
    std::vector<double> starters;
    if (c.restrike >= kRestrike) {
      for (const Candidate& o : list)
        if (&o != &c && std::abs(o.startBlock - c.startBlock) <= span && o.fundamental >= kOctave * c.fundamental)
          starters.push_back(o.fundamental);
      if (starters.empty()) continue;
    }
    // A note a semitone from one sounding with it takes that note's level
    // through the window's side lobes: it is more likely that note's shadow
    // than a tone of the chord.
    if (std::any_of(c.chordNeighbours.begin(), c.chordNeighbours.end(),
                    [&](double o) { return std::fabs(12.0 * std::log2(c.fundamental / o)) <= kChordSemitone; }))
      continue;
    std::vector<int32_t> attacks;
    for (const auto& attack : c.attacks) {
      attacks.push_back(attack.second);
      const auto* group = attack.first;
      const auto other = std::find_if(list.begin(), list.end(), [&](const Candidate& o) { return o.group == group; });
      if (other != list.end() && other->rise >= 0) attacks.push_back(other->rise);
    }
    c.chordRise = chordToneStart(c, attacks, starters);
  }
  for (Candidate& c : list)
    if (c.chordRise >= 0) c.rise = c.chordRise;
}

// Whether the pitch a note held swings to and fro over centres [from, to)
// of `path` (one fundamental per centre, 0 where none is known), as a
// vibrato does: the semitones between the tenth and the ninetieth
// hundredth of its known values there (so that a block caught between two
// pitches as the fit settled does not count) reach kVibratoSwing, and it
// crosses from a third of that swing above its middle to a third below, or
// back, at least kVibratoCrossings times; a step to another pitch crosses
// once.
bool vibratoIn(const std::vector<double>& path, int32_t from, int32_t to) {
  std::vector<double> known;
  for (int32_t c = std::max(0, from); c < std::min(to, static_cast<int32_t>(path.size())); ++c)
    if (path[c] > 0) known.push_back(12.0 * std::log2(path[c]));
  if (known.size() < 2) return false;
  std::vector<double> sorted = known;
  std::sort(sorted.begin(), sorted.end());
  const size_t last = sorted.size() - 1;
  const double low = sorted[last / 10], high = sorted[last - last / 10], middle = (low + high) / 2;
  if (high - low < kVibratoSwing) return false;
  const double band = (high - low) / 6;
  int side = 0, crossings = 0;
  for (const double p : known) {
    const int now = p > middle + band ? 1 : p < middle - band ? -1 : 0;
    if (now != 0 && side != 0 && now != side) ++crossings;
    if (now != 0) side = now;
  }
  return crossings >= kVibratoCrossings;
}

// A note that may be struck afresh while it sounds, and where it is.
struct Sounding {
  const HarmonicGroup* group;
  double fundamental;               // Hz
  int32_t startBlock, endBlock;     // the note's track blocks
  std::vector<TQStroke> restrikes;  // where it is struck afresh, in blocks from its start
  std::vector<double> path;         // Hz: the fundamental the fit followed in each of its blocks (0: none)
  // Hz: the fundamentals of the notes a step or two away that sound with it.
  std::vector<double> neighbours = {};
};

std::vector<Sounding> soundings() {
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  std::vector<Sounding> found;
  const double d = track().sampleBlockDuration;
  if (d <= 0) return found;
  const int32_t least = 2 * static_cast<int32_t>(kRestrikeSpan / d + 0.5);
  for (uint32_t i = 0; i < track().nNotes; ++i) {
    const NotesFound& n = track().notes[i];
    const HarmonicGroup* g = groupOf(n);
    if (!g || g->endBlock - g->startBlock <= least) continue;
    const double f = openingFundamental(g, g->endBlock - g->startBlock);
    if (f <= 0) continue;
    const auto start = static_cast<int32_t>(sampleBlockFromTime(n.harmonicStartTime));
    Sounding s{g, f, start, start + (g->endBlock - g->startBlock), {}, {}};
    if (g->frequency) s.path.assign(g->frequency, g->frequency + (g->endBlock - g->startBlock));
    const float pitch = pitchOf(g);
    for (uint32_t j = 0; j < track().nNotes; ++j) {
      const HarmonicGroup* h = groupOf(track().notes[j]);
      if (j == i || !h) continue;
      const auto from = static_cast<int32_t>(sampleBlockFromTime(track().notes[j].harmonicStartTime));
      const float apart = std::fabs(pitchOf(h) - pitch);
      if (from >= s.endBlock || from + (h->endBlock - h->startBlock) <= s.startBlock || apart <= kSamePitch ||
          apart > kNeighbourSemitones)
        continue;
      const double other = openingFundamental(h, h->endBlock - h->startBlock);
      if (other > 0) s.neighbours.push_back(other);
    }
    found.push_back(std::move(s));
  }
  return found;
}

// Reads each note's stretch of the work wave and finds where it is struck
// afresh; the samples go once measured.
void findRestrikes(std::vector<Sounding>& list) {
  const uint32_t rate = TQWorkWaveRate();
  const auto window = static_cast<uint32_t>(kLevelWindow * rate);
  const int64_t half = window / 2 + 1;
  const double d = track().sampleBlockDuration;
  const int32_t span = std::max(1, static_cast<int32_t>(kRestrikeSpan / d + 0.5));
  const int32_t reach = std::max(span + 1, static_cast<int32_t>(kSwellSpan / d + 0.5));
  for (Sounding& s : list) {
    // The level is measured `span` + `reach` blocks either side of the note
    // too, so that a stroke near either end has its swells to be compared
    // with.
    const int32_t from = std::max(0, s.startBlock - span - reach), to = s.endBlock + span + reach;
    const int64_t first = std::max<int64_t>(0, TQWorkWaveSampleOfBlock(from) - half);
    const std::vector<float> wave = TQReadWorkWave(first, TQWorkWaveSampleOfBlock(to) + half);
    if (wave.empty()) continue;
    std::vector<int64_t> centres;
    // The fundamental the fit followed at each centre, none outside the note.
    std::vector<double> path;
    for (int32_t b = from; b < to; ++b) {
      centres.push_back(TQWorkWaveSampleOfBlock(b) - first);
      const int64_t k = b - s.startBlock;
      path.push_back(k >= 0 && k < static_cast<int64_t>(s.path.size()) ? s.path[k] : 0.0);
    }
    for (TQStroke k :
         TQStrokes(wave, rate, s.fundamental, window, centres, s.neighbours, span, reach, kRestrike, kStandOut, path)) {
      k.block += from - s.startBlock;  // blocks from the note's start
      if (k.block >= span && k.block <= s.endBlock - s.startBlock - span) s.restrikes.push_back(k);
    }
  }
}

// True when pitch `pitch` is one of the partials of pitch `other` (above
// its fundamental).
bool partialOf(float pitch, float other) {
  for (int k = 2; k <= kLevelHarmonics; ++k)
    if (std::fabs(pitch - other - 12.0 * std::log2(k)) <= kSamePitch) return true;
  return false;
}

// True when one of the partials of pitch `pitch` lies within a step or two
// of one of those of pitch `other` (or on it): the level's window does not
// keep them apart.
bool nearPartials(float pitch, float other) {
  for (int h = 1; h <= kLevelHarmonics; ++h)
    for (int k = 1; k <= kLevelHarmonics; ++k)
      if (std::fabs(pitch + 12.0 * std::log2(h) - other - 12.0 * std::log2(k)) <= kNeighbourSemitones) return true;
  return false;
}

// True when a rise of the level at the partials of pitch `pitch` at `time`
// may be another note's: one with partials near its own starts within
// `span` s of it, or one a step or two away or one that holds it among its
// partials sounds there (a louder neighbour's partials beat in the level's
// window; a host may be struck afresh, and this be its ghost). A note a
// step or two away that only sounds there is no cause when the rise is
// `clearOfNeighbours` (shown too by the level at the partials clear of
// those of such notes, which theirs lend nothing): a key repeated while
// the one a step away still rings.
bool anotherNotesRise(float pitch, double time, double span, bool clearOfNeighbours) {
  const double d = track().sampleBlockDuration;
  for (uint32_t j = 0; j < track().nNotes; ++j) {
    const NotesFound& m = track().notes[j];
    const HarmonicGroup* h = groupOf(m);
    if (!h) continue;
    const float other = pitchOf(h);
    const bool starts = std::fabs(m.harmonicStartTime - time) <= span;
    const double end = m.harmonicStartTime + (h->endBlock - h->startBlock) * d;
    const bool sounds = m.harmonicStartTime < time && end > time;
    const float step = std::fabs(other - pitch);
    if (step <= kSamePitch) continue;
    if (starts && nearPartials(pitch, other)) return true;
    if (sounds && ((step <= kNeighbourSemitones && !clearOfNeighbours) || partialOf(pitch, other))) return true;
  }
  return false;
}

// The note that holds group g; -1 when none does any more.
int64_t noteOf(const HarmonicGroup* g);

// Splits each note where its pitch is struck afresh, the latest stroke
// first so that the note keeps its index and start throughout. Returns the
// groups of the notes split off.
std::vector<const HarmonicGroup*> splitAtRestrikes(const std::vector<Sounding>& list, TQNotePitchMeasure& pitchMeasure) {
  std::vector<const HarmonicGroup*> struck;
  const double d = track().sampleBlockDuration;
  for (const Sounding& s : list) {
    const int64_t index = noteOf(s.group);
    if (index < 0 || static_cast<int32_t>(sampleBlockFromTime(track().notes[index].harmonicStartTime)) != s.startBlock)
      continue;
    const float pitch = pitchOf(s.group);
    for (auto k = s.restrikes.rbegin(); k != s.restrikes.rend(); ++k) {
      const double time = track().notes[index].harmonicStartTime + k->block * d;
      if (anotherNotesRise(pitch, time, kRestrikeSpan, k->clear)) continue;
      if (TQSplitNoteAtTimes(static_cast<uint32_t>(index), {static_cast<float>(time)}, pitchMeasure) >= 0)
        struck.push_back(groupOf(track().notes[index + 1]));
    }
  }
  return struck;
}

// Gives group g (of note blocks from 0) `count` blocks before its first:
// the first block's fundamental, and its amplitudes scaled by `share` of
// each new block. False when the memory cannot be had.
bool prependBlocks(HarmonicGroup* g, int32_t count, const std::vector<double>& share) {
  const int32_t length = g->endBlock - g->startBlock, grown = length + count;
  if (static_cast<uint32_t>(grown) > g->capacity &&
      !reallocateHarmonicGroupMemory(g, static_cast<uint32_t>(grown), g->harmonicPool == nullptr))
    return false;
  TQReformatPhaseAndAmpSmoothingLayers(g, grown);
  const int layers = std::max<uint8_t>(1, g->nLayers);
  for (HarmonicMultiple* h : g->harmonics) {
    if (!h || !h->amplitudes) continue;
    for (int k = 0; k < layers; ++k) {
      uint16_t* a = h->amplitudes + static_cast<size_t>(k) * grown;
      std::copy_backward(a, a + length, a + grown);
      for (int32_t j = 0; j < count; ++j)
        a[j] = static_cast<uint16_t>(std::clamp(std::lround(a[count] * share[j]), 0L, 65535L));
      if (h->phases) {
        uint16_t* p = h->phases + static_cast<size_t>(k) * grown;
        std::copy_backward(p, p + length, p + grown);
        std::fill(p, p + count, kTQNoPhase);
      }
    }
    if (h->startWfreq && static_cast<uint32_t>(grown) <= g->wfreqCapacity) {
      std::copy_backward(h->startWfreq, h->startWfreq + length, h->startWfreq + grown);
      std::fill(h->startWfreq, h->startWfreq + count, h->startWfreq[count]);
      if (h->endWfreq) {
        std::copy_backward(h->endWfreq, h->endWfreq + length, h->endWfreq + grown);
        std::fill(h->endWfreq, h->endWfreq + count, h->endWfreq[count]);
      }
    }
  }
  const auto shift = [&](auto* v) {
    if (!v) return;
    std::copy_backward(v, v + length, v + grown);
    std::fill(v, v + count, v[count]);
  };
  shift(g->frequency);
  shift(g->centre);
  shift(g->stereoPosition);
  g->endBlock += count;
  return true;
}

// Moves note n's start back by `count` blocks, its group g given those
// blocks first, rising evenly to its first block's level (see
// prependBlocks); false, changing nothing, when the group cannot grow.
bool startEarlier(NotesFound& n, HarmonicGroup* g, int32_t count) {
  std::vector<double> share(static_cast<size_t>(count));
  for (int32_t j = 0; j < count; ++j) share[j] = static_cast<double>(j + 1) / (count + 1);
  if (!prependBlocks(g, count, share)) return false;
  const float shift = static_cast<float>(count * track().sampleBlockDuration);
  n.harmonicStartTime -= shift;
  n.startTime -= shift * TQNoteDurationScale(&n);
  n.origStartTime -= shift;
  if (n.purifiedStartTime >= 0) n.purifiedStartTime = n.harmonicStartTime;
  return true;
}

// The note that holds group g; -1 when none does any more.
int64_t noteOf(const HarmonicGroup* g) {
  for (uint32_t i = 0; i < track().nNotes; ++i)
    if (groupOf(track().notes[i]) == g) return i;
  return -1;
}

// Settles the start of candidate c's note: moved back to block `to` where
// its sound rose, but not into a note of its pitch before it (up to that
// note's end). A note that a note of its pitch sounds on into keeps its
// start when the level rises there afresh (a re-attack); when it does not,
// the two are one sound, parted by a waver in its level or found twice by
// the fit: a note that lies within the one before gives it its partials,
// one that continues or outlasts it is joined onto it. A sung or bowed note
// swells and fades with its vibrato several times a second; a rise no
// larger than those swells is one of them, not a fresh stroke.
void settle(const Candidate& c, bool struckAfresh, TQNotePitchMeasure& pitchMeasure) {
  const int64_t index = noteOf(c.group);
  if (index < 0) return;
  NotesFound& n = track().notes[index];
  HarmonicGroup* g = groupOf(n);
  if (static_cast<int32_t>(sampleBlockFromTime(n.harmonicStartTime)) != c.startBlock) return;
  const float pitch = pitchOf(g);
  int32_t to = c.rise;
  for (uint32_t j = 0; j < track().nNotes; ++j) {
    const NotesFound& m = track().notes[j];
    const HarmonicGroup* h = groupOf(m);
    if (j == index || !h || m.harmonicStartTime >= n.harmonicStartTime) continue;
    const int32_t end = static_cast<int32_t>(sampleBlockFromTime(m.harmonicStartTime)) + (h->endBlock - h->startBlock);
    if (end < c.firstBlock) continue;  // ended before the stretch measured: it bounds nothing
    if (std::fabs(pitchOf(h) - pitch) > kSamePitch) continue;
    if (end >= c.startBlock) {
      if (struckAfresh || (c.restrike >= kRestrike && c.restrike >= kStandOut * c.swell)) return;
      // No fresh stroke: the same sound as the note before. A note it lies
      // within gets its partials; one it continues or outlasts is joined.
      const int32_t ownEnd = c.startBlock + (g->endBlock - g->startBlock);
      if (end > c.startBlock + 1 && ownEnd <= end)
        TQRemoveNoteMergingOvertones(static_cast<uint32_t>(index));
      else
        TQJoinNoteOnto(j, static_cast<uint32_t>(index), pitchMeasure);
      return;
    }
    to = std::max(to, end);
  }
  if (c.rise < 0) return;
  const int32_t count = c.startBlock - to;
  if (count < 1) return;
  startEarlier(n, g, count);
}

// The rise passes a quarter of the peak at block `quarter`: a slow rise
// began earlier, before it was loud enough to pass. Its start is found by
// carrying the rise from a quarter to a half of the peak back by as much
// again, less the `smear` blocks a sudden start takes to do the same.
int32_t extrapolatedStart(const std::vector<double>& levels, int32_t quarter, double peak, int32_t smear) {
  const auto size = static_cast<int32_t>(levels.size());
  int32_t half = quarter;
  while (half < size && levels[half] < kHalfShare * peak) ++half;
  if (half >= size) return quarter;
  return std::max(0, quarter - std::max(0, half - quarter - smear));
}

// How far before a sudden start (in windows) a Hann window is centred when
// a share `share` of the sound's full level reaches it: the window's weight
// over its last part, solved for the part (negative past the start).
double suddenStartLead(double share) {
  const auto weight = [](double part) { return part - std::sin(2.0 * M_PI * part) / (2.0 * M_PI); };
  double low = 0, high = 1;
  for (int k = 0; k < 40; ++k) {
    const double mid = (low + high) / 2;
    (weight(mid) < share ? low : high) = mid;
  }
  return 0.5 - low;
}

// Whether the dip at block `dip` in `levels` is a beat within one sound (two
// tones beating at its partials as it starts) rather than a gap between two:
// it stays within kBeatFloor of the peak, and the level lies below half the
// peak for fewer than `span` blocks around it.
bool isBeat(const std::vector<double>& levels, int32_t dip, double peak, int32_t span) {
  if (levels[dip] < kBeatFloor * peak) return false;
  const auto size = static_cast<int32_t>(levels.size());
  int32_t first = dip, end = dip;
  while (first > 0 && levels[first - 1] < kDipShare * peak) --first;
  while (end < size && levels[end] < kDipShare * peak) ++end;
  return end - first < span;
}

}  // namespace

namespace {

std::vector<double> hannWindow(uint32_t window) {
  std::vector<double> hann(window);
  for (uint32_t k = 0; k < window; ++k) hann[k] = 0.5 - 0.5 * std::cos(2.0 * M_PI * (k + 0.5) / window);
  return hann;
}

// The squared amplitude of each of the first partials of f in Hann window
// `hann` of x from sample `first` on (silence outside x), by Goertzel's
// recurrence at the partial's own frequency.
std::vector<double> partialPowers(const std::vector<float>& x, uint32_t rate, double f, const std::vector<double>& hann,
                                  int64_t first) {
  std::vector<double> powers;
  const int64_t size = static_cast<int64_t>(x.size());
  for (int h = 1; h <= kLevelHarmonics && h * f < kHighestPartial * rate; ++h) {
    const double w = 2.0 * M_PI * h * f / rate, coefficient = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t k = 0; k < hann.size(); ++k) {
      const int64_t at = first + static_cast<int64_t>(k);
      const double v = at >= 0 && at < size ? x[static_cast<size_t>(at)] * hann[k] : 0.0;
      const double s = v + coefficient * s1 - s2;
      s2 = s1;
      s1 = s;
    }
    powers.push_back(std::max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2));
  }
  return powers;
}

}  // namespace

bool TQStartNoteEarlier(uint32_t index, int32_t blocks) {
  if (index >= track().nNotes || blocks < 1) return false;
  NotesFound& n = track().notes[index];
  HarmonicGroup* g = groupOf(n);
  return g && startEarlier(n, g, blocks);
}

std::vector<float> TQReadWorkWave(int64_t first, int64_t end) {
  first = std::max<int64_t>(0, first);
  if (end <= first) return {};
  char16_t path[kPathMax];
  TQWorkWavePath(path, false, track().waveOwner == 0xFF ? g_TQCurrentTrack : track().waveOwner);
  std::vector<float> wave(static_cast<size_t>(end - first), 0.0f);
  wave.resize(TQLoadWAVSamplesIntoBuffer(path, static_cast<uint32_t>(first), static_cast<uint32_t>(end), wave.data()));
  return wave;
}

std::vector<double> TQPartialLevels(const std::vector<float>& x, uint32_t rate, double f, uint32_t window,
                                    const std::vector<int64_t>& centres, const std::vector<double>& neighbours) {
  std::vector<double> levels(centres.size(), 0.0);
  if (rate == 0 || f <= 0 || window < 2) return levels;
  std::vector<bool> clear = clearPartials(f, rate, window, neighbours);
  if (std::find(clear.begin(), clear.end(), true) == clear.end()) clear.assign(clear.size(), true);
  const std::vector<double> hann = hannWindow(window);
  for (size_t c = 0; c < centres.size(); ++c) {
    const std::vector<double> powers = partialPowers(x, rate, f, hann, centres[c] - window / 2);
    double power = 0;
    for (size_t h = 0; h < powers.size(); ++h)
      if (clear[h]) power += powers[h];
    levels[c] = std::sqrt(power) / window;
  }
  return levels;
}

std::vector<double> TQPartialAmplitudes(const std::vector<float>& x, uint32_t rate, double f, int64_t centre,
                                        uint32_t window) {
  std::vector<double> amplitudes;
  if (rate == 0 || f <= 0 || window < 2) return amplitudes;
  for (double p : partialPowers(x, rate, f, hannWindow(window), centre - window / 2))
    amplitudes.push_back(std::sqrt(p));
  return amplitudes;
}

double TQMedianFundamental(const HarmonicGroup* g, int32_t first, int32_t end) {
  std::vector<float> f;
  if (!g || !g->frequency) return 0;
  for (int32_t b = std::max(first, g->startBlock); b < std::min(end, g->endBlock); ++b)
    if (g->frequency[b - g->startBlock] > 0) f.push_back(g->frequency[b - g->startBlock]);
  if (f.empty()) return 0;
  std::nth_element(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(f.size() / 2), f.end());
  return f[f.size() / 2];
}

int32_t TQRiseStart(const std::vector<double>& levels, int32_t from, int32_t peakEnd, int32_t smear, int32_t beatsFrom,
                    int32_t beatSpan) {
  const auto size = static_cast<int32_t>(levels.size());
  if (from <= 0 || from >= size) return -1;
  double peak = *std::max_element(levels.begin() + from, levels.begin() + std::clamp(peakEnd, from + 1, size));
  if (levels[from] < kRiseShare * peak) {
    // The fit took the note before its sound rose (the previous note's
    // release read as its start): the rise is where the level passes a
    // quarter after `from`, and only a slow rise that began before `from`
    // moves the start back.
    int32_t quarter = from;
    while (quarter < size && levels[quarter] < kRiseShare * peak) ++quarter;
    const int32_t start = extrapolatedStart(levels, quarter, peak, smear);
    return start < from ? start : -1;
  }
  // The lowest level below the one at `from` passed so far; a level that
  // only rises going back (a decaying sound taken late) is no dip.
  int32_t top = from, dip = from;
  for (int32_t k = from; k > 0; --k) {
    const double earlier = levels[k - 1];
    if (earlier < kRiseShare * peak) return extrapolatedStart(levels, k, peak, smear);
    if (levels[k] < levels[dip]) dip = k;
    if (dip != top && earlier > kClimb * levels[dip]) {
      if (dip < beatsFrom || !isBeat(levels, dip, peak, beatSpan)) return levels[dip] <= kDipShare * peak ? dip : -1;
      top = dip = k - 1;  // a beat in the one sound: the search goes on before it
    }
    peak = std::max(peak, earlier);
  }
  return -1;
}

int32_t TQAttackFoot(const std::vector<double>& levels, int32_t rise, int32_t from, int32_t peakEnd, double block,
                     double window) {
  const auto size = static_cast<int32_t>(levels.size());
  if (rise < 0 || rise >= size || from < 0 || from >= size || block <= 0 || window <= 0) return -1;
  const double peak = *std::max_element(levels.begin() + from, levels.begin() + std::clamp(peakEnd, from + 1, size));
  const double floor = kFootDepth * peak;
  if (!(levels[rise] > floor)) return -1;
  int32_t k = rise;
  const double fall = std::pow(10.0, -kFootClimb * block / 20.0);  // the least fall a block, going back
  while (k > 0 && levels[k - 1] < fall * levels[k] && levels[k] > floor) --k;
  // The block the level passes the depth at, between blocks k and k + 1, or
  // k itself where the level stopped falling above it.
  double at = k, share = levels[k] / peak;
  if (levels[k] < floor) {
    at = k + (floor - levels[k]) / (levels[k + 1] - levels[k]);
    share = kFootDepth;
  }
  if (share <= 0) return -1;
  return static_cast<int32_t>(std::ceil(at + suddenStartLead(share) * window / block - 1e-9));
}

int32_t TQChordAttackStart(const std::vector<double>& levels, int32_t from, const std::vector<int32_t>& attacks,
                           int32_t near) {
  const auto size = static_cast<int32_t>(levels.size());
  if (from <= 0 || from >= size || attacks.empty()) return -1;
  // The level at the start: the lowest just after it, so that a beat of the
  // partials there does not set it (a fresh stroke there raises it above
  // the level before, which then does not hold).
  const double level = *std::min_element(levels.begin() + from, levels.begin() + std::min(size, from + near + 1));
  if (level <= 0) return -1;
  // Back over the blocks where the level holds, then on to where it was low.
  int32_t held = from;
  while (held > 0 && levels[held - 1] >= kChordHeld * level) --held;
  // The rise out of a low level (a quarter of the height the level rose to
  // or less) within `near` blocks before that; the tone sounded on before
  // when there is none.
  const double height = *std::max_element(levels.begin() + held, levels.begin() + from + 1);
  int32_t low = held - 1;
  while (low >= 0 && low >= held - near && levels[low] >= kRiseShare * height) --low;
  if (low < 0 || low < held - near) return -1;
  // The rise: where the level passes half its height after it, about where
  // the window is half over the attack.
  int32_t rise = low;
  while (rise < from && levels[rise] < kHalfShare * height) ++rise;
  if (rise >= from) return -1;
  const bool chord = std::any_of(attacks.begin(), attacks.end(), [&](int32_t a) { return std::abs(a - rise) <= near; });
  return chord ? rise : -1;
}

int32_t TQLateChordToneStart(const std::vector<float>& wave, uint32_t rate, double f, uint32_t window,
                             const std::vector<int64_t>& centres, int32_t from, const std::vector<int32_t>& attacks,
                             int32_t near, int32_t span, const std::vector<double>& neighbours,
                             const std::vector<double>& starters) {
  std::vector<double> all = neighbours;
  all.insert(all.end(), starters.begin(), starters.end());
  const std::vector<double> levels = TQPartialLevels(wave, rate, f, window, centres, all);
  if (!starters.empty() && TQStartRise(levels, from, span) >= kRestrike) return -1;
  return TQChordAttackStart(levels, from, attacks, near);
}

double TQLevelSwell(const std::vector<double>& levels, int32_t from, int32_t to) {
  const int32_t first = std::max(0, from), end = std::min(to, static_cast<int32_t>(levels.size()));
  double swell = 1;
  for (int32_t i = first; i < end; ++i)
    for (int32_t j = i + 1; j < end; ++j)
      if (levels[j] >= kSwellFloor * levels[i] && levels[j] > 0) swell = std::max(swell, levels[i] / levels[j]);
  return swell;
}

double TQLevelRegrowth(const std::vector<double>& levels, int32_t from, int32_t to) {
  const int32_t first = std::max(0, from), end = std::min(to, static_cast<int32_t>(levels.size()));
  double regrowth = 1;
  for (int32_t i = first; i < end; ++i)
    for (int32_t j = i + 1; j < end; ++j)
      if (levels[i] >= kSwellFloor * levels[j] && levels[i] > 0) regrowth = std::max(regrowth, levels[j] / levels[i]);
  return regrowth;
}

double TQSwellAroundStart(const std::vector<double>& levels, int32_t from, int32_t span, int32_t end) {
  const double before = TQLevelSwell(levels, 0, from - span);
  // After the start of a steady tone, only what both falls and grows back
  // is a swell: its other falls are its attack settling or its note ending.
  const bool steady = before < kSteadySwell && TQLevelRegrowth(levels, from + span, end) < kSteadyRegrowth;
  return std::max(before, steady ? swellOf(levels, from + span, end) : TQLevelSwell(levels, from + span, end));
}

std::vector<int32_t> TQRestrikes(const std::vector<double>& levels, int32_t span, int32_t reach, double rise,
                                 double standOut) {
  std::vector<int32_t> found;
  const auto size = static_cast<int32_t>(levels.size());
  if (span < 1) return found;
  for (int32_t k = span; k + span < size; ++k) {
    const double dip = levels[k];
    const auto before = levels.begin() + (k - span), after = levels.begin() + (k + span + 1);
    if (*std::min_element(before, levels.begin() + k) <= dip || *std::min_element(levels.begin() + k + 1, after) < dip)
      continue;  // not the lowest level around
    const double high = *std::max_element(levels.begin() + k + 1, after);
    if (high <= 0 || high < rise * dip) continue;
    const double swell = std::max(swellOf(levels, k - reach, k - span), swellOf(levels, k + span, k + reach));
    if (dip > 0 && high < standOut * swell * dip) continue;  // no more than one of its swells
    int32_t at = k + 1;
    while (levels[at] < dip + kRiseShare * (high - dip)) ++at;
    if (at < span || at > size - span || (!found.empty() && at - found.back() < span)) continue;
    found.push_back(at);
  }
  return found;
}

std::vector<TQStroke> TQStrokes(const std::vector<float>& x, uint32_t rate, double f, uint32_t window,
                                const std::vector<int64_t>& centres, const std::vector<double>& neighbours,
                                int32_t span, int32_t reach, double rise, double standOut,
                                const std::vector<double>& path) {
  std::vector<TQStroke> strokes;
  const std::vector<double> levels = TQPartialLevels(x, rate, f, window, centres);
  // Where the pitch swings, the swells are sought over a whole period of
  // the vibrato beyond the span compared (see kVibratoSwing).
  const std::vector<int32_t> overPeriods =
      path.empty() ? std::vector<int32_t>{} : TQRestrikes(levels, span, span + reach, rise, standOut);
  for (int32_t k : TQRestrikes(levels, span, reach, rise, standOut)) {
    const bool vibrato = vibratoIn(path, k - span - reach, k + span + reach);
    if (vibrato &&
        std::none_of(overPeriods.begin(), overPeriods.end(), [&](int32_t o) { return std::abs(o - k) < span; }))
      continue;
    strokes.push_back({k, false});
  }
  // A level that leaves no partial out is the one above; one that leaves
  // out half of them or more rests on a few weak upper partials, whose
  // swells are no measure of the note's (the pitch lies within a semitone
  // of a neighbour's, or between two).
  const std::vector<bool> clear = clearPartials(f, rate, window, neighbours);
  const auto partials = static_cast<std::ptrdiff_t>(clear.size());
  const auto kept = std::count(clear.begin(), clear.end(), true);
  if (strokes.empty() || kept == partials || 2 * kept <= partials) return strokes;
  const std::vector<int32_t> shown =
      TQRestrikes(TQPartialLevels(x, rate, f, window, centres, neighbours), span, reach, rise, standOut);
  for (TQStroke& s : strokes)
    s.clear = std::any_of(shown.begin(), shown.end(), [&](int32_t k) { return std::abs(k - s.block) < span; });
  return strokes;
}

double TQStartRise(const std::vector<double>& levels, int32_t from, int32_t span) {
  const auto size = static_cast<int32_t>(levels.size());
  if (from < 0 || from >= size) return 0;
  int32_t low = from;
  for (int32_t b = from + 1; b <= std::min(from + span / 2, size - 1); ++b)
    if (levels[b] < levels[low]) low = b;
  return std::max(TQLevelRise(levels, from, span), TQLevelRise(levels, low, span));
}

double TQLevelRise(const std::vector<double>& levels, int32_t at, int32_t span) {
  const auto size = static_cast<int32_t>(levels.size());
  if (at < 0 || at >= size || span < 1) return 0;
  const double low = *std::min_element(levels.begin() + std::max(0, at - span), levels.begin() + at + 1);
  const double high = *std::max_element(levels.begin() + at, levels.begin() + std::min(size, at + span));
  if (high <= 0) return 0;
  return low > 0 ? high / low : std::numeric_limits<double>::infinity();
}

void TQBackdateNoteOnsets(TQNotePitchMeasure& pitchMeasure) {
  std::vector<Sounding> sounding = soundings();
  std::vector<const HarmonicGroup*> struck;
  findRestrikes(sounding);
  {
    NTLockGuard lock(TQNotesGroupsNoiseMutex);
    struck = splitAtRestrikes(sounding, pitchMeasure);
    ensureTQNotesInChronologicalOrder(-1, {.assignChords = true});
  }
  std::vector<Candidate> list = candidates();
  if (list.empty()) return;
  readAndMeasure(list);
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  for (const Candidate& c : list)
    settle(c, std::find(struck.begin(), struck.end(), c.group) != struck.end(), pitchMeasure);
  ensureTQNotesInChronologicalOrder(-1, {.assignChords = true});
}
