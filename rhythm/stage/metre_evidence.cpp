// The tempo and first downbeat of a track's bars from the evidence of its
// notes (metre_evidence.h). Every tempo and every onset of the first bar as
// the downbeat are scored by how well the accented onsets fall on the
// positions of the metre; the best few, at the tempo found, half of it and
// twice it (in a compound metre a third and three times it too), each with
// its downbeat on every half beat of the bar, are then scored again with
// what marks a bar start: a change of harmony, the lowest bass note and
// accented onsets (chords, long notes) at the downbeat rather than in the
// middle of the bar, less a little for a quarter note far from the tempo
// music is usually written at and for notes that, with the rest after
// them, last a bar and a half or more (a level twice as fast as the music
// makes the notes that end its phrases that long), and more a little for
// onsets between the beats (music moves in divisions of its beat); in a
// compound metre a level whose beats the onsets halve rather than divide
// in three is not chosen. A single line whose notes fall on the beats and hardly ever
// between them has beats half as long as the music's: its running notes
// are the division of the beat, so the bars become twice as long; a single
// line's downbeat is then found without the marks of harmony. The downbeat
// at the tempo chosen is then the place of the bar whose bars the onsets,
// the bar marks and the end of the music (the last note ends the last bar)
// support best. Last, bars whose starts alternate between clearly marked
// and hardly marked, or between a bass note and none, or between a note
// held through them and none, are half bars: the bars become twice as
// long.
#include "rhythm/stage/metre_evidence.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace MetreEvidence {
namespace {

// Tempi tried (beats of the metre a minute, in steps of 1 %), the seconds
// of music judged, the distance within which an onset falls on a position
// of the metre, the weights of the downbeat, the other beats and their
// divisions, and the onsets within which notes sound together.
constexpr double kLowTempo = 40.0, kHighTempo = 200.0, kTempoStep = 1.01;
constexpr double kSpan = 20.0;       // seconds
constexpr double kTolerance = 0.07;  // seconds
constexpr double kDownbeatWeight = 1.0, kBeatWeight = 0.5, kDivisionWeight = 0.2;
constexpr double kTogether = 0.05;  // seconds
constexpr unsigned kLeastEvents = 8;
constexpr std::size_t kRefinedCandidates = 20;  // of the coarse pass
constexpr int kRefineSteps = 10;                // either way, of kRefineStep
constexpr double kRefineStep = 0.001;           // of the tempo
constexpr int kPickupSteps = 3;                 // either way, of kRefineStep
constexpr int kPickupShifts = 14;               // either way, within kTolerance
constexpr double kPickupMargin = 0.02;          // of the score
// A piece ends with its bar: its last note is written to the final
// barline. The end found lies after the written end by the note's release,
// and a downbeat whose final barline lies a beat from there loses
// kEndWeight of its score: one vote beside the onsets' fit and the bar
// marks, which often cannot tell a downbeat from the beat before or after
// it in a line of running notes. The release runs from next to nothing (a
// plucked bass) to over half a second (a voice, strings in a hall), and
// the tune's own notes show it: a note played legato is found ending past
// the next onset by about its release, a staccato note or one before a
// rest ends before the next onset. The release is the overlap of a note
// and the next onset that kReleaseShare of the notes reach, and at least
// kRelease; a tune whose notes do not overlap (staccato, or notes from a
// list) keeps that least release. An overlap of more than half a beat is
// a note held on under the next ones (a chord under a melody), not a
// release: the end vote takes off at most half a beat.
constexpr double kRelease = 0.1;        // seconds
constexpr double kReleaseShare = 0.25;  // of the notes, those overlapping the next onset most
constexpr double kEndWeight = 0.1;  // of the score, a beat
// How much the bar marks count against the onsets' fit, a bass note at the
// downbeat against a change of harmony, and the pitch below which a note
// is a bass note (its harmony weighs twice).
constexpr double kMarkWeight = 0.2;
constexpr double kBassWeight = 0.3;
constexpr int kBassPitch = 55;
constexpr double kBassReach = 0.1;     // seconds from the downbeat
constexpr double kAccentWeight = 0.3;  // of the accent at a bar start against the strongest
// Bars whose starts alternate between marks this far apart (and this many
// times stronger) are half bars, unless twice as long would
// be slower than the slowest tempo halved, or bars twice as long would fit
// the onsets with less than this share of the fit: bars of a melody over
// chords that change every other bar, or of phrases two bars long, keep
// their length when the onsets do not fall on the grid of the longer bar.
constexpr double kAlternation = 0.15, kAlternationRatio = 1.6, kAlternationShare = 0.7;
// That clear alternation halves the bars only where the clearly marked
// starts are those from the first downbeat on (the music opens a bar) and
// the weaker starts are hardly marked: where the weaker change harmony by
// this much or more (with their accent) they start bars of their own, and
// the alternation is that of phrases two bars long, not of half bars.
constexpr double kMarkedStart = 0.5;
// Or alternate a little (this many times stronger) where bars twice as
// long fit the onsets with this share of the fit.
constexpr double kSomeAlternationRatio = 1.25, kSlowerShare = 0.9;
// Or where a bass note starts at this share or more of the bar starts of
// one parity and at no more than this share as many of the other: the
// bass under a chord a bar half as long. The analysis misses or finds
// late about half of the bass notes and now and then finds a held bass
// note again under the chord (measured: 0.43 to 0.57 against 0 to 0.12 in
// such music, against 0.33 to 1.0 at both parities, the weaker at least
// half the stronger, where a bass note starts every bar).
constexpr double kBassAlternation = 0.35, kBassAbsent = 1.0 / 3;
// Or where a note is held alone through at least this many bar starts of
// one parity, with no onset there, and through none of the other: a note
// held over the middle of a bar is common, one held over the barline is
// not (a tie over the barline now and then, which comes at either parity).
// A chord held on is not counted: harmony lasts over a barline as often
// as over the middle of a bar.
constexpr unsigned kHeldThrough = 3;
constexpr double kHeldBeyond = 0.05;  // of the bar: how far past the start a held note sounds on
constexpr double kSlowestHalvedTempo = 55.0;  // beats of the metre a minute
// A melody's running notes divide its beat: a single line (chords at no
// more than this share of its onsets) whose onsets on the grid of the
// metre fall between the beats at less than this share has been read with
// its divisions as beats, and its bars are half bars. A melody at its own
// tempo runs between the beats at a quarter to two thirds of its onsets
// (measured), a melody read at twice its tempo at a tenth at most; chords
// struck on the beats are left out, since an accompaniment keeps to the
// beat whatever the tempo.
// A line running in equal notes throughout tells nothing of which level
// is the beat (the usual tempo decides); one that also holds notes for two
// beats or more, at least this many, has levels to tell apart.
constexpr double kRunningBetween = 0.15;
constexpr double kSingleLineChords = 0.25;
constexpr unsigned kLeastLongNotes = 3;
// Of the bar, half of it and twice it, the onsets' fit and the bar marks
// often differ by less than the choice matters: running eighths fit bars
// half as long as well as their own, long notes bars twice as long. Music
// is mostly written with the quarter note near 100 a minute, so in that
// choice each level loses this much of its score for the square of the
// octaves its quarter note lies from there: a level twice (or three times)
// as fast or slow as the music wins only where its evidence is clearly the
// better.
constexpr double kUsualQuarters = 100.0;  // quarter notes a minute
constexpr double kUsualTempoWeight = 0.1;
// A phrase ends on a note that fills its bar or runs into the next, with
// the rest after it; a note and its rest that last a bar and a half or
// more are rare. Read at twice the music's tempo, every note lasts twice
// as many bars, and the held notes that end phrases run over two bars: of
// the levels, each loses this much for the share of its onsets that no
// other onset follows within kLongBars bars.
constexpr double kLongBars = 1.5;
constexpr double kLongWeight = 2.5;
// A melody moves in divisions of its beat: of the levels of a single line,
// the one whose beats its notes divide is the likelier beat. Each level
// gains this much for the share of its onsets on the grid that fall
// between its beats, up to kDividedShare: at the faster of two levels the
// divisions are read as beats and few onsets fall between them, at the
// music's own a quarter to two thirds do; past that share a level is no
// likelier (a slower level puts the music's beats between its own). Chords
// struck on the beats tell nothing of it: an accompaniment keeps to the
// beat whatever the tempo.
constexpr double kDividedWeight = 0.5, kDividedShare = 0.4;
constexpr double kSameLevel = 0.03;  // of the tempo: bars judged as one level
constexpr double kNoLevel = -1e9;    // the score of a level that is none of the metre
constexpr double kEarly = 0.1;       // seconds a downbeat may precede the first onset
constexpr double kSameTime = 0.002;  // seconds
// A barline on the grid: onsets within this share of a grid step and these
// seconds of a position count (late onsets included), at least this many,
// and the barline moves at most this far from its expected time.
constexpr double kGridReachShare = 0.4;
constexpr double kGridReach = 0.2;  // seconds
constexpr std::size_t kGridLeastOnsets = 3;
constexpr double kGridMostShift = 0.15;  // seconds
constexpr double kGridPull = 0.5;        // of the shift
// The tempo of the grid comes from the onsets of this many bars before a
// barline. A performance at a steady tempo keeps its bar length within
// about this share of the opening one: the onsets move the bar length
// further only as far as they agree beyond their scatter.
constexpr int kGridBars = 3;
constexpr double kSteadyTempo = 0.005;  // of the bar length
// A later onset at a grid position stands for the stroke there in place of
// the first when it lies this many times nearer the position.
constexpr double kStrayNearer = 2.0;

// One onset of the music: the notes that start within kTogether of each
// other, their accent and their lowest pitch (INT_MAX when none is known).
struct Onset {
  float time;
  double accent;
  int lowest;
  unsigned notes;  // how many notes start together there
};

// The onsets on the grid of the metre (beats and their divisions) of some
// bars: how many, how many of them fall between the beats, how many are
// chords, and how many are followed by none for two beats or more.
struct GridOnsets {
  unsigned onGrid = 0, between = 0, chords = 0, held = 0;

