// Barline prediction from the notes: expected lengths, the walk over the
// listed notes and the candidate bars around a target time, aligned
// barlines, and the note-count limit of a bar (see prediction.h). The
// aligned-barline stage of TQRhythm_UpdateAllBarlines (barline_search.cpp)
// places each barline with AlignBarline::Resolve; the bar-length predictor
// and note-length prediction resolve their bars with NoteInterval.
#include "rhythm/stage/prediction.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rhythm/stage/beat_divisions.h"
#include "rhythm/stage/note_length_prediction.h"
#include "rhythm/stage/rhythm_stage.h"
#include "song/song_model.h"

namespace {

constexpr double kBeatTolerance = 0.1;       // half-width of the beat range, proportion
constexpr double kBarTolerance = 0.15;       // half-width of the bar range, proportion
constexpr double kTempoRangeHalfWidth = 30;  // quarter notes per minute around the song tempo
constexpr double kSlowestRangeTempo = 1;     // quarter notes per minute the beat range may reach

// Built on first use by Instance() and freed by Destroy(); null in between.
BarlinePredictionParameters* g_parameters = nullptr;

const TQNotationWrapper& view() { return *TQNotationWrapper::Instance(); }
// k is a position in BLP_TQNotes_CT, which in turn holds the note's index in the view. The helpers
// below take list positions too, not track note indices.
const NotesFound& listed(unsigned k) { return TQNotationWrapper::Instance()->Note(BLP_TQNotes_CT[k]); }
double onset(unsigned k) { return listed(k).startTime; }
double endOf(unsigned k) { return listed(k).endTime; }
unsigned listedCount() { return static_cast<unsigned>(BLP_TQNotes_CT.size()); }

// Both sides are narrowed to float and the left one wrapped in TQFloat, so times computed here as
// doubles meet the stored note times under the same comparison rules.
bool tolerantlyBefore(double a, double b) { return TQFloat(static_cast<float>(a)) < static_cast<float>(b); }
bool tolerantlyAtMost(double a, double b) { return TQFloat(static_cast<float>(a)) <= static_cast<float>(b); }
bool tolerantlyEqual(double a, double b) { return TQFloat(static_cast<float>(a)) == static_cast<float>(b); }

}  // namespace

// ---- Note-count limits ----

int SmallestNoteValueAllowed(double tempo) { return tempo >= 180 ? 8 : 16; }

// The limit is the count of the smallest allowed notes that fill the bar, doubled. A 2 s bar in
// 4/4 runs at 120, so s is 16 and the limit (16 / 4) * 4 * 2 = 32; from 180 up s is 8 and it drops
// to 16.
unsigned MaxNumberOfNotesAllowed(double barLength) {
  const TunewrightTrack& t = TQCurrentTrack();
  const Talvest::CTimeSig sig(t.timeSigNumerator, t.timeSigDenominator);
  const int s = SmallestNoteValueAllowed(TQRhythm_CalculateBPM(sig, barLength));
  const int den = std::max<int>(1, t.timeSigDenominator);
  return static_cast<unsigned>((s / den) * std::max<int>(0, t.timeSigNumerator) * 2);
}

bool TooManyNotesInBar(const ProposedBar& bar) {
  const TunewrightTrack& t = TQCurrentTrack();
  if (!t.notes || t.nNotes == 0) return false;
  const float s = static_cast<float>(bar.Start()), e = static_cast<float>(bar.End());
  if (TQFloat(e) < t.notes[0].startTime) return false;
  unsigned count = 0;
  for (unsigned i = 0; i < t.nNotes; ++i) {
    const NotesFound& n = t.notes[i];
    // Stopping here relies on the track's notes being in order of start time.
    if (TQFloat(n.startTime) > e) break;
    // Counts onsets from the start barline to the end barline, both included, and notes held over
    // from before that end inside the bar. A note that begins earlier and lasts beyond the end
    // adds nothing.
    if (TQFloat(s) <= n.startTime || (TQFloat(e) >= n.endTime && TQFloat(s) < n.endTime)) ++count;
  }
  return count > MaxNumberOfNotesAllowed(bar.Length());
}

// ---- Expected lengths ----

