// Note-length prediction (note_length_prediction.cpp): how long is the bar
// that starts at a given time? The onsets of the listed notes (BLP_TQNotes_CT)
// in a window after the bar start are profiled by the tempo finder
// (tempo_finder.h), their inter-onset intervals grouped into categories of
// similar length (IOI, ClusterCollection), rated against the ratios that
// count as musical in the metre (Ratings), and turned into beat hypotheses
// with the expected lengths of the barline parameters (prediction.h). For
// each hypothesis beats are counted along the notes until the bar is full;
// the candidate bars are compared by how their onsets fall on the bar's
// metrical positions (beat_divisions.h). The bar-length predictor
// (bar_length_predictor.cpp) is the only client.
#pragma once

#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

#include "rhythm/solver/time_sig.h"
#include "rhythm/stage/clusters.h"
#include "rhythm/stage/prediction.h"

// The simple ratios that count as musical in a metre.
class Ratings {
 public:
  explicit Ratings(const Talvest::CTimeSig& sig);
  // Distance from x to the nearest ratio (or to twice the largest).
  double RateThis(double x) const;

 private:
  std::vector<double> values_;
};

// One inter-onset interval, or a category of similar ones, with the ratings
// it received (lower is better).
class IOI {
 public:
  static constexpr double CombineValue = 0.15;  // proportion within which intervals merge

  IOI(double mean, unsigned count) : mean_(mean), count_(count) {}
  double Mean() const { return mean_; }
  unsigned Count() const { return count_; }
  // Within 15 % of each other (always equal to a non-positive interval).
  bool operator==(const IOI& b) const;
  // Ascending rating sum.
  bool operator<(const IOI& b) const { return ratingSum_ < b.ratingSum_; }
  bool operator>(const IOI& b) const { return ratingSum_ > b.ratingSum_; }
  // Count-weighted merge.
  IOI& operator+=(const IOI& b);
  // The ratio of this interval to b rounded to quarters, taken the other way
  // round and inverted back when this is the shorter; 0 against a zero b.
  double operator/(const IOI& b) const;
  // x rounded to quarters; odd quarters survive only within 0.1.
  static double round(double x);

  // How far the interval is from the expected beat and bar.
  double ScoreMe(const ExpectedLengths& expected) const;
  void RateMe(double value, const Ratings& ratings);
  void RateMe(const IOI& ioi, const Ratings& ratings);
  void ResetRating() { ratingSum_ = 0, ratingCount_ = 0; }
  double Rating() const { return ratingCount_ ? ratingSum_ / ratingCount_ : 0.0; }
  double RatingSum() const { return ratingSum_; }
  void RankMe(double x) { rank_ = x; }
  double Rank() const { return rank_; }
  void ContenderScore(double x) { contenderScore_ = x; }
  double ContenderScore() const { return contenderScore_; }

 private:
  double mean_;
  unsigned count_;
  double ratingSum_ = 0;
  unsigned ratingCount_ = 0;
  double rank_ = 0;
  double contenderScore_ = 0;
};

// Note values that may stand for the beat: for each, its factor relative to
// the beat, the length range it accepts and how many of it fill a bar.
class NoteLengths {
 public:
  NoteLengths(const Talvest::CTimeSig& sig, const ExpectedLengths& expected);
  double NoteLength() const { return factors_[cursor_]; }
  std::pair<double, double> Range() const { return ranges_[cursor_]; }
  double NumBeats() const { return perBar_[cursor_]; }
  // The beat an interval of the current note value stands for.
  IOI GetBeatFrom(const IOI& ioi) const { return IOI(ioi.Mean() / NoteLength(), 1); }
  bool Complete() const { return cursor_ >= factors_.size(); }
  NoteLengths& operator++() {
    ++cursor_;
    return *this;
  }

 private:
  std::vector<double> factors_;
  std::vector<std::pair<double, double>> ranges_;
  std::vector<double> perBar_;
  std::size_t cursor_ = 0;
};

// A category with its ratio to the current beat.
class NotePrediction {
 public:
  NotePrediction(const IOI& category, const IOI& beat) : category_(category), ratio_(category / beat) {}
  const IOI& Category() const { return category_; }
  double Ratio() const { return ratio_; }
  // How far x is from the category, as a ratio of at least 1.
  double ScoreMe(double x) const;