  // The share of them that falls between the beats (0 where none is on the
  // grid).
  double shareBetweenBeats() const { return onGrid ? static_cast<double>(between) / onGrid : 0.0; }
  // Whether they are those of one line: chords no more than
  // kSingleLineChords of them.
  bool singleLine() const { return onGrid > 0 && chords <= kSingleLineChords * onGrid; }
  // Whether they are those of a single line that also holds notes: at
  // least kLeastLongNotes followed by none for two beats or more.
  bool lineWithLongNotes() const { return singleLine() && held >= kLeastLongNotes; }
  // Whether they are those of a single line with long notes that keeps to
  // the beats: fewer than kRunningBetween of them between the beats.
  bool lineOnTheBeats() const { return lineWithLongNotes() && between < kRunningBetween * onGrid; }
};

// The release of the notes (in order of start): of the notes that start
// together (within kTogether), the latest end, past the start of the next
// such onset; the overlap that kReleaseShare of the onsets reach, and at
// least kRelease.
double releaseOf(const std::vector<Note>& notes) {
  std::vector<double> starts, ends;
  for (const Note& n : notes) {
    if (n.importance == 0.0f) continue;
    if (!starts.empty() && n.start - starts.back() < kTogether) {
      ends.back() = std::max(ends.back(), static_cast<double>(n.end));
      continue;
    }
    starts.push_back(n.start);
    ends.push_back(n.end);
  }
  if (starts.size() < 2) return kRelease;
  std::vector<double> overlaps;
  for (std::size_t i = 0; i + 1 < starts.size(); ++i) overlaps.push_back(ends[i] - starts[i + 1]);
  const auto at = overlaps.begin() + static_cast<std::ptrdiff_t>((1 - kReleaseShare) * (overlaps.size() - 1));
  std::nth_element(overlaps.begin(), at, overlaps.end());
  return std::max(kRelease, *at);
}

class Evidence {
 public:
  Evidence(const std::vector<Note>& notes, const Talvest::CTimeSig& sig) : notes_(notes), sig_(sig) {
    for (const Note& n : notes_)
      if (n.importance != 0.0f) {
        strongest_ = std::max(strongest_, static_cast<double>(n.importance));
        longest_ = std::max(longest_, static_cast<double>(n.end - n.start));
        end_ = std::max(end_, static_cast<double>(n.end));
      }
    musicEnd_ = end_;
    release_ = releaseOf(notes_);
    collectOnsets();
    for (const Onset& o : onsets_) strongestOnset_ = std::max(strongestOnset_, o.accent);
    if (!onsets_.empty()) until_ = onsets_.front().time + kSpan;
    end_ = std::min(end_, until_);
  }

