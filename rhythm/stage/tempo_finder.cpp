// The tempo finder and interval categories (see tempo_finder.h).
#include "rhythm/stage/tempo_finder.h"

#include <algorithm>
#include <cmath>

#include "rhythm/stage/rhythm_stage.h"
#include "song/song_model.h"

bool IOI::operator==(const IOI& b) const {
  if (b.mean_ <= 0) return true;
  double r = mean_ / b.mean_;
  if (r > 0 && r < 1) r = 1 / r;
  return r < 1 + CombineValue;
}

IOI& IOI::operator+=(const IOI& b) {
  const unsigned n = count_ + b.count_;
  if (n) mean_ = (count_ * mean_ + b.count_ * b.mean_) / n;
  count_ = n;
  return *this;
}

void IOICategories::Add(double mean, unsigned count) {
  if (!(mean > 0) || count == 0) return;
  const IOI ioi(mean, count);
  for (IOI& c : categories_)
    if (ioi == c) {
      c += ioi;
      return;
    }
  categories_.push_back(ioi);
}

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

unsigned CTempoFinderDoc::AddEvents(float start, float end) {
  TQNotationWrapper* view = TQNotationWrapper::Instance();
  for (std::uint32_t index : BLP_TQNotes_CT) {
    if (index >= view->NumNotes()) break;
    const float onset = view->Note(index).startTime;
    if (!(TQFloat(onset) < end)) break;
    if (TQFloat(onset) > start) AddEvent(onset);
  }
  return static_cast<unsigned>(events_.size());
}

std::multiset<double> CTempoFinderDoc::GenerateIntervals() const {
  std::multiset<double> intervals;
  if (events_.size() < 2) return intervals;
  const std::vector<double> e(events_.begin(), std::prev(events_.end()));
  for (std::size_t i = 0; i < e.size(); ++i)
    for (std::size_t j = i + 1; j < e.size(); ++j)
      if (e[j] - e[i] < CTempoFinderGlobals::GetMaxIOIToChart()) intervals.insert(e[j] - e[i]);
  return intervals;
}
