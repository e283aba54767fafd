// Note-length prediction and inter-onset categories (see
// note_length_prediction.h): intervals merged into categories, rated against
// the musical ratios and against each other, beat hypotheses drawn from them
// with the expected lengths, beats counted along the notes into candidate
// bars, and the best candidate kept by its metrical fit.
#include "rhythm/stage/note_length_prediction.h"

#include <algorithm>
#include <cmath>

#include "rhythm/stage/beat_divisions.h"
#include "rhythm/stage/rhythm_stage.h"
#include "rhythm/stage/tempo_finder.h"

namespace {

constexpr double kOddQuarterTolerance = 0.1;  // an odd quarter survives this close to x
constexpr double kExactTally = 1e-9;          // beats counted this close to the bar fill it exactly
// A bar within this proportion of a whole number of shorter bars lasts that
// many of them.
constexpr double kWholeBarsTolerance = 1.0 / 32;

// A ratio taken the other way round when it is below 1 (0 stays 0).
double atLeastOne(double r) { return r > 0 && r < 1 ? 1 / r : r; }

BarlinePredictionParameters& parameters() { return *BarlinePredictionParameters::Instance(); }

// The longer bar lasts a whole number (two or more) of the shorter bar, from
// the same start, and the shorter bar's positions, laid out bar after bar
// over the longer bar, hold its onsets at least as strongly: as many on the
// strongest level, on the two strongest, and on all three. The longer bar
// then holds more onsets only because it is longer.
bool laidOutHoldsAsStrongly(const ProposedBar& shorter, const ProposedBar& longer) {
  const double l = shorter.Length(), tolerance = l * kWholeBarsTolerance;
  if (!(l > 0) || std::fabs(longer.Start() - shorter.Start()) > tolerance) return false;
  const double k = std::round(longer.Length() / l);
  if (k < 2 || std::fabs(longer.Length() - k * l) > tolerance) return false;
  unsigned laidOut[3] = {}, whole[3] = {};
  for (unsigned r = 0; r < k; ++r) {
    const double end = r + 1 < k ? shorter.Start() + (r + 1) * l : longer.End();
    const BeatDivisions part(ProposedBar(shorter.Start() + r * l, end));
    for (unsigned level = 0; level < 3; ++level) laidOut[level] += part.Level(level).Count();
  }
  const BeatDivisions fit(longer);
  for (unsigned level = 0; level < 3; ++level) whole[level] = fit.Level(level).Count();
  unsigned a = 0, b = 0;
  for (unsigned level = 0; level < 3; ++level) {
    a += laidOut[level];
    b += whole[level];
    if (a < b) return false;
  }
  return true;
}

}  // namespace

// ---- Ratings ----

Ratings::Ratings(const Talvest::CTimeSig& sig) {
  values_ = sig.isCompound() ? std::vector<double>{1, 1.5, 2, 3} : std::vector<double>{1, 1.5, 2, 4};
}

double Ratings::RateThis(double x) const {
  double best = std::fabs(x - values_.front());
  for (std::size_t k = 1; k < values_.size(); ++k) {
    const double d = std::fabs(x - values_[k]);
    if (!(d < best)) return best;
    best = d;
  }
  return std::min(best, std::fabs(x - 2 * values_.back()));
}

// ---- IOI ----

bool IOI::operator==(const IOI& b) const {
  if (b.mean_ <= 0) return true;
  return atLeastOne(mean_ / b.mean_) < 1 + CombineValue;
}

IOI& IOI::operator+=(const IOI& b) {
  const unsigned n = count_ + b.count_;
  if (n) mean_ = (count_ * mean_ + b.count_ * b.mean_) / n;
  count_ = n;
  return *this;
}

double IOI::round(double x) {
  const int q = static_cast<int>(4 * x + 0.5);
  const double value = q / 4.0;
  if (q % 2 != 0 && std::fabs(value - x) > kOddQuarterTolerance) return value < x ? (q + 1) / 4.0 : (q - 1) / 4.0;
  return value;
}

double IOI::operator/(const IOI& b) const {
  double r = b.mean_ > 0 ? mean_ / b.mean_ : 0.0;
  const bool inverted = r > 0 && r < 1;
  if (inverted) r = 1 / r;
  const double rounded = round(r);
  return inverted && rounded != 0 ? 1 / rounded : rounded;
}

double IOI::ScoreMe(const ExpectedLengths& expected) const {
  const double s1 = expected.Beat() > 0 ? mean_ / expected.Beat() : 0.0;
  const double s2 = expected.Bar() > 0 ? mean_ * expected.NumBeats() / expected.Bar() : 0.0;
  return (atLeastOne(s1) + atLeastOne(s2)) / 2;
}