 private:
  IOI category_;
  double ratio_;
};

// The categories of a window's intervals and the beat hypotheses drawn from
// them, with a cursor over the hypotheses.
class ClusterCollection {
 public:
  static constexpr unsigned kHypothesisLimit = 4;

  explicit ClusterCollection(const Talvest::CTimeSig& sig) : sig_(sig), ratings_(sig) {}
  void Add(const IOI& ioi);
  // Every category rates every other; categories sorted by rating and ranked.
  void Rate();
  // One hypothesis: the contender nearest the expected lengths.
  void DetermineBeatLength();
  // Up to four distinct hypotheses, best rated first (first bar of a run).
  void DetermineFirstBeatLength();
  unsigned getContenders(const ExpectedLengths& expected, std::vector<IOI>& out) const;
  double scoreContender(IOI& ioi, const ExpectedLengths& expected) const;
  // Takes a contender as a hypothesis unless it equals one taken already.
  bool addContender(const IOI& ioi);
  // Appends the count-weighted merge of the list's entries to the list.
  static void addMerged(std::vector<IOI>& list);
  void CreateNotePredictions(std::vector<NotePrediction>& out) const;
  const IOI& OneBeat() const { return hypotheses_[cursor_]; }
  void Reset() { cursor_ = 0; }
  ClusterCollection& operator++() {
    ++cursor_;
    return *this;
  }
  bool End() const { return cursor_ >= hypotheses_.size(); }
  // One line per category: its mean, ",", its rating; then two empty lines.
  void Transcribe(std::ostream& out) const;

  const std::vector<IOI>& Categories() const { return categories_; }
  const std::vector<IOI>& Hypotheses() const { return hypotheses_; }

 private:
  Talvest::CTimeSig sig_;
  Ratings ratings_;
  std::vector<IOI> categories_;
  std::vector<IOI> hypotheses_;
  std::size_t cursor_ = 0;
};

// The predictions of one window for the current beat hypothesis.
class NotePredictions {
 public:
  NotePredictions();
  // Merges an interval of `count` occurrences into the categories.
  void Add(double mean, unsigned count);
  // Rates the categories and draws the beat hypotheses; their number.
  unsigned Categorise();
  void Reset();
  NotePredictions& operator++();
  bool End() const { return end_; }
  double GetBeatLength() const { return clusters_.OneBeat().Mean(); }
  double GetBarLength() const { return GetBeatLength() * numBeats_; }
  // How many current beats an interval spans (0 for no length).
  double BestMatch(double length) const;
  unsigned NumBeats() const { return numBeats_; }
  const ClusterCollection& Clusters() const { return clusters_; }
  const std::vector<NotePrediction>& Predictions() const { return predictions_; }

 protected:
  std::vector<NotePrediction> predictions_;
  ClusterCollection clusters_;
  unsigned numBeats_;
  bool end_ = true;
};

// The best bar found so far, with the beat it was counted in.
class BestPrediction {
 public:
  BestPrediction() = default;
  BestPrediction(double beat, const ProposedBar& bar) : beat_(beat), bar_(bar), empty_(false) {}
  double Beat() const { return beat_; }
  const ProposedBar& Bar() const { return bar_; }
  bool Empty() const { return empty_; }

 private:
  double beat_ = 0;
  ProposedBar bar_;
  bool empty_ = true;
};

class NoteLengthPredictor : public NotePredictions {
 public:
  static constexpr unsigned kMinEvents = 7;  // onsets a window needs more than

  // Profiles the onsets tolerantly inside (start, start + window).
  NoteLengthPredictor(double start, double window);
  bool TooFewEventsForTempoProfiling() const { return tooFew_; }
  // The length of the best bar over the beat hypotheses, seconds.
  double PredictBarLength(unsigned numBeats);
  double GetBeatLength() const { return best_.Beat(); }
  // A bar length moved to the notes when its end splits one.
  double Resolve(double barLength, double beatLength) const;
  // Takes the interval profile of the tempo finder.
  void MakePredictions(const CClusterModel<double, SortBySignificance>& model);

 private:
  ProposedBar tallyIOIsToFindBarLength(unsigned numBeats) const;
  void keepBestBar(double beat, const ProposedBar& bar);

  double start_;
  BestPrediction best_;
  bool tooFew_ = false;
};