void ExpectedLengths::SetExpectedLengths(double beat, double bar, double numBeats) {
  numBeats_ = numBeats;
  // In the first bar there is no history: the lengths are stored as given, and the bar range comes
  // from numBeats * beat, not from bar.
  if (BarlinePredictionParameters::Instance()->FirstBar()) {
    beat_ = beat;
    bar_ = bar;
    beatRange_ = {(1 - kBeatTolerance) * beat, (1 + kBeatTolerance) * beat};
    barRange_ = {(1 - kBarTolerance) * numBeats * beat, (1 + kBarTolerance) * numBeats * beat};
    return;
  }
  // Later bars append first, so the new length already counts in the averages that Beat() and
  // Bar() return. Bars of 2.0 and 2.2 s average 2.1 s, a range of 1.785 to 2.415 s.
  beats_.push_back(beat);
  bars_.push_back(bar);
  beatRange_ = {(1 - kBeatTolerance) * Beat(), (1 + kBeatTolerance) * Beat()};
  barRange_ = {(1 - kBarTolerance) * Bar(), (1 + kBarTolerance) * Bar()};
}

void ExpectedLengths::SetExpectedRanges(std::pair<double, double> beatRange, std::pair<double, double> barRange,
                                        double numBeats) {
  // Replaces the ranges but leaves the lengths and their history alone. It has to come after
  // SetExpectedLengths, which recomputes both ranges.
  beatRange_ = beatRange;
  barRange_ = barRange;
  numBeats_ = numBeats;
}

void ExpectedLengths::Reset() {
  numBeats_ = 0;
  beatRange_ = barRange_ = {0, 0};
  // Only the histories go; beat_ and bar_ stay, so Beat() and Bar() fall back to them until new
  // lengths arrive.
  beats_.clear();
  bars_.clear();
}

double ExpectedLengths::Beat() const {
  if (beats_.empty()) return beat_;
  double sum = 0;
  for (double b : beats_) sum += b;
  return sum / beats_.size();
}

double ExpectedLengths::Bar() const {
  if (bars_.empty()) return bar_;
  double sum = 0;
  for (double b : bars_) sum += b;
  return sum / bars_.size();
}

bool ExpectedLengths::IsValidBar(const ProposedBar& bar) const {
  // A first bar has nothing to be measured against, so any length passes.
  if (BarlinePredictionParameters::Instance()->FirstBar()) return true;
  return barRange_.first < bar.Length() && bar.Length() < barRange_.second;
}

bool ExpectedLengths::IsValidBarForComparison(const ProposedBar& bar) const {
  // Tighter than IsValidBar and applied to the first bar too: a bar range of 1.6 to 2.667 s has
  // its middle at 2.133 s and admits about 1.92 to 2.35 s.
  const double mid = (barRange_.first + barRange_.second) / 2;
  return mid * (1 - kBeatTolerance) < bar.Length() && bar.Length() < mid * (1 + kBeatTolerance);
}

double ExpectedLengths::lastOf(const std::vector<double>& history, unsigned& count) {
  const unsigned n = std::min<unsigned>(count, static_cast<unsigned>(history.size()));
  // count goes in as the number of entries wanted and comes back as the number used. With an empty
  // history it is 0 and the result NaN, so the caller must look at count before using the value.
  count = n;
  if (n == 0) return std::numeric_limits<double>::quiet_NaN();
  double sum = 0;
  for (unsigned k = 0; k < n; ++k) sum += history[k];
  return sum / n;
}

// ---- Parameters ----

BarlinePredictionParameters::BarlinePredictionParameters() {
  const TunewrightTrack& t = TQCurrentTrack();
  sig_ = Talvest::CTimeSig(t.timeSigNumerator, t.timeSigDenominator);
}

BarlinePredictionParameters* BarlinePredictionParameters::Instance() {
  // The constructor copies the time signature of whichever track is current at this first call.
  if (!g_parameters) g_parameters = new BarlinePredictionParameters();
  return g_parameters;
}

void BarlinePredictionParameters::Destroy() {
  // Pointers obtained earlier from Instance() dangle after this; the next call builds a fresh
  // object.
  delete g_parameters;
  g_parameters = nullptr;
}

// The code lives in a global, not in the instance, so it outlasts Destroy().
void BarlinePredictionParameters::PerformedTempoCode(unsigned code) { g_TQPerformedTempoCode = code; }
unsigned BarlinePredictionParameters::PerformedTempoCode() const { return g_TQPerformedTempoCode; }

void BarlinePredictionParameters::SetScoringAim(double a, double b) {
  const double n = expected_.NumBeats();
  // Mode 0 aims at the proposed bar length alone. Otherwise the aim is the mean of the bar length
  // and the beats' total, each first smoothed with past bars once the first bar is over.
  if (mode_ == 0) {
    aim_ = a;
    return;
  }
  if (!firstBar_) {
    unsigned k = 3;
    const double beats = expected_.LastBeats(k);
    // A single past value weighs one third. With two or more, the new value counts as one among k
    // + 1: a past mean of 2.0 s over three bars and a new 2.1 s give 2.025 s. With no history k is
    // 0, neither line runs and the NaN is never used.
    if (k == 1) b = (2 * b + beats) / 3;
    if (k >= 2) b = (beats * k + b) / (k + 1);
    // k must be set again, since the beat query may have lowered it to the entries it found.
    k = 3;
    const double bars = expected_.LastBars(k);
    if (k == 1) a = (2 * a + bars) / 3;
    if (k >= 2) a = (bars * k + a) / (k + 1);
  }
  aim_ = (a + b * n) / 2;
}