  const std::vector<Onset>& onsets() const { return onsets_; }
  double barLength(double tempo) const { return 60.0 / tempo * std::max(1, sig_.numBeats()); }

  // What bars `length` long lose for a quarter note away from the usual
  // tempo (kUsualQuarters), by the square of the octaves between them.
  double unusualTempo(double length) const {
    const double quarters = sig_.numerator() * 4.0 / std::max(1, sig_.denominator()) * 60.0 / length;
    const double octaves = std::log2(quarters / kUsualQuarters);
    return kUsualTempoWeight * octaves * octaves;
  }

  // What bars `length` long lose for notes held long (kLongWeight for the
  // share of the onsets judged that no onset follows within kLongBars
  // bars).
  double longNotes(double length) const {
    unsigned judged = 0, held = 0;
    for (std::size_t i = 0; i + 1 < onsets_.size() && onsets_[i + 1].time <= until_; ++i, ++judged)
      if (onsets_[i + 1].time - onsets_[i].time >= kLongBars * length) ++held;
    return judged ? kLongWeight * held / judged : 0.0;
  }

  // How well the onsets fit bars `length` long with a downbeat at
  // `downbeat`: the accents weighted by the closeness to their nearest
  // position of the metre and by its level, as a share of all accents, less
  // the share onsets at random times would reach. The random share grows
  // as the bars shorten, so that faster bars win only on onsets that fit
  // them better, not by having more positions to fall on.
  double fit(double length, double downbeat) const {
    const int beats = std::max(1, sig_.numBeats());
    const int divisions = sig_.isCompound() ? 3 : 2;
    const int perBar = beats * divisions;
    const double step = length / perBar;
    double sum = 0, total = 0;
    for (const Onset& o : onsets_) {
      if (o.time > until_) break;
      const double x = (o.time - downbeat) / step;
      const double nearest = std::round(x);
      const double closeness = std::max(0.0, 1 - std::fabs(x - nearest) * step / kTolerance);
      const long position = ((static_cast<long>(nearest) % perBar) + perBar) % perBar;
      const double level = position == 0 ? kDownbeatWeight : position % divisions == 0 ? kBeatWeight : kDivisionWeight;
      sum += o.accent * closeness * level;
      total += o.accent;
    }
    if (!(total > 0)) return 0;
    const double levels = kDownbeatWeight + kBeatWeight * (beats - 1) + kDivisionWeight * beats * (divisions - 1);
    return sum / total - levels * kTolerance / length;
  }

  // Whether the beats of bars `length` long from `downbeat`, in a compound
  // metre, are divided in two rather than in three: of the onsets between
  // the beats, more lie at half a beat than at a third or two thirds of it.
  // A compound beat is felt as three eighths; onsets that halve it are
  // those of a beat a third shorter, read as dotted.
  bool beatsDivideInTwo(double length, double downbeat) const {
    if (!sig_.isCompound()) return false;
    const double beat = length / std::max(1, sig_.numBeats());
    unsigned thirds = 0, halves = 0;
    for (const Onset& o : onsets_) {
      if (o.time > until_) break;
      const double x = (o.time - downbeat) / beat;
      const double into = (x - std::floor(x)) * beat;
      if (into < kTolerance || beat - into < kTolerance) continue;
      if (std::fabs(into - beat / 3) < kTolerance || std::fabs(into - 2 * beat / 3) < kTolerance)
        ++thirds;
      else if (std::fabs(into - beat / 2) < kTolerance)
        ++halves;
    }
    return halves > thirds;
  }

