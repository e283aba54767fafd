// The bar-length predictor (see prediction.h): keeps the next bar of a
// predicted-barline run and predicts it again after each barline is placed.
// A bar's length comes from note-length prediction over a window of three
// bars (note_length_prediction.h); with too few onsets in the window the
// expected bar length of the barline parameters is moved to the notes
// instead. The entry points (entry_points.cpp) prepare it for new notes or a
// changed barline; the predicted barline stage (barline_search.cpp) walks it.
#include <algorithm>

#include "rhythm/stage/note_length_prediction.h"
#include "rhythm/stage/prediction.h"
#include "rhythm/stage/rhythm_stage.h"

namespace {

constexpr double kWindowBars = 3;  // bars of notes a prediction looks at
// Beat range of a restart: the restart tempo -+ 30 quarter notes per minute.
constexpr double kRestartTempoHalfWidth = 30;

}  // namespace

ProposedBar BarLengthPredictor::trackBar(unsigned bar) {
  const TQNotationWrapper* view = TQNotationWrapper::Instance();
  return ProposedBar(view->GetBarStartTime(bar), view->GetBarEndTime(bar));
}

double BarLengthPredictor::predictNewBarLength(double start, double window) {
  BarlinePredictionParameters* params = BarlinePredictionParameters::Instance();
  ExpectedLengths& expected = params->ExpLengths();
  const unsigned n = static_cast<unsigned>(std::max(1, sig_.numBeats()));
  double result = bar_.Length();
  NoteLengthPredictor predictor(start, window);
  if (predictor.TooFewEventsForTempoProfiling()) {
    if (start >= TQNotationWrapper::Instance()->GetScoreStart())
      result = predictor.Resolve(expected.Bar(), expected.Beat());
  } else {
    result = predictor.PredictBarLength(n);
    beatLength_ = predictor.GetBeatLength();
    params->FirstBar(0);
    expected.SetExpectedLengths(beatLength_, result, n);
    params->PerformedTempoCode(1);
  }
  // A bar must move on: without a usable length keep the bar as it was.
  return result > 0 ? result : bar_.Length();
}

void BarLengthPredictor::updateForNextBar(const ProposedBar& bar) {
  bar_ = ProposedBar(bar.End(), bar.End() + bar.Length());
}

void BarLengthPredictor::repredict() {
  const double start = bar_.Start();
  const double length = predictNewBarLength(start, bar_.Length() * kWindowBars);
  bar_ = ProposedBar(start, start + length);
}

void BarLengthPredictor::PredictNewBar(const ProposedBar& bar, unsigned index) {
  index_ = index;
  updateForNextBar(bar);
  repredict();
}

void BarLengthPredictor::SetForProcessBarlineChange(unsigned barline) {
  ExpectedLengths& expected = BarlinePredictionParameters::Instance()->ExpLengths();
  const ProposedBar bar = trackBar(barline);
  const double n = std::max(1, sig_.numBeats());
  beatLength_ = bar.Length() / n;
  expected.Reset();
  expected.SetExpectedLengths(beatLength_, bar.Length(), n);
  updateForNextBar(bar);
  repredict();
}

void BarLengthPredictor::SetForProcessNewNotes(unsigned& bar, bool requantise) {
  BarlinePredictionParameters* params = BarlinePredictionParameters::Instance();
  ExpectedLengths& expected = params->ExpLengths();
  TQNotationWrapper* view = TQNotationWrapper::Instance();
  const double n = std::max(1, sig_.numBeats());
  if ((bar > 0 && params->PerformedTempoCode() != 0) || !requantise) {
    // Continue after the bar the track holds, unless there is no such bar
    // (no barline yet): then restart like a first run.
    const ProposedBar last = trackBar(bar);
    if (view->NumBarlines() > bar && last.Length() > 0) {
      beatLength_ = last.Length() / n;
      expected.SetExpectedLengths(beatLength_, last.Length(), n);
      updateForNextBar(last);
      repredict();
      return;
    }
  }
  if (bar == 0) expected.Reset();
  params->FirstBar(1);
  beatLength_ = BarlinePredictionParameters::GetBeatLengthFromTempo(restartTempo_, sig_);
  const double scoreStart = view->GetScoreStart();
  bar_ = ProposedBar(scoreStart,
                     scoreStart + BarlinePredictionParameters::GetBarLengthFromTempo(beatLength_, restartTempo_, sig_));
  expected.SetExpectedLengths(beatLength_, bar_.Length(), n);
  const auto beatRange = BarlinePredictionParameters::BeatRangeAroundTempo(restartTempo_, kRestartTempoHalfWidth, sig_);
  expected.SetExpectedRanges(beatRange, {beatRange.first * n, beatRange.second * n}, n);
  repredict();
  bar = 0;
  view->ClearBarlines(0);
}
