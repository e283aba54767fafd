// Choosing the systems of a page of a generated score; see page_choice.h.
#include "score/generate/page_choice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/editor/core/page_objects.h"
#include "score/generate/layout_units.h"
#include "score/generate/page_rendering.h"
#include "score/generate/system_layout.h"

namespace {

// Works out how many notes each system of the next page takes and how widely they are spaced, then
// has the page rendered. Control narrows from createPage through calculateCoefficients and
// findBestPage to createSystem, which calls layoutSystem again and again. The layout state and the
// layout flag travel as a pair: both are put back before a new attempt and handed on together
// after a kept one. What reaches renderPage is one spacing factor per system plus the stave
// heights and top spaces, packed system after system.
constexpr int kMaxCandidates = 20;
constexpr double kReductionStep = 10.0;      // layout units per candidate
constexpr double kMaxReductionShare = 0.25;  // of the page width in mm
constexpr double kStretchedSlack = 0.1;      // a system with more slack is stretched
constexpr double kMultiSystemSpread = 3.759;
constexpr double kEvenEnoughSpread = 0.25;
constexpr double kInitialSlack = 1000000.0;
constexpr double kFirstCeiling = 25.0;  // spacing factors searched, raised while the best lies at the top
constexpr double kCeilingStep = 25.0;
constexpr double kLastCeiling = 1000.0;

using Systems = std::vector<std::pair<double, double>>;

// Capped at kMaxStaveSlots because SystemLayout's arrays have just that many entries.
int slotsInUse() { return static_cast<int>(std::min<uint32_t>(g_numStavesPerSystem, kMaxStaveSlots)); }

// Page sizes are held in fifths of a millimetre: a width of 1050 is 210 mm.
double pageWidthMm() { return openScan.pageWidth / 5.0; }
double pageHeightMm() { return openScan.pageHeight / 5.0; }

std::unique_ptr<LayoutVariables> copyOf(const LayoutVariables* state) {
  auto copy = std::make_unique<LayoutVariables>();
  copyLayoutVariables(copy.get(), state);
  return copy;
}

// One system as laid out: the state after it and what the layout reported.
struct SystemLayout {
  std::unique_ptr<LayoutVariables> state;
  bool flag = false;
  double factor = 1.0;
  double slack = 0.0;
  int16_t heights[kMaxStaveSlots] = {};
  int16_t tops[kMaxStaveSlots] = {};

  // Overwrites the previous result. The state is allocated on the first call and reused after
  // that, and only the first n heights and tops mean anything.
  void take(const LayoutVariables* s, bool f, double fac, double sl, const int16_t* h, const int16_t* t, int n) {
    if (!state) state = std::make_unique<LayoutVariables>();
    copyLayoutVariables(state.get(), s);
    flag = f;
    factor = fac;
    slack = sl;
    std::copy(h, h + n, heights);
    std::copy(t, t + n, tops);
  }
};

// One filled candidate page with its figures.
struct Candidate {
  std::unique_ptr<LayoutVariables> state;
  bool flag = false;
  bool end = false;
  Systems systems;
  int16_t heights[kPageStaves] = {};
  int16_t tops[kPageStaves] = {};
  int stretched = 0;
  double spread = 0.0;

  // The spread is the standard deviation of the spacing factors. Factors 1, 2 and 3 have mean 2
  // and squares summing to 14, so the variance is (14 - 12) / 3 and the spread about 0.816. A
  // single system has spread 0. There must be at least one system, since the sums are divided by
  // their number.
  void measure() {
    const double n = static_cast<double>(systems.size());
    double sum = 0, squares = 0;
    stretched = 0;
    for (const auto& [factor, slack] : systems) {
      sum += factor;
      squares += factor * factor;
      if (slack > kStretchedSlack) ++stretched;
    }
    const double mean = sum / n;
    // Rounding may leave the variance a hair below 0 for equal factors.
    spread = std::sqrt(std::max(0.0, (squares - n * mean * mean) / n));
  }
};

}  // namespace