  // How much more the downbeats are marked as bar starts than the middle
  // of the bars (the other beats of a bar of three). A place with no music
  // in the half bar before it (where the music begins, or after a rest) is
  // left out: there is no harmony before it to change from, and counting it
  // as unmarked would hold it against bars that start with the music.
  double barMarks(double length, double downbeat) const {
    const bool threeBeats = sig_.numBeats() == 3;
    double atDownbeats = 0, inside = 0;
    unsigned bars = 0, middles = 0;
    auto add = [&](double t, double& sum, unsigned& count) {
      if (silentBefore(t, length / 2)) return;
      sum += mark(t, length);
      ++count;
    };
    for (double t = downbeat; t < end_ - length / 2; t += length) {
      add(t, atDownbeats, bars);
      if (threeBeats) {
        add(t + length / 3, inside, middles);
        add(t + 2 * length / 3, inside, middles);
      } else {
        add(t + length / 2, inside, middles);
      }
    }
    return bars && middles ? atDownbeats / bars - inside / middles : 0.0;
  }

  // How far, in beats, the end of the music (the last note's end less the
  // release of the tune's notes, at most half a beat) lies from the nearest
  // barline of bars `length` long from `downbeat`.
  double endFromBarline(double length, double downbeat) const {
    const int beats = std::max(1, sig_.numBeats());
    const double release = std::min(release_, length / beats / 2);
    const double x = (musicEnd_ - release - downbeat) / length;
    return (x - std::round(x)) * beats;
  }

  // How well bars `length` long start at `downbeat`: the onsets' fit, the
  // bar marks unless `withMarks` is false, and the end of the music at a
  // barline.
  double downbeatScore(double length, double downbeat, bool withMarks) const {
    const double marks = withMarks ? kMarkWeight * barMarks(length, downbeat) : 0.0;
    return fit(length, downbeat) + marks - kEndWeight * std::fabs(endFromBarline(length, downbeat));
  }

  // The onsets within kTolerance of the grid of the metre (beats and their
  // divisions) of bars `length` long from `downbeat`, counted.
  GridOnsets gridOnsets(double length, double downbeat) const {
    const int beats = std::max(1, sig_.numBeats());
    const int divisions = sig_.isCompound() ? 3 : 2;
    const double step = length / (beats * divisions);
    GridOnsets g;
    for (std::size_t i = 0; i < onsets_.size() && onsets_[i].time <= until_; ++i) {
      const Onset& o = onsets_[i];
      const double x = (o.time - downbeat) / step;
      const double nearest = std::round(x);
      if (std::fabs(x - nearest) * step > kTolerance) continue;
      ++g.onGrid;
      if (static_cast<long>(nearest) % divisions != 0) ++g.between;
      if (o.notes > 1) ++g.chords;
      if (i + 1 < onsets_.size() && onsets_[i + 1].time - o.time > 2 * divisions * step - kTolerance) ++g.held;
    }
    return g;
  }

  // How many bar starts from `downbeat` on, at the even [0] and at the odd
  // [1] ones, have no onset while one note started before them sounds on
  // through them: a note of the line tied over. Two or more held on are a
  // chord, the harmony lasting more than a bar, which it does over a
  // barline as often as over the middle of a bar.
  void heldThrough(double length, double downbeat, unsigned (&held)[2]) const {
    held[0] = held[1] = 0;
    unsigned k = 0;
    for (double t = downbeat; t < end_ - length / 2; t += length, ++k) {
      if (onsetNear(t)) continue;
      unsigned sounding = 0;
      for (auto it = firstSoundingBy(t); it != notes_.end() && it->start < t; ++it)
        if (it->importance != 0.0f && it->start < t - kTolerance && it->end > t + kHeldBeyond * length) ++sounding;
      if (sounding == 1) ++held[k % 2];
    }
  }

  // The mean change of harmony from one whole bar to the next, with the
  // accent there, at the even and at the odd bar starts from `downbeat` on.
  // The first start is left out: no bar comes before it, and the music
  // beginning there is no change of harmony.
  void alternation(double length, double downbeat, double& even, double& odd) const {
    double sum[2] = {0, 0};
    unsigned count[2] = {0, 0};
    unsigned k = 1;
    for (double t = downbeat + length; t < end_ - length / 2; t += length, ++k) {
      sum[k % 2] += harmonyChange(t, length) + kAccentWeight * accentAt(t);
      ++count[k % 2];
    }
    even = count[0] ? sum[0] / count[0] : 0.0;
    odd = count[1] ? sum[1] / count[1] : 0.0;
  }

  // At the even [0] and at the odd [1] bar starts from `downbeat` on (the
  // first left out, as above): the share of them where a bass note starts
  // (an onset within kBassReach whose lowest pitch is below kBassPitch)
  // and the mean change of harmony from one whole bar to the next.
  void bassStarts(double length, double downbeat, double (&bass)[2], double (&change)[2]) const {
    unsigned count[2] = {0, 0};
    bass[0] = bass[1] = change[0] = change[1] = 0;
    unsigned k = 1;
    for (double t = downbeat + length; t < end_ - length / 2; t += length, ++k) {
      for (const Onset& o : onsets_) {
        if (o.time <= t - kBassReach) continue;
        if (o.time >= t + kBassReach) break;
        if (o.lowest < kBassPitch) {
          bass[k % 2] += 1;
          break;
        }
      }
      change[k % 2] += harmonyChange(t, length);
      ++count[k % 2];
    }
    for (int p = 0; p < 2; ++p)
      if (count[p]) {
        bass[p] /= count[p];
        change[p] /= count[p];
      }
  }