// The score is the distance in seconds from the aim, so lower is better and SetScoringAim has to
// run beforehand.
void BarlinePredictionParameters::GetScoreForBar(ProposedBar& bar) const { bar.Score(std::fabs(bar.Length() - aim_)); }

double BarlinePredictionParameters::GetBeatLengthFromTempo(double tempo, const Talvest::CTimeSig& sig) {
  if (tempo <= 0) return 0.0;
  // tempo counts quarter notes, whatever the metre: 6/8 at 90 gives an eighth of 1/3 s, and the
  // compound factor of 3 makes it a dotted quarter of 1 s.
  const double beat = 4.0 / std::max(1, sig.denominator()) * 60.0 / tempo;
  return sig.isCompound() ? beat * 3 : beat;
}

double BarlinePredictionParameters::GetBarLengthFromTempo(double beatLength, double /*tempo*/,
                                                          const Talvest::CTimeSig& sig) {
  // Three written units make one compound beat, rounded to a whole number: 12/8 has four.
  if (sig.isCompound()) return beatLength * static_cast<int>(sig.numerator() / 3.0 + 0.5);
  return sig.numerator() * beatLength;
}

// The range is that of the beat's own note value: in 4/4 a quarter note at
// 60 / (tempo + 30) to 60 / (tempo - 30) seconds, in 6/8 a dotted quarter,
// so that the beat the tempo gives always lies inside it. At 30 quarter
// notes per minute and below the slow end has no meaning and is capped.
std::pair<double, double> BarlinePredictionParameters::BeatRangeAroundTempo(double tempo, double halfWidth,
                                                                            const Talvest::CTimeSig& sig) {
  // The faster tempo gives the shorter beat, so it comes first: in 4/4 at 120 the range is 60 /
  // 150 = 0.4 s to 60 / 90 = 0.667 s.
  return {GetBeatLengthFromTempo(tempo + halfWidth, sig),
          GetBeatLengthFromTempo(std::max(kSlowestRangeTempo, tempo - halfWidth), sig)};
}

// ---- Region ----

Region::Region(double intervalStart, double target) {
  (void)intervalStart;
  const unsigned n = listedCount();
  // With no notes, or a target at or past the end of the last listed note, there is nothing to
  // align to; findBestPtInRegion then gives up and the plain target is used.
  if (n == 0 || !tolerantlyBefore(target, endOf(n - 1))) {
    hasPrev_ = hasNext_ = false;
    reachedEnd_ = true;
    return;
  }
  unsigned i = 0;
  bool inside = false;
  // Finds the first listed note that sounds at the target; of overlapping notes the earliest in
  // the list wins. If none sounds, i ends on the first onset after the target, which the branches
  // below use.
  for (; i < n; ++i) {
    if (!tolerantlyAtMost(onset(i), target)) break;
    if (tolerantlyBefore(target, endOf(i))) {
      inside = true;
      break;
    }
  }
  if (inside) {
    span_ = {onset(i), endOf(i)};
    hasPrev_ = i > 0;
    prev_ = i > 0 ? i - 1 : 0;
    hasNext_ = i + 1 < n;
    next_ = i + 1;
    return;
  }
  // The target lies before the first note, in the rest that opens the score.
  if (i == 0) {
    span_ = {view().GetScoreStart(), onset(0)};
    hasPrev_ = false;
    next_ = 0;
    return;
  }
  // The target lies in a gap, bounded by the end of the note before it and the onset of the note
  // after it.
  span_ = {endOf(i - 1), onset(std::min(i, n - 1))};
  prev_ = i - 1;
  next_ = i;
  hasNext_ = i < n;
}

// ---- NoteInterval ----

NoteInterval::NoteInterval(double start) : start_(start), previousTime_(start) {
  // The walk begins at the first onset after start; one on the barline itself is passed over.
  // previousTime_ remains the bar start, even when an earlier note exists.
  const unsigned n = listedCount();
  unsigned k = 0;
  while (k < n && !(TQFloat(static_cast<float>(onset(k))) > static_cast<float>(start))) ++k;
  if (k == n) {
    current_ = n ? n - 1 : 0;
    last_ = true;
  } else {
    current_ = k;
  }
  currentOnset_ = n ? onset(current_) : start;
  hasPrevious_ = current_ > 0;
  previous_ = hasPrevious_ ? current_ - 1 : 0;
}