bool createSystem(LayoutVariables* state, unsigned (*skipped)[kSlotVoices], bool* layoutFlag,
                  signed char* transpositions, double lineWidth, double reduction, double* factor, int16_t* heights,
                  int16_t* tops, double* slack) {
  const int slots = slotsInUse();
  *slack = kInitialSlack;
  // layoutSystem moves the state and the flag forward, so each later attempt has to start from
  // these copies.
  const auto entry = copyOf(state);
  const bool entryFlag = *layoutFlag;

  // The notes of the system: those that fit the shortened line at natural
  // spacing.
  const bool end = layoutSystem(state, skipped, layoutFlag, transpositions, nullptr, nullptr, lineWidth - reduction,
                                1.0, heights, tops, slack, false);
  // The reference marks how far the shortened line got; every wider spacing is judged by whether
  // it ends at the same notes.
  const auto reference = copyOf(state);
  // Starts as the natural spacing, which therefore stands if no larger factor keeps the same
  // notes.
  SystemLayout best;
  best.take(state, *layoutFlag, 1.0, *slack, heights, tops, slots);

  double low = 1.0, high = kFirstCeiling, ceiling = kFirstCeiling, f = 1.0;
  for (;;) {
    const double tried = f;
    // A negative result means the spacing pushed notes off the line, so the factor is too large
    // and becomes the upper end. From 1 and 25 the first attempt is 13; if that loses notes the
    // next is 7, otherwise 19.
    const int placed = compareNotes(state, reference.get());
    if (placed < 0) {
      high = f;
    } else {
      // The lower end only rises, so a later take holds a factor at least as large as the one it
      // replaces.
      if (placed == 0) best.take(state, *layoutFlag, f, *slack, heights, tops, slots);
      low = f;
    }
    f = (low + high) / 2;
    copyLayoutVariables(state, entry.get());
    *layoutFlag = entryFlag;
    layoutSystem(state, skipped, layoutFlag, transpositions, nullptr, nullptr, lineWidth, f, heights, tops, slack,
                 false);
    // The midpoint reaches the ceiling only by rounding, once the lower end is right below it. The
    // search then goes on up to 50, 75 and so forth, and gives up after 1000.
    if (f == ceiling) {
      ceiling += kCeilingStep;
      if (ceiling > kLastCeiling) break;
      high = ceiling;
    } else if (f == tried) {
      break;
    }
    // Here the state already is the wanted result, so the copy in best is not needed.
    if (*slack <= kStretchedSlack && compareNotes(state, reference.get()) == 0) {
      *factor = f;  // the line is full with exactly the system's notes
      return end;
    }
  }
  copyLayoutVariables(state, best.state.get());
  *layoutFlag = best.flag;
  *factor = best.factor;
  *slack = best.slack;
  std::copy(best.heights, best.heights + slots, heights);
  std::copy(best.tops, best.tops + slots, tops);
  return end;
}

bool findBestPage(LayoutVariables* state, unsigned (*skipped)[kSlotVoices], bool* layoutFlag,
                  signed char* transpositions, double lineWidth, double reduction, Systems* systems, int16_t* heights,
                  int16_t* tops) {
  const int slots = slotsInUse();
  // The sum starts at the top margin in pixels, so it can be compared directly with the limit
  // measured from the page's top edge.
  int height = mmToPixels(g_MarginTop);
  const int limit = mmToPixels(pageHeightMm() - g_MarginBottom);
  bool end = false;
  // The bound keeps heights + index and tops + index within the page's stave tables.
  for (int index = 0; index + slots <= kMaxGeneratedPageStaves;) {
    double factor = 1.0, slack = 0.0;
    const bool systemEnd = createSystem(state, skipped, layoutFlag, transpositions, lineWidth, reduction, &factor,
                                        heights + index, tops + index, &slack);
    for (int i = 0; i < slots; ++i) height += heights[index + i];
    if (height > limit) break;  // the system does not fit: the page ends before it
    systems->emplace_back(factor, slack);
    end = systemEnd;
    index += slots;
    if (systemEnd) break;
  }
  return end;
}