 private:
  // The onsets of the counting notes, in time order. A note's accent is its
  // importance against the strongest note's times one more than its length
  // (at most 1.5 s): chords and long notes weigh more than passing notes.
  void collectOnsets() {
    if (!(strongest_ > 0)) return;
    for (const Note& n : notes_) {
      if (n.importance == 0.0f) continue;
      const double length = std::clamp(static_cast<double>(n.end - n.start), 0.0, 1.5);
      const double accent = n.importance / strongest_ * (1 + length);
      const int pitch = n.pitch > 0 ? n.pitch : INT_MAX;
      if (!onsets_.empty() && n.start - onsets_.back().time < kTogether) {
        onsets_.back().accent += accent;
        onsets_.back().lowest = std::min(onsets_.back().lowest, pitch);
        ++onsets_.back().notes;
      } else {
        onsets_.push_back({n.start, accent, pitch, 1});
      }
    }
  }

  // What marks `t` as the start of a bar `length` long: the change of
  // harmony from the half bar before to the half bar after, and a bass
  // note there: an onset of the lowest pitch that starts within the bar
  // around it.
  double mark(double t, double length) const {
    int lowest = INT_MAX;
    bool bassHere = false;
    for (const Onset& o : onsets_) {
      if (o.time < t - length / 2) continue;
      if (o.time >= t + length / 2) break;
      lowest = std::min(lowest, o.lowest);
    }
    if (lowest != INT_MAX)
      for (const Onset& o : onsets_) {
        if (o.time <= t - kBassReach) continue;
        if (o.time >= t + kBassReach) break;
        if (o.lowest == lowest) bassHere = true;
      }
    return harmonyChange(t, length / 2) + (bassHere ? kBassWeight : 0.0);
  }

  // Whether no counting note sounds in the `span` before `t`, leaving out
  // those that start within kTolerance of it (the notes at `t` found early).
  bool silentBefore(double t, double span) const {
    for (auto it = firstSoundingBy(t - span); it != notes_.end() && it->start < t - kTolerance; ++it)
      if (it->importance != 0.0f && it->end > t - span) return false;
    return true;
  }

  // Whether an onset lies within kTolerance of `t`.
  bool onsetNear(double t) const {
    auto it = std::lower_bound(onsets_.begin(), onsets_.end(), t - kTolerance,
                               [](const Onset& o, double x) { return o.time <= x; });
    return it != onsets_.end() && it->time < t + kTolerance;
  }

  // The accents of the onsets within kBassReach of `t`, against the
  // strongest onset's: chords and long notes that start there.
  double accentAt(double t) const {
    double sum = 0;
    for (const Onset& o : onsets_) {
      if (o.time <= t - kBassReach) continue;
      if (o.time >= t + kBassReach) break;
      sum += o.accent;
    }
    return strongestOnset_ > 0 ? sum / strongestOnset_ : 0.0;
  }

  // How far the pitch classes sounding in [t - span, t) differ from those
  // in [t, t + span): one less the cosine of their histograms, each pitch
  // class weighted by how long it sounds; 0 where either side is silent.
  double harmonyChange(double t, double span) const {
    double before[12] = {}, after[12] = {};
    pitchClasses(t - span, t, before);
    pitchClasses(t, t + span, after);
    double dot = 0, nb = 0, na = 0;
    for (int k = 0; k < 12; ++k) {
      dot += before[k] * after[k];
      nb += before[k] * before[k];
      na += after[k] * after[k];
    }
    return nb > 0 && na > 0 ? 1 - dot / std::sqrt(nb * na) : 0.0;
  }

  // The first note that can still sound at `t`: none before it lasts that
  // long.
  std::vector<Note>::const_iterator firstSoundingBy(double t) const {
    return std::lower_bound(notes_.begin(), notes_.end(), t - longest_,
                            [](const Note& n, double x) { return n.start < x; });
  }

  void pitchClasses(double from, double to, double (&h)[12]) const {
    for (auto it = firstSoundingBy(from); it != notes_.end() && it->start < to; ++it) {
      if (it->importance == 0.0f || it->pitch <= 0) continue;
      const double overlap = std::min<double>(it->end, to) - std::max<double>(it->start, from);
      if (overlap > 0) h[it->pitch % 12] += overlap * (it->pitch < kBassPitch ? 2 : 1);
    }
  }

