// Barline prediction from the notes (prediction.cpp): the process-wide
// barline parameters with their expected beat and bar lengths, a candidate
// bar (ProposedBar), where a target time falls among the listed notes
// (Region), the walk over the listed notes and the choice of a bar end near
// a target (NoteInterval), aligned barlines at the song tempo snapped to the
// notes (AlignBarline), the bar-length predictor that places one bar after
// the other (BarLengthPredictor, bar_length_predictor.cpp), and the limit on
// the notes a bar may hold. The barline stage (barline_search.cpp) inserts
// the bars they propose; the beat hypotheses come from note-length
// prediction (note_length_prediction.h).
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
  // Beat and bar lengths (seconds) at a tempo in quarter notes per minute;
  // the tempo argument of the second is not used.
  static double GetBeatLengthFromTempo(double tempo, const Talvest::CTimeSig& sig);
  static double GetBarLengthFromTempo(double beatLength, double tempo, const Talvest::CTimeSig& sig);
  // Beat lengths from `halfWidth` quarter notes per minute faster to as much
  // slower than `tempo` (the slow end capped at one beat a minute).
  static std::pair<double, double> BeatRangeAroundTempo(double tempo, double halfWidth, const Talvest::CTimeSig& sig);
  void AlreadyRun(unsigned flag) { alreadyRun_ = flag; }
  unsigned AlreadyRun() const { return alreadyRun_; }

 private:
  BarlinePredictionParameters();
  Talvest::CTimeSig sig_;
  ExpectedLengths expected_;
  unsigned firstBar_ = 1;
  double aim_ = 0;
  std::uint8_t mode_ = 1;
  unsigned alreadyRun_ = 0;
};

// Where a target time falls among the listed notes.
class Region {
 public:
  Region(double intervalStart, double target);
  double Start() const { return span_.first; }
  double End() const { return span_.second; }
  double Length() const { return span_.second - span_.first; }
  std::pair<double, double> GetRegion() const { return span_; }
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

class NotePredictions;

// A walk over the listed notes from a bar start, and the choice of the bar
// from that start whose end best replaces a target time: in the gap or the
// note around the target, at a note's start or end, or at an even division
// of a note.
class NoteInterval {
 public:
  // Positioned at the first listed note tolerantly after `start`; with none,
  // at the last listed note with Last() set.
  explicit NoteInterval(double start);

  const ProposedBar& Resolve(double target, double beatLength);
  // The same with the current beat of the predictions and the number of
  // beats of the parameters' time signature.
  const ProposedBar& resolve(double target, const NotePredictions& predictions);
  // Resolves at start + TotalLength() x factor.
  const ProposedBar& FractionTooShort(double factor, const NotePredictions& predictions);
  // Resolves `fraction` of Length() back from the current onset.
  const ProposedBar& FractionTooFar(double fraction, const NotePredictions& predictions);
  const ProposedBar& SelectedBar() const { return selected_; }
  const std::vector<ProposedBar>& Proposals() const { return proposals_; }

  // Walking: the previous note becomes the current one and the current one
  // moves on; at the last listed note only Last() is set.
  NoteInterval& operator++();
  void JumpTo(double time);
  bool Last() const { return last_; }
  double Length() const { return currentOnset_ - previousTime_; }
  double TotalLength() const { return currentOnset_ - start_; }
  unsigned Current() const { return current_; }
  // The note before the current one (the current one once Last() is set)
  // ends tolerantly after `time`.
  bool SplitsNote(double time) const;
  // The last listed note ends before `time`.
  bool ExceedsLastNoteEnd(double time) const;

 private:
  const ProposedBar& resolveWith(double target, double beatLength, double numBeats);
  bool findBestPtInRegion(double target, double beatLength, double minLength);
  void findBestPtToSplitNote(double p, double q, double ratio, double minLength);
  void addPoint(double end);
  void getBestBar();

  double start_;
  unsigned current_ = 0;
  double currentOnset_ = 0;
  unsigned previous_ = 0;
  bool hasPrevious_ = false;
  double previousTime_ = 0;
  bool last_ = false;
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

// Places one bar after the other: the next bar starts where the last one
// ended and its length is predicted from the notes that follow.
class BarLengthPredictor {
 public:
  static constexpr double kRestartTempo = 90.0;  // quarter notes per minute of a restart

  explicit BarLengthPredictor(const Talvest::CTimeSig& sig) : sig_(sig) {}
  // Prepares the bar after barline `bar`; may set `bar` to 0 to restart
  // from the score start.
  void SetForProcessNewNotes(unsigned& bar, bool requantise);
  // Prepares the bar after barline `barline`, which the user changed.
  void SetForProcessBarlineChange(unsigned barline);
  void SetForProcessNoteChange(unsigned /*barline*/) {}
  const ProposedBar& GetPredictedBar() const { return bar_; }
  // Moves past `bar` (barline `index`) and predicts the bar after it.
  void PredictNewBar(const ProposedBar& bar, unsigned index);
  double BeatLength() const { return beatLength_; }

 private:
  double predictNewBarLength(double start, double window);
  void updateForNextBar(const ProposedBar& bar);
  void repredict();
  // Bar `bar` of the track as it stands.
  static ProposedBar trackBar(unsigned bar);

  unsigned index_ = 0;
  ProposedBar bar_;
  double beatLength_ = 0;
  Talvest::CTimeSig sig_;
  double restartTempo_ = kRestartTempo;
};

bool TooManyNotesInBar(const ProposedBar& bar);
