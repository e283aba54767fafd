// Benchmark of the rhythm solver: solving bars of mixed rhythms, reported as
// time per bar. Not run by the tests.
#include <benchmark/benchmark.h>

#include <list>
#include <vector>

#include "rhythm/solver/decision_tree.h"
#include "rhythm/solver/events.h"
#include "rhythm/solver/solution_search.h"

namespace {

struct Bar {
  int num, den;
  std::vector<std::pair<double, double>> notes;  // fractions of the bar
};

// Mixed rhythms: quarters, eighths, dotted values, syncopation, sixteenths,
// slightly uneven onsets and compound time.
std::vector<Bar> MixedBars() {
  std::vector<Bar> bars = {
      {4, 4, {{0, .25}, {.25, .5}, {.5, .75}, {.75, 1}}},
      {4, 4, {{0, .125}, {.125, .25}, {.25, .375}, {.375, .5}, {.5, .625}, {.625, .75}, {.75, .875}, {.875, 1}}},
      {4, 4, {{0, .375}, {.375, .5}, {.5, .5625}, {.5625, .625}, {.625, .75}, {.75, 1}}},
      {4, 4, {{.003, .124}, {.127, .376}, {.372, .5}, {.5, .81}, {.81, 1}}},
      {3, 4, {{0, 1. / 3}, {1. / 3, .5}, {.5, 2. / 3}, {2. / 3, 1}}},
      {6, 8, {{0, 1. / 6}, {1. / 6, 2. / 6}, {2. / 6, .5}, {.5, 5. / 6}, {5. / 6, 1}}},
      {12, 8, {{0, .25}, {.25, .375}, {.375, .5}, {.5, .75}, {.75, 1}}},
      // A dense bar: sixteenths throughout.
      {4, 4, {}},
  };
  for (int i = 0; i < 16; ++i) bars.back().notes.push_back({i / 16.0, (i + 1) / 16.0});
  return bars;
}

void SolveBar(const Bar& bar) {
  std::list<CNote> notes;
  unsigned index = 0;
  for (auto [s, e] : bar.notes) notes.emplace_back(s * 2.0, e * 2.0, index++, 0);
  CMetricalDecisionTree tree(Talvest::CTimeSig(bar.num, bar.den), 16);
  CRegionSpec span(0.0, 2.0);
  CEventList events(notes, span);
  CAssignedRegion root(events, &tree, span);
  CSolutionList solutions;
  CState state(solutions);
  unsigned failed = 0;
  state.findAllSolutions(root, failed);
  benchmark::DoNotOptimize(solutions.anySolutions());
}

// 200 bars of mixed rhythms per iteration; the counter gives time per bar.
void BM_Solve200MixedBars(benchmark::State& state) {
  const std::vector<Bar> bars = MixedBars();
  for (auto _ : state)
    for (int i = 0; i < 200; ++i) SolveBar(bars[i % bars.size()]);
  state.counters["bars"] =
      benchmark::Counter(200.0 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Solve200MixedBars)->Unit(benchmark::kMillisecond);

void BM_SolveDenseBar(benchmark::State& state) {
  const Bar dense = MixedBars().back();
  for (auto _ : state) SolveBar(dense);
}
BENCHMARK(BM_SolveDenseBar)->Unit(benchmark::kMicrosecond);

}  // namespace