  const std::vector<Note>& notes_;
  Talvest::CTimeSig sig_;
  std::vector<Onset> onsets_;
  double strongest_ = 0, longest_ = 0, end_ = 0, until_ = 0;
  double musicEnd_ = 0;  // the latest end of a counting note
  double release_ = 0;   // seconds a note of the tune sounds on past its written end
  double strongestOnset_ = 0;
};

struct Candidate {
  double score, tempo, downbeat;
};

// The tempi, against the one the onsets fit best, at which bars may be the
// music's own: half and twice it, and in a compound metre a third and three
// times it too, where a bar of the metre at one tempo spans the beat or
// three bars of it at another (eighths in threes read as the beats).
std::vector<double> levelFactors(const Talvest::CTimeSig& sig) {
  if (sig.isCompound()) return {1.0, 0.5, 2.0, 1.0 / 3, 3.0};
  return {1.0, 0.5, 2.0};
}

// The downbeat of bars at `chosen`'s tempo: of the places a division of
// the beat apart within a bar of `chosen`'s downbeat, the one whose bars
// the evidence supports best, the end of the music included. The levels
// were told apart on the onsets' fit and the bar marks, which are nearly
// alike a beat either side of the downbeat in a line of running notes;
// where the piece ends tells the beats of the bar apart. Without marks for
// a single line, which has no harmony to change at its bar starts.
Candidate downbeatOfBars(const Evidence& evidence, const Talvest::CTimeSig& sig, const Candidate& chosen, double first,
                         bool withMarks) {
  const double length = evidence.barLength(chosen.tempo);
  const int places = std::max(1, sig.numBeats()) * (sig.isCompound() ? 3 : 2);
  Candidate best{-1e9, chosen.tempo, chosen.downbeat};
  for (int k = 0; k < places; ++k) {
    double downbeat = chosen.downbeat + k * length / places;
    while (downbeat - length >= first - kEarly) downbeat -= length;
    const double score = evidence.downbeatScore(length, downbeat, withMarks);
    if (score > best.score) best = {score, chosen.tempo, downbeat};
  }
  return best;
}

}  // namespace

