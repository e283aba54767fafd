// Barline prediction from the notes (prediction.cpp): the process-wide
// barline parameters with their expected beat and bar lengths, a candidate
// bar (ProposedBar), where a target time falls among the listed notes
// (Region), the choice of a bar end near a target (NoteInterval), aligned
// barlines at the song tempo snapped to the notes (AlignBarline), and the
// limit on the notes a bar may hold.
//
// The notes seen here are those of BLP_TQNotes_CT (rhythm_stage.h): note 0
// and then each next present note that starts after the previous one ends.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "rhythm/solver/time_sig.h"

class ProposedBar {
 public:
  ProposedBar() = default;
  ProposedBar(double start, double end) : start_(start), end_(end), length_(end - start) {}
  double Start() const { return start_; }
  double End() const { return end_; }
  double Length() const { return length_; }
  double Score() const { return score_; }
  void Score(double s) { score_ = s; }
  bool operator<(const ProposedBar& o) const { return score_ < o.score_; }

 private:
  double start_ = 0, end_ = 0, length_ = 0, score_ = 0;
};

class ExpectedLengths {
 public:
  void SetExpectedLengths(double beat, double bar, double numBeats);
  void SetExpectedRanges(std::pair<double, double> beatRange, std::pair<double, double> barRange, double numBeats);
  void Reset();
  double Beat() const;
  double Bar() const;
  double NumBeats() const { return numBeats_; }
  std::pair<double, double> BeatRange() const { return beatRange_; }
  std::pair<double, double> BarRange() const { return barRange_; }
  bool IsValidBeat(double length) const { return beatRange_.first < length && length < beatRange_.second; }
  bool IsValidBar(const ProposedBar& bar) const;
  bool IsValidBarForComparison(const ProposedBar& bar) const;
  double LastBeats(unsigned& count) const { return lastOf(beats_, count); }
  double LastBars(unsigned& count) const { return lastOf(bars_, count); }
  unsigned BeatsCount() const { return static_cast<unsigned>(beats_.size()); }
  unsigned BarsCount() const { return static_cast<unsigned>(bars_.size()); }

 private:
  static double lastOf(const std::vector<double>& history, unsigned& count);
  double beat_ = 0, bar_ = 0, numBeats_ = 0;
  std::pair<double, double> beatRange_{0, 0}, barRange_{0, 0};
  std::vector<double> beats_, bars_;
};

class BarlinePredictionParameters {
 public:
  static BarlinePredictionParameters* Instance();
  static void Destroy();

  void SetTimeSignature(const Talvest::CTimeSig& sig) { sig_ = sig; }
  const Talvest::CTimeSig& TimeSig() const { return sig_; }
  ExpectedLengths& ExpLengths() { return expected_; }
  void SetBarlinePredictionMode(std::uint8_t mode) { mode_ = mode; }
  std::uint8_t GetBarlinePredictionMode() const { return mode_; }
  void FirstBar(unsigned flag) { firstBar_ = flag; }
  unsigned FirstBar() const { return firstBar_; }
  void PerformedTempoCode(unsigned code);
  unsigned PerformedTempoCode() const;
  static unsigned NumBarsAhead() { return 3; }
  double SplitControl() const { return 5.0; }
  void SetScoringAim(double barLength, double beatLength);
  void GetScoreForBar(ProposedBar& bar) const;
  double GetBeatLengthFromTempo(double tempo) const;
  double GetBarLengthFromTempo(double beatLength) const;

 private:
  BarlinePredictionParameters();
  Talvest::CTimeSig sig_;
  ExpectedLengths expected_;
  unsigned firstBar_ = 1;
  double aim_ = 0;
  std::uint8_t mode_ = 1;
};

// Where a target time falls among the listed notes.
class Region {
 public:
  Region(double intervalStart, double target);
  double Start() const { return span_.first; }
  double End() const { return span_.second; }
  double Length() const { return span_.second - span_.first; }
  bool HasPrevNote() const { return hasPrev_; }
  bool HasNextNote() const { return hasNext_; }
  unsigned PrevNoteIndex() const { return prev_; }
  unsigned NextNoteIndex() const { return next_; }
  bool ReachedEndOfScore() const { return reachedEnd_; }

 private:
  std::pair<double, double> span_{0, 0};
  unsigned prev_ = 0, next_ = 0;
  bool hasPrev_ = true, hasNext_ = true, reachedEnd_ = false;
};

// The choice of a bar from `start` whose end best replaces a target time.
class NoteInterval {
 public:
  explicit NoteInterval(double start) : start_(start) {}
  const ProposedBar& Resolve(double target, double beatLength);
  const ProposedBar& SelectedBar() const { return selected_; }
  const std::vector<ProposedBar>& Proposals() const { return proposals_; }

 private:
  void addPoint(double end);
  void splitPair(double p, double q, double ratio, double minLength);

  double start_;
  std::vector<ProposedBar> proposals_;
  ProposedBar selected_;
};

// Barlines at the song tempo, each snapped to the notes.
class AlignBarline {
 public:
  AlignBarline();
  ProposedBar Resolve(unsigned bar);
  float BeatLength() const { return beatLength_; }
  float BarLength() const { return barLength_; }

 private:
  int tempo_;
  float beatLength_ = 0, barLength_ = 0;
};

// The ratio a / b rounded to quarters (odd quarters only within 0.1), taken
// the other way round when a < b.
double TQQuarterRatio(double a, double b);

bool TooManyNotesInBar(const ProposedBar& bar);