void IOI::RateMe(double value, const Ratings& ratings) {
  ratingSum_ += ratings.RateThis(atLeastOne(mean_ > 0 ? value / mean_ : 0.0));
  ++ratingCount_;
}

void IOI::RateMe(const IOI& ioi, const Ratings& ratings) {
  ratingSum_ += (ratings.RateThis(atLeastOne(mean_ > 0 ? ioi.mean_ / mean_ : 0.0)) + ioi.rank_) / 2;
  ++ratingCount_;
}

// ---- NoteLengths ----

NoteLengths::NoteLengths(const Talvest::CTimeSig& sig, const ExpectedLengths& expected) {
  factors_ = sig.isCompound() ? std::vector<double>{1} : std::vector<double>{1, 0.5, 2};
  const auto [low, high] = expected.BeatRange();
  const double n = sig.numBeats();
  for (double f : factors_) {
    ranges_.emplace_back(low * f, high * f);
    perBar_.push_back(n / f);
  }
}

// ---- NotePrediction ----

double NotePrediction::ScoreMe(double x) const { return atLeastOne(category_.Mean() > 0 ? x / category_.Mean() : 0.0); }

// ---- ClusterCollection ----

void ClusterCollection::Add(const IOI& ioi) {
  for (IOI& c : categories_)
    if (ioi == c) {
      c += ioi;
      return;
    }
  categories_.push_back(ioi);
}

void ClusterCollection::Rate() {
  for (std::size_t i = 0; i < categories_.size(); ++i)
    for (std::size_t j = 0; j < categories_.size(); ++j)
      if (i != j) categories_[i].RateMe(categories_[j].Mean(), ratings_);
  std::stable_sort(categories_.begin(), categories_.end());
  for (std::size_t i = 0; i < categories_.size(); ++i)
    categories_[i].RankMe(static_cast<double>(i) / categories_.size());
}

unsigned ClusterCollection::getContenders(const ExpectedLengths& expected, std::vector<IOI>& out) const {
  const auto [barLow, barHigh] = expected.BarRange();
  for (NoteLengths lengths(sig_, expected); !lengths.Complete(); ++lengths) {
    const auto [low, high] = lengths.Range();
    for (const IOI& c : categories_) {
      const double m = c.Mean();
      const double bar = m * lengths.NumBeats();
      if ((low <= m && m <= high) || (barLow <= bar && bar <= barHigh)) out.push_back(lengths.GetBeatFrom(c));
    }
  }
  return static_cast<unsigned>(out.size());
}

double ClusterCollection::scoreContender(IOI& ioi, const ExpectedLengths& expected) const {
  const double a = ioi.ScoreMe(expected);
  ioi.ResetRating();
  for (const IOI& c : categories_) ioi.RateMe(c, ratings_);
  return (a + ioi.Rating()) / 2;
}

bool ClusterCollection::addContender(const IOI& ioi) {
  for (const IOI& h : hypotheses_)
    if (ioi == h) return false;
  hypotheses_.push_back(ioi);
  return true;
}

void ClusterCollection::DetermineBeatLength() {
  hypotheses_.clear();
  const ExpectedLengths& expected = parameters().ExpLengths();
  std::vector<IOI> contenders;
  if (getContenders(expected, contenders) == 0) return;
  std::size_t best = 0;
  for (std::size_t k = 0; k < contenders.size(); ++k) {
    contenders[k].ContenderScore(scoreContender(contenders[k], expected));
    if (contenders[k].ContenderScore() < contenders[best].ContenderScore()) best = k;
  }
  hypotheses_.push_back(contenders[best]);
}

void ClusterCollection::DetermineFirstBeatLength() {
  hypotheses_.clear();
  std::vector<IOI> contenders;
  if (getContenders(parameters().ExpLengths(), contenders) == 0) return;
  if (contenders.size() == 1) {
    hypotheses_.push_back(contenders.front());
    return;
  }
  for (IOI& contender : contenders) {
    contender.ResetRating();
    for (const IOI& c : categories_) contender.RateMe(c, ratings_);
  }
  std::stable_sort(contenders.begin(), contenders.end());
  for (const IOI& contender : contenders) {
    if (hypotheses_.size() >= kHypothesisLimit) break;
    addContender(contender);
  }
}

void ClusterCollection::addMerged(std::vector<IOI>& list) {
  if (list.empty()) return;
  IOI merged(list.front().Mean(), list.front().Count());
  for (std::size_t k = 1; k < list.size(); ++k) merged += list[k];
  list.push_back(IOI(merged.Mean(), merged.Count()));
}

void ClusterCollection::CreateNotePredictions(std::vector<NotePrediction>& out) const {
  out.clear();
  if (End()) return;
  for (const IOI& c : categories_) out.emplace_back(c, OneBeat());
}