NoteInterval& NoteInterval::operator++() {
  // At the end of the list the position stays on the last note and only last_ changes, so loops
  // must test that flag.
  if (current_ + 1 >= listedCount()) {
    last_ = true;
    return *this;
  }
  previous_ = current_;
  previousTime_ = currentOnset_;
  hasPrevious_ = true;
  currentOnset_ = onset(++current_);
  return *this;
}

void NoteInterval::JumpTo(double time) {
  const unsigned n = listedCount();
  if (n == 0) {
    last_ = true;
    return;
  }
  // Same search as in the constructor, but start_ does not move, so bars are still proposed from
  // the original start, and previousTime_ becomes a real onset.
  unsigned k = 0;
  while (k < n && !(TQFloat(static_cast<float>(onset(k))) > static_cast<float>(time))) ++k;
  if (k == n) {
    current_ = n - 1;
    currentOnset_ = onset(current_);
    last_ = true;
    return;
  }
  current_ = k;
  currentOnset_ = onset(k);
  last_ = false;
  if (k > 0) {
    previous_ = k - 1;
    previousTime_ = onset(previous_);
    hasPrevious_ = true;
  }
}

bool NoteInterval::SplitsNote(double time) const {
  if (listedCount() == 0) return false;
  if (!last_ && !hasPrevious_) return false;
  // The note that time could cut is the one before the current onset, or the current one once the
  // walk has run out. Only its end is tested, so the walk must already stand at time.
  const unsigned note = last_ ? current_ : previous_;
  return TQFloat(static_cast<float>(endOf(note))) > static_cast<float>(time);
}

bool NoteInterval::ExceedsLastNoteEnd(double time) const {
  const unsigned n = listedCount();
  return n && TQFloat(static_cast<float>(endOf(n - 1))) < static_cast<float>(time);
}

void NoteInterval::addPoint(double end) {
  const ProposedBar bar(start_, end);
  // Overcrowded bars never become candidates, so the list can end up empty even where points were
  // found.
  if (TooManyNotesInBar(bar)) return;
  for (const ProposedBar& p : proposals_)
    if (tolerantlyEqual(p.End(), end)) return;
  proposals_.push_back(bar);
}

// Both ends of the span are candidates if they lie after the bar start. Points inside it are added
// only when the span is longer than minLength and ratio, the span against the beat, is at least 1.
void NoteInterval::findBestPtToSplitNote(double p, double q, double ratio, double minLength) {
  if (p > start_) addPoint(p);
  if (q > start_) addPoint(q);
  if (!(q - p > minLength && ratio >= 1)) return;
  double step;
  // Near one beat the span is halved, near one and a half it is cut in thirds, and beyond that
  // into the nearest whole number of beats: 2 s at a ratio of 4 gives steps of 0.5 s.
  if (ratio <= 1.35)
    step = (q - p) / 2;
  else if (ratio < 1.65)
    step = (q - p) / 3;
  else
    step = (q - p) / static_cast<int>(ratio + 0.5);
  // A step of zero would keep the loop below from ever reaching q.
  if (!(step > 0)) return;
  for (int k = 1; p + k * step < static_cast<float>(q); ++k)
    if (p + k * step > start_) addPoint(p + k * step);
}

bool NoteInterval::findBestPtInRegion(double target, double beatLength, double minLength) {
  const Region region(start_, target);
  if (region.ReachedEndOfScore()) return false;
  // The span at the target goes first, then its neighbours. addPoint keeps the earlier of two
  // coinciding ends, and the stable sort in getBestBar keeps this order among equals.
  std::vector<std::pair<double, double>> pairs{region.GetRegion()};
  if (region.HasPrevNote()) pairs.emplace_back(onset(region.PrevNoteIndex()), endOf(region.PrevNoteIndex()));
  if (region.HasNextNote() && region.NextNoteIndex() < listedCount())
    pairs.emplace_back(onset(region.NextNoteIndex()), endOf(region.NextNoteIndex()));
  for (const auto& [p, q] : pairs)
    if (q - p > 0) findBestPtToSplitNote(p, q, IOI(q - p, 1) / IOI(beatLength, 1), minLength);
  return !proposals_.empty();
}

