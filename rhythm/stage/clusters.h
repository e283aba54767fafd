// Clusters of values and models made of them, for the tempo finder's profile
// of inter-onset intervals (tempo_finder.cpp): a cluster keeps its mean, the
// sum of squared deviations and its elements, and is ordered by a sort
// policy; a model is an ordered multiset of clusters under that policy, equal
// clusters kept in the order they were inserted. The profile is built as a
// model sorted by mean and handed on as a model sorted by significance
// (note_length_prediction.cpp reads it).
#pragma once

#include <cmath>
#include <limits>
#include <set>

// Orders clusters by ascending mean; at equal means the wider spread first.
struct SortByMean {
  template <class Cluster>
  bool operator()(const Cluster& a, const Cluster& b) const {
    if (a.GetMean() != b.GetMean()) return a.GetMean() < b.GetMean();
    return a.GetSumOfSquares() > b.GetSumOfSquares();
  }
};

// Orders clusters by descending significance (elements per standard
// deviation).
struct SortBySignificance {
  template <class Cluster>
  bool operator()(const Cluster& a, const Cluster& b) const {
    return a.GetSignificanceScore() > b.GetSignificanceScore();
  }
};

template <class Elements, class SortPolicy, class Value>
class CCluster {
 public:
  explicit CCluster(Value value) : mean_(value), sumOfSquares_(0) { elements_.insert(value); }
  // The same cluster under another sort policy.
  template <class OtherPolicy>
  explicit CCluster(const CCluster<Elements, OtherPolicy, Value>& other)
      : mean_(other.GetMean()), sumOfSquares_(other.GetSumOfSquares()), elements_(other.GetElements()) {}

  Value GetMean() const { return mean_; }
  Value GetSumOfSquares() const { return sumOfSquares_; }
  const Elements& GetElements() const { return elements_; }
  // Sum of squares over n - 1 (over 1 for fewer than two elements).
  double GetEstimatedVariance() const {
    const std::size_t n = elements_.size();
    return sumOfSquares_ / (n < 2 ? 1.0 : static_cast<double>(n - 1));
  }
  double GetStdDev() const { return std::sqrt(GetEstimatedVariance()); }
  // Elements per standard deviation; a cluster without spread is
  // infinitely significant.
  double GetSignificanceScore() const {
    const double sd = GetStdDev();
    const double n = static_cast<double>(elements_.size());
    return sd > 0 ? n / sd : std::numeric_limits<double>::infinity();
  }
  bool operator<(const CCluster& o) const { return sorter_(*this, o); }

 private:
  static inline SortPolicy sorter_{};
  Value mean_;
  Value sumOfSquares_;
  Elements elements_;
};

template <class Value, class SortPolicy>
using CClusterOf = CCluster<std::multiset<Value>, SortPolicy, Value>;

template <class Value, class SortPolicy>
class CClusterModel {
 public:
  using Cluster = CClusterOf<Value, SortPolicy>;
  using Clusters = std::multiset<Cluster>;

  explicit CClusterModel(const std::multiset<Value>& values) { Init(values); }
  template <class OtherPolicy>
  explicit CClusterModel(const CClusterModel<Value, OtherPolicy>& model) {
    Init(model);
  }

  // One one-element cluster per value.
  void Init(const std::multiset<Value>& values) {
    clusters_.clear();
    for (const Value& v : values) clusters_.insert(clusters_.end(), Cluster(v));
  }
  // The other model's clusters, converted, in that model's order.
  template <class OtherPolicy>
  void Init(const CClusterModel<Value, OtherPolicy>& model) {
    clusters_.clear();
    for (const auto& c : model.GetClusters()) clusters_.insert(clusters_.end(), Cluster(c));
  }

  const Clusters& GetClusters() const { return clusters_; }

 private:
  Clusters clusters_;
};