void ClusterCollection::Transcribe(std::ostream& out) const {
  for (const IOI& c : categories_) out << c.Mean() << "," << c.Rating() << "\n";
  out << "\n\n";
}

// ---- NotePredictions ----

NotePredictions::NotePredictions()
    : clusters_(parameters().TimeSig()),
      numBeats_(static_cast<unsigned>(std::max(0, parameters().TimeSig().numBeats()))) {}

void NotePredictions::Add(double mean, unsigned count) {
  if (!(mean > 0) || count == 0) return;
  clusters_.Add(IOI(mean, count));
}

unsigned NotePredictions::Categorise() {
  clusters_.Rate();
  if (parameters().FirstBar())
    clusters_.DetermineFirstBeatLength();
  else
    clusters_.DetermineBeatLength();
  const unsigned n = static_cast<unsigned>(clusters_.Hypotheses().size());
  if (n) Reset();
  return n;
}

void NotePredictions::Reset() {
  clusters_.Reset();
  end_ = clusters_.End();
  clusters_.CreateNotePredictions(predictions_);
}

NotePredictions& NotePredictions::operator++() {
  ++clusters_;
  end_ = clusters_.End();
  clusters_.CreateNotePredictions(predictions_);
  return *this;
}

double NotePredictions::BestMatch(double length) const {
  if (!(TQFloat(static_cast<float>(length)) > 0.0f) || clusters_.End()) return 0.0;
  return IOI(length, 1) / clusters_.OneBeat();
}

// ---- NoteLengthPredictor ----

NoteLengthPredictor::NoteLengthPredictor(double start, double window) : start_(start) {
  CTempoFinderDoc doc;
  if (doc.AddEvents(static_cast<float>(start), static_cast<float>(start + window)) <= kMinEvents) {
    tooFew_ = true;
    return;
  }
  doc.GenerateNewTempoProfile(*this);
}

void NoteLengthPredictor::MakePredictions(const CClusterModel<double, SortBySignificance>& model) {
  for (const auto& cluster : model.GetClusters())
    Add(cluster.GetMean(), static_cast<unsigned>(cluster.GetElements().size()));
  if (Categorise() == 0) tooFew_ = true;
}

// Counts current beats along the notes from the window start until the bar's
// number of beats is reached, and ends the bar there.
ProposedBar NoteLengthPredictor::tallyIOIsToFindBarLength(unsigned numBeats) const {
  NoteInterval walk(start_);
  const double n = numBeats;
  double total = 0, previous = 0;
  if (!walk.Last()) {
    for (;;) {
      previous = total;
      total += BestMatch(walk.Length());
      if (total >= n) break;
      ++walk;
      if (walk.Last()) break;
    }
  }
  if (total == 0) return ProposedBar();
  if (std::fabs(total - n) < kExactTally) return ProposedBar(start_, start_ + walk.TotalLength());
  if (total > n) return walk.FractionTooFar((total - n) / (total - previous), *this);
  return walk.FractionTooShort(n / total, *this);
}

void NoteLengthPredictor::keepBestBar(double beat, const ProposedBar& bar) {
  if (best_.Empty()) {
    best_ = BestPrediction(beat, bar);
  } else if (bar.Length() == best_.Bar().Length()) {
    best_ = BestPrediction((beat + best_.Beat()) / 2, bar);
  } else {
    // A bar a whole number of times as long as another holds more onsets
    // because it is longer, not because they fit its metre better: in an
    // even stream it would always win, and quarter notes at 120 would become
    // eighths at 60. When the shorter bar's positions hold the onsets as
    // strongly, the shorter bar, whose notes fall on its beats, is kept.
    if (laidOutHoldsAsStrongly(best_.Bar(), bar)) return;
    if (laidOutHoldsAsStrongly(bar, best_.Bar()) ? BeatDivisions(bar).Valid()
                                                 : BeatDivisions(bar) < BeatDivisions(best_.Bar()))
      best_ = BestPrediction(beat, bar);
  }
}

double NoteLengthPredictor::PredictBarLength(unsigned numBeats) {
  for (Reset(); !End(); ++*this) keepBestBar(NotePredictions::GetBeatLength(), tallyIOIsToFindBarLength(numBeats));
  const ExpectedLengths& expected = parameters().ExpLengths();
  if (best_.Empty() || !(best_.Bar().Length() > 0) || !expected.IsValidBar(best_.Bar()))
    best_ = BestPrediction(expected.Beat(), ProposedBar(start_, start_ + Resolve(expected.Bar(), expected.Beat())));
  return best_.Bar().Length();
}

double NoteLengthPredictor::Resolve(double barLength, double beatLength) const {
  const double target = start_ + barLength;
  NoteInterval walk(start_);
  walk.JumpTo(target);
  if (walk.SplitsNote(target)) return walk.Resolve(target, beatLength).Length();
  return barLength;
}