// The best-scored proposal; in predicted mode the runner-up instead when it
// lies near the middle of the bar range and its onsets fit the metre better.
void NoteInterval::getBestBar() {
  BarlinePredictionParameters* params = BarlinePredictionParameters::Instance();
  for (ProposedBar& p : proposals_) params->GetScoreForBar(p);
  std::stable_sort(proposals_.begin(), proposals_.end());
  // Needs at least one proposal, which resolveWith ensures by calling only after a successful
  // search.
  selected_ = proposals_.front();
  if (params->GetBarlinePredictionMode() != 1 || proposals_.size() < 2) return;
  if (!params->ExpLengths().IsValidBarForComparison(proposals_[1])) return;
  const BeatDivisions first(proposals_[0]), second(proposals_[1]);
  // The comparison is strict, so on an equal metrical fit the better-scored bar stays. Only the
  // runner-up gets this chance, never a third candidate.
  if (!first.Empty() && second < first) selected_ = proposals_[1];
}

const ProposedBar& NoteInterval::resolveWith(double target, double beatLength, double numBeats) {
  BarlinePredictionParameters* params = BarlinePredictionParameters::Instance();
  // The aim has to be set before getBestBar scores the proposals against it.
  params->SetScoringAim(target - start_, beatLength);
  proposals_.clear();
  const double minLength = beatLength * numBeats / params->SplitControl();
  // Without a positive beat, or when no candidate survives, the bar simply ends at the target. The
  // returned reference is to selected_, which the next call overwrites.
  if (!(beatLength > 0) || !findBestPtInRegion(target, beatLength, minLength)) {
    selected_ = ProposedBar(start_, target);
    return selected_;
  }
  getBestBar();
  return selected_;
}

const ProposedBar& NoteInterval::Resolve(double target, double beatLength) {
  // Takes the beat count from the expected lengths, while the lower-case resolve below takes it
  // from the time signature.
  return resolveWith(target, beatLength, BarlinePredictionParameters::Instance()->ExpLengths().NumBeats());
}

const ProposedBar& NoteInterval::resolve(double target, const NotePredictions& predictions) {
  // The qualified call uses NotePredictions' own beat length even if a derived class overrides it.
  return resolveWith(target, predictions.NotePredictions::GetBeatLength(),
                     BarlinePredictionParameters::Instance()->TimeSig().numBeats());
}

const ProposedBar& NoteInterval::FractionTooShort(double factor, const NotePredictions& predictions) {
  // The new target is measured forward from the bar start; FractionTooFar measures back from the
  // current onset instead.
  return resolve(start_ + TotalLength() * factor, predictions);
}

const ProposedBar& NoteInterval::FractionTooFar(double fraction, const NotePredictions& predictions) {
  return resolve(currentOnset_ - Length() * fraction, predictions);
}

// ---- AlignBarline ----

AlignBarline::AlignBarline() : tempo_(static_cast<int>(g_TQTempo)) {
  BarlinePredictionParameters* params = BarlinePredictionParameters::Instance();
  const Talvest::CTimeSig& sig = params->TimeSig();
  if (tempo_ <= 0) return;  // no tempo: no lengths, Resolve keeps the plain grid
  barLength_ = static_cast<float>(sig.numerator() * 4.0f / std::max(1, sig.denominator()) * 60.0f / tempo_);
  beatLength_ = static_cast<float>(BarlinePredictionParameters::GetBeatLengthFromTempo(tempo_, sig));
  const double n = sig.numBeats();
  const auto beatRange = BarlinePredictionParameters::BeatRangeAroundTempo(tempo_, kTempoRangeHalfWidth, sig);
  // After the first bar this also adds the tempo's lengths to the history. The ranges it sets are
  // replaced at once by the wider ones around the tempo: at 120 in 4/4, bars of 1.6 to 2.667 s.
  params->ExpLengths().SetExpectedLengths(beatLength_, barLength_, n);
  params->ExpLengths().SetExpectedRanges(beatRange, {beatRange.first * n, beatRange.second * n}, n);
}

ProposedBar AlignBarline::Resolve(unsigned bar) {
  const double start = view().GetBarStartTime(bar);
  // The target comes from the tempo grid counted from the score start, not from the previous
  // barline, so shifts of earlier barlines do not add up. At 120 in 4/4, bar 3 aims 8 s past the
  // score start.
  const double target = (bar + 1) * barLength_ + view().GetScoreStart();
  if (!(barLength_ > 0)) return ProposedBar(start, target);
  NoteInterval interval(start);
  ProposedBar result = interval.Resolve(target, beatLength_);
  // A long note's end can lie far beyond the target; a result more than a bar past it gives way to
  // the grid.
  if (result.End() > target + barLength_) result = ProposedBar(start, target);
  return result;
}