bool calculateCoefficients(LayoutVariables* state, unsigned (*skipped)[kSlotVoices], bool* layoutFlag,
                           signed char* transpositions, double lineWidth, Systems* systems, int16_t* heights,
                           int16_t* tops, unsigned pageIndex) {
  // An empty list is how createPage learns that no candidate was kept.
  systems->clear();
  std::unique_ptr<Candidate> winner;
  bool multiSystemTaken = false;
  // For a page 210 mm wide this is 52.5, so the reductions 0 to 50 are tried, six candidates in
  // all.
  const double maxReduction = openScan.pageWidth / 5.0 * kMaxReductionShare;
  for (int i = 0; i < kMaxCandidates && kReductionStep * i <= maxReduction; ++i) {
    auto trial = std::make_unique<Candidate>();
    trial->state = copyOf(state);
    trial->flag = *layoutFlag;
    trial->end = findBestPage(trial->state.get(), skipped, &trial->flag, transpositions, lineWidth, kReductionStep * i,
                              &trial->systems, trial->heights, trial->tops);
    // Even the first system was too tall. Skipping also keeps measure from dividing by zero.
    if (trial->systems.empty()) continue;
    trial->measure();
    const size_t n = trial->systems.size();
    // On later pages of a one-stave score, an evenly spaced page of several
    // systems is preferred once to a single stretched system.
    const bool take = !winner ||
                      (!multiSystemTaken && g_numStavesPerSystem == 1 && n > 1 && pageIndex != 0 &&
                       trial->spread < kMultiSystemSpread) ||
                      trial->stretched < winner->stretched ||
                      (trial->stretched == winner->stretched && trial->spread < winner->spread);
    if (!take) continue;
    // Set by any winner of several systems, so the special preference above cannot displace such a
    // winner.
    if (n > 1) multiSystemTaken = true;
    winner = std::move(trial);
    if (winner->stretched == 0 && n > 1 && winner->spread < kEvenEnoughSpread) break;
  }
  if (!winner) return false;
  copyLayoutVariables(state, winner->state.get());
  *layoutFlag = winner->flag;
  *systems = winner->systems;
  std::copy(winner->heights, winner->heights + kPageStaves, heights);
  std::copy(winner->tops, winner->tops + kPageStaves, tops);
  return winner->end;
}

// The page number given to setPageMargins is NumPages + 1 because renderPage raises NumPages
// before it sets the margins itself.
bool createPage(LayoutVariables* state, unsigned (*skipped)[kSlotVoices], bool* layoutFlag, signed char* transpositions,
                unsigned pageIndex, const AbsolutePageData* oldPage) {
  // The page is chosen with the margins it will be rendered with.
  setPageMargins(oldPage, NumPages + 1);
  // A layout unit is an eighth of the stave height. With 8 mm staves a unit is 1 mm, and 180 mm
  // between the margins gives a line of 180 units.
  const double lineWidth = (pageWidthMm() - g_MarginLeft - g_MarginRight) / (0.75 * g_staveHeight / 6);
  // The trial state and flag are dropped after the choice; renderPage moves the real ones from the
  // same starting point.
  const auto trial = copyOf(state);
  bool trialFlag = *layoutFlag;
  Systems systems;
  int16_t heights[kPageStaves] = {}, tops[kPageStaves] = {};
  calculateCoefficients(trial.get(), skipped, &trialFlag, transpositions, lineWidth, &systems, heights, tops,
                        pageIndex);
  if (systems.empty()) return false;
  initSystemStave();
  setupTempManuscriptAreas();
  return renderPage(state, skipped, layoutFlag, transpositions, lineWidth, &systems, heights, tops, oldPage);
}