Opening openingFromNotes(const std::vector<Note>& notes, const Talvest::CTimeSig& sig) {
  Opening best;
  std::vector<Note> sorted = notes;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Note& a, const Note& b) { return a.start < b.start; });
  const Evidence evidence(sorted, sig);
  const std::vector<Onset>& onsets = evidence.onsets();
  if (onsets.size() < kLeastEvents) return best;
  const double first = onsets.front().time;
  // A coarse pass over every tempo and every onset of the first bar as its
  // downbeat; the best few are refined, since a tempo 1 % off drifts a
  // whole tolerance from the onsets within seconds.
  std::vector<Candidate> coarse;
  for (double tempo = kLowTempo; tempo <= kHighTempo; tempo *= kTempoStep) {
    const double length = evidence.barLength(tempo);
    for (const Onset& o : onsets) {
      if (o.time >= first + length - kTolerance) break;
      coarse.push_back({evidence.fit(length, o.time), tempo, o.time});
    }
  }
  const std::size_t kept = std::min(kRefinedCandidates, coarse.size());
  std::partial_sort(coarse.begin(), coarse.begin() + static_cast<std::ptrdiff_t>(kept), coarse.end(),
                    [](const Candidate& x, const Candidate& y) { return x.score > y.score; });
  // Each refined tempo and its other levels, with the downbeat on every half
  // beat of the bar: the onsets' fit alone cannot tell a bar from half or
  // two of them, nor its downbeat from its middle; the bar marks can.
  const int beats = std::max(1, sig.numBeats());
  const std::vector<double> levels = levelFactors(sig);
  Candidate chosen{-1e9, 0, first};
  std::vector<Candidate> scored;  // every level and downbeat judged
  for (std::size_t c = 0; c < kept; ++c) {
    Candidate refined = coarse[c];
    for (int j = -kRefineSteps; j <= kRefineSteps; ++j) {
      const double tempo = coarse[c].tempo * (1 + j * kRefineStep);
      const double fit = evidence.fit(evidence.barLength(tempo), coarse[c].downbeat);
      if (fit > refined.score) refined = {fit, tempo, coarse[c].downbeat};
    }
    for (const double factor : levels) {
      const double tempo = refined.tempo * factor;
      if (tempo < kLowTempo || tempo > kHighTempo) continue;
      const double length = evidence.barLength(tempo);
      for (int k = 0; k < 2 * beats; ++k) {
        double downbeat = refined.downbeat + k * length / (2 * beats);
        while (downbeat - length >= first - kEarly) downbeat -= length;
        const double score = evidence.fit(length, downbeat) + kMarkWeight * evidence.barMarks(length, downbeat);
        scored.push_back({score, tempo, downbeat});
        if (score > chosen.score) chosen = {score, tempo, downbeat};
      }
    }
  }
  // Of the best bars and the best at each other level (half as long, twice
  // as long, and so on), the one whose tempo is the more usual wins unless
  // the evidence of another is clearly the better. Each level keeps the
  // tempo and downbeat its own evidence gives: the usual tempo chooses
  // between levels only. In a compound metre a level whose beats the
  // onsets divide in two is no level of the metre (while another is).
  const bool linesLevels = evidence.gridOnsets(evidence.barLength(chosen.tempo), chosen.downbeat).lineWithLongNotes();
  auto levelScoreOf = [&](const Candidate& c) {
    const double length = evidence.barLength(c.tempo);
    if (evidence.beatsDivideInTwo(length, c.downbeat)) return kNoLevel;
    const double score = c.score - evidence.unusualTempo(length) - evidence.longNotes(length);
    if (!linesLevels) return score;
    const GridOnsets g = evidence.gridOnsets(length, c.downbeat);
    return g.singleLine() ? score + kDividedWeight * std::min(g.shareBetweenBeats(), kDividedShare) : score;
  };
  Candidate level = chosen;
  double levelScore = levelScoreOf(chosen);
  for (const double factor : levels) {
    if (factor == 1.0) continue;
    Candidate top{-1e9, 0, first};
    for (const Candidate& s : scored)
      if (std::fabs(s.tempo / (chosen.tempo * factor) - 1) < kSameLevel && s.score > top.score) top = s;
    if (!(top.tempo > 0)) continue;
    const double score = levelScoreOf(top);
    if (score > levelScore) {
      levelScore = score;
      level = top;
    }
  }
  if (!(level.tempo > 0)) return best;
  // The bars are a single line's where the level chosen for a single line
  // is slower than the one the onsets fit best (its divisions were read as
  // beats), or where the line is halved below. A single line has no harmony
  // to change at its bar starts, so of that level's downbeats the one the
  // onsets fit best is taken, without the bar marks, and the bars are not
  // doubled again for marks that alternate.
  bool lineBars = level.tempo < chosen.tempo * (1 - kSameLevel) &&
                  evidence.gridOnsets(evidence.barLength(level.tempo), level.downbeat).singleLine();
  chosen = level;
  // A single line that keeps to the beats has been read with the division
  // of its beat as the beat: the bars are those at half the tempo, with
  // the tempo and downbeat that level's own evidence gives.
  if (chosen.tempo / 2 >= kSlowestHalvedTempo &&
      evidence.gridOnsets(evidence.barLength(chosen.tempo), chosen.downbeat).lineOnTheBeats()) {
    Candidate top{-1e9, 0, first};
    double topFit = -1e9;
    for (const Candidate& s : scored) {
      if (std::fabs(s.tempo / (chosen.tempo / 2) - 1) >= kSameLevel) continue;
      const double fit = evidence.fit(evidence.barLength(s.tempo), s.downbeat);
      if (fit > topFit) {
        topFit = fit;
        top = s;
      }
    }
    if (top.tempo > 0) {
      chosen = top;
      lineBars = true;
    }
  }
  chosen = downbeatOfBars(evidence, sig, chosen, first, !lineBars);
  // A pickup only when the music clearly begins off the downbeat: with a
  // downbeat where the music begins at about the same tempo the bars fit
  // nearly as well otherwise. Where the music begins is the first onset
  // give or take the tolerance, as free as the chosen downbeat is to sit
  // where most onsets agree: a first onset found a little later or earlier
  // than the rest must not make the music begin off the downbeat.
  if (chosen.downbeat > first + kTolerance) {
    Candidate onFirst{-1e9, chosen.tempo, first};
    for (int j = -kPickupSteps; j <= kPickupSteps; ++j) {
      const double tempo = chosen.tempo * (1 + j * kRefineStep);
      const double length = evidence.barLength(tempo);
      for (int k = -kPickupShifts; k <= kPickupShifts; ++k) {
        const double downbeat = first + k * kTolerance / kPickupShifts;
        const double score = evidence.downbeatScore(length, downbeat, !lineBars);
        if (score > onFirst.score) onFirst = {score, tempo, downbeat};
      }
    }
    if (onFirst.score >= chosen.score - kPickupMargin) chosen = onFirst;
  }
  // Bars whose starts alternate between clearly marked and hardly marked
  // are half bars: the bars become twice as long, from the marked start.
  // So do bars whose starts alternate a little where the bars twice as long
  // fit the onsets nearly as well: of two levels that fit alike, the one
  // whose bar starts carry the marks is the bar.
  if (!lineBars && chosen.tempo / 2 >= kSlowestHalvedTempo) {
    const double length = evidence.barLength(chosen.tempo);
    double even = 0, odd = 0;
    evidence.alternation(length, chosen.downbeat, even, odd);
    const double strong = std::max(even, odd), weak = std::min(even, odd);
    const double downbeat = odd > even ? chosen.downbeat + length : chosen.downbeat;
    const double fit = evidence.fit(length, chosen.downbeat), slowerFit = evidence.fit(2 * length, downbeat);
    const bool clear = strong - weak > kAlternation && strong > kAlternationRatio * weak &&
                       slowerFit >= kAlternationShare * fit && even >= odd && weak < kMarkedStart;
    const bool some = strong > kSomeAlternationRatio * weak && slowerFit >= kSlowerShare * fit;
    // The bass alone tells it where a bass note starts at many bars of one
    // parity and at next to none of the other, with the harmony changing
    // more where the bass starts: a bass note and a chord over it (a bass
    // on every other beat) in bars half as long as the music's.
    double bassShare[2], change[2];
    evidence.bassStarts(length, chosen.downbeat, bassShare, change);
    const int bassParity = bassShare[1] > bassShare[0] ? 1 : 0;
    const bool bass = bassShare[bassParity] >= kBassAlternation &&
                      bassShare[1 - bassParity] <= kBassAbsent * bassShare[bassParity] &&
                      change[bassParity] > change[1 - bassParity];
    // Notes held through the bar starts of one parity only: those are the
    // middles of the bars, the others the downbeats.
    unsigned held[2];
    evidence.heldThrough(length, chosen.downbeat, held);
    const int heldParity = held[1] > held[0] ? 1 : 0;
    const double unheldDownbeat = chosen.downbeat + (1 - heldParity) * length;
    const bool heldOver = held[heldParity] >= kHeldThrough && held[1 - heldParity] == 0 &&
                          evidence.fit(2 * length, unheldDownbeat) >= kAlternationShare * fit;
    if (clear || some) {
      chosen.tempo /= 2;
      chosen.downbeat = downbeat;
    } else if (bass) {
      chosen.tempo /= 2;
      chosen.downbeat += bassParity * length;
    } else if (heldOver) {
      chosen.tempo /= 2;
      chosen.downbeat = unheldDownbeat;
    }
  }
  // A downbeat a rounding away from an onset (one found at another level
  // and moved by whole bars) is that onset.
  for (const Onset& o : onsets)
    if (std::fabs(o.time - chosen.downbeat) < kSameTime) chosen.downbeat = o.time;
  best.tempo = static_cast<float>(chosen.tempo);
  best.downbeat = static_cast<float>(chosen.downbeat);
  return best;
}

BarGrid::BarGrid(const std::vector<Note>& notes, const Talvest::CTimeSig& sig, float steady)
    : sig_(sig), steady_(steady) {
  std::vector<Note> sorted = notes;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Note& a, const Note& b) { return a.start < b.start; });
  for (const Note& n : sorted) {
    if (n.importance == 0.0f) continue;
    if (!onsets_.empty() && n.start - onsets_.back().time < kTogether)
      onsets_.back().accent += n.importance;
    else
      onsets_.push_back({n.start, n.importance});
  }
}

BarGrid::Step BarGrid::barlineAfter(float start, float length) const {
  const float expected = start + length;
  Step step{expected, 0.0f, length};
  if (!(length > 0)) return step;
  const int beats = std::max(1, sig_.numBeats());
  const int divisions = sig_.isCompound() ? 3 : 2;
  const int perBar = beats * divisions;
  const double gridStep = static_cast<double>(length) / perBar;
  const double reach = std::min(kGridReachShare * gridStep, kGridReach);
  // Each onset of the last bars and of the half bar after the expected
  // barline, by its place on the grid that runs back from there at this
  // length (in bars from the barline) and how far it lies from its nearest
  // position, weighing as that position's level. Of the onsets at one
  // position one counts: the first, the later ones being the same stroke's
  // notes found late (a bass under a chord), not the beat played late;
  // unless a later one lies much nearer the position, the first then being
  // a stray onset before the stroke (a held note found split).
  struct Point {
    double bars, distance, weight;
  };
  std::vector<Point> points;
  double taken = NAN;  // the grid position of the last onset counted
  auto from = std::lower_bound(onsets_.begin(), onsets_.end(), expected - kGridBars * length,
                               [](const Onset& o, double t) { return o.time < t; });
  for (auto it = from; it != onsets_.end() && it->time < expected + length / 2; ++it) {
    const double x = (it->time - expected) / gridStep;
    const double nearest = std::round(x);
    const double distance = it->time - expected - nearest * gridStep;
    if (std::fabs(distance) > reach) continue;
    if (nearest == taken) {
      if (kStrayNearer * std::fabs(distance) < std::fabs(points.back().distance)) points.back().distance = distance;
      continue;
    }
    taken = nearest;
    const long position = ((static_cast<long>(nearest) % perBar) + perBar) % perBar;
    const double level = position == 0 ? kDownbeatWeight : position % divisions == 0 ? kBeatWeight : kDivisionWeight;
    points.push_back({nearest / perBar, distance, level});
  }
  if (points.size() < kGridLeastOnsets) return step;
  // How much longer the bars are than `length`: the slope of the onsets'
  // distances over the bars (weighted least squares), drawn towards the
  // steady bar length by as much as the onsets scatter about their line:
  // onsets that agree move the tempo, onsets that scatter (a slow attack
  // found early or late, running notes near the edge of their reach) keep
  // the bar length the music opened with.
  double total = 0, meanBars = 0, meanDistance = 0;
  for (const Point& p : points) {
    total += p.weight;
    meanBars += p.weight * p.bars;
    meanDistance += p.weight * p.distance;
  }
  meanBars /= total;
  meanDistance /= total;
  double spread = 0, together = 0;
  for (const Point& p : points) {
    spread += p.weight * (p.bars - meanBars) * (p.bars - meanBars);
    together += p.weight * (p.bars - meanBars) * (p.distance - meanDistance);
  }
  const double slope = spread > 0 ? together / spread : 0.0;
  double scatter = 0;
  for (const Point& p : points) {
    const double residual = p.distance - meanDistance - slope * (p.bars - meanBars);
    scatter += p.weight * residual * residual;
  }
  scatter /= static_cast<double>(points.size() - 2);
  const double allowed = kSteadyTempo * steady_;
  const double held = scatter / (allowed * allowed);
  const double longer = spread + held > 0 ? (together + held * (steady_ - length)) / (spread + held) : 0.0;
  // The weighted median of the distances on the grid of that length is
  // the shift: one stroke found late does not move it.
  std::vector<std::pair<double, double>> offsets;  // distance, weight
  for (const Point& p : points) offsets.push_back({p.distance - longer * p.bars, p.weight});
  std::sort(offsets.begin(), offsets.end());
  double below = 0;
  double shift = 0;
  for (const auto& [distance, weight] : offsets) {
    below += weight;
    if (below >= total / 2) {
      shift = std::clamp(distance, -kGridMostShift, kGridMostShift);
      break;
    }
  }
  // Half the shift moves the barline: one onset group that sounds late
  // moves it less than the tolerance.
  step.shift = static_cast<float>(shift);
  step.barline = static_cast<float>(expected + kGridPull * shift);
  step.length = static_cast<float>(length + longer);
  return step;
}

}  // namespace MetreEvidence
