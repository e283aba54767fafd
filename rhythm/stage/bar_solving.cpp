// Solving one bar of the current track: the notes of the bar are sorted into
// lists per stave and voice, each list is fitted by the rhythm solver, the
// best solutions of all voices are merged into one solution for the bar, and
// that solution is stored in the bar store with the bar's score. Called by
// TQRhythm_RecalculateFixedBar (entry_points.cpp).
#include <algorithm>
#include <list>
#include <memory>
#include <vector>

#include "rhythm/solver/decision_tree.h"
#include "rhythm/solver/rhythm_storage.h"
#include "rhythm/stage/rhythm_stage.h"
#include "song/note_queries.h"
#include "song/song_model.h"

namespace {

bool takesPart(const NotesFound& n, unsigned stave, unsigned voice) {
  return TQNotePresent(&n, -1, -1.0f) && n.notation.restCount != -1 && n.stave == stave && n.voice == voice;
}

int tupletDepth(const CMetricalDecisionTree* node) {
  const CMetricalDecisionTree* t = node ? node->findTupletDepth() : nullptr;
  return t ? t->depth() : -1;
}

}  // namespace

int TQRhythm_GetAllSolutionsForBar(CSolutionList& /*solutions*/, unsigned int bar, CRegionSpec& region, float offset) {
  TQNotationWrapper* view = TQNotationWrapper::Instance();
  TunewrightTrack& t = *view->Track();
  const Talvest::CTimeSig sig(t.timeSigNumerator, t.timeSigDenominator);
  const CRegionSpec copy = region;
  if (region.vstMode()) {
    // Live mode: the region moves by the offset; a bar at the score start
    // reaches back one bar at the song tempo instead.
    double start = region.start() + offset;
    if (region.start() == view->GetScoreStart() && g_TQTempo > 0) {
      const double barAtTempo = sig.numerator() * 4.0 / std::max(1, sig.denominator()) * 60.0 / g_TQTempo;
      start = std::max(0.0, region.end() + offset - barAtTempo);
    }
    region = CRegionSpec(start, region.end() + offset);
    region.vstMode(1);
  }
  const unsigned staves = view->NumStaves();
  const unsigned nNotes = view->NumNotes();

  // Everything made for the voices lives until the merged solution is stored:
  // the solved regions point into the note lists and trees.
  std::vector<std::unique_ptr<std::list<CNote>>> lists;
  std::vector<std::unique_ptr<CMetricalDecisionTree>> trees;
  std::vector<std::unique_ptr<CSolutionList>> solved;

  for (unsigned s = 0; s < staves; ++s) {
    for (unsigned v = 0; v < 2; ++v) {
      auto list = std::make_unique<std::list<CNote>>();
      for (unsigned i = 0; i < nNotes; ++i) {
        NotesFound& n = t.notes[i];
        if (!takesPart(n, s, v)) continue;
        // Overlaps inside one voice are cut back to the next note's start.
        for (unsigned j = i + 1; j < nNotes; ++j) {
          if (!takesPart(t.notes[j], s, v)) continue;
          if (n.endTime > t.notes[j].startTime) n.endTime = t.notes[j].startTime;
          break;
        }
        if (TQFloat(n.startTime) < static_cast<float>(copy.end() - 0.001) &&
            TQFloat(n.endTime) > static_cast<float>(copy.start() + 0.001))
          list->emplace_back(n.startTime + offset, n.endTime + offset, i, n.noteFlags & 0x10);
      }
      if (list->empty()) continue;
      auto tree = std::make_unique<CMetricalDecisionTree>(sig, static_cast<int>(g_TQSmallestNote));
      auto sols = std::make_unique<CSolutionList>();
      CEventList events(*list, region);
      CAssignedRegion root(events, tree.get(), region);
      if (root.getEventCount() == 0) continue;
      CState state(*sols);
      unsigned failed = 0;
      state.findAllSolutions(root, failed);
      if (!sols->anySolutions()) return -1;
      lists.push_back(std::move(list));
      trees.push_back(std::move(tree));
      solved.push_back(std::move(sols));
    }
  }

  // Merge: regions of equal depth, tuplet depth and offset hold the events of
  // every voice that uses them.
  CSolution merged;
  for (const auto& sols : solved) {
    for (const CAssignedRegion& r : sols->getBestSolution().getSolvedRegions()) {
      CAssignedRegion* match = nullptr;
      for (const CAssignedRegion& q : merged.getSolvedRegions()) {
        if (!q.node_ || !r.node_) continue;
        if (q.node_->depth() == r.node_->depth() && tupletDepth(q.node_) == tupletDepth(r.node_) &&
            TQFloat(static_cast<float>(q.node_->getRelativeOffset())) ==
                static_cast<float>(r.node_->getRelativeOffset()))
          match = const_cast<CAssignedRegion*>(&q);
      }
      if (!match) {
        merged.addSolvedRegion(r);
      } else {
        for (const CEventRef& e : r.getEvents()) match->allocateEventToRegion(e);
      }
    }
  }
  if (!region.vstMode()) {
    IRhythmStorage::Instance()->StoreBarInIntermediateFormat(bar, sig, merged);
    TQRhythm_DisplayScore(bar, merged.getTotalScore());
  }
  return 1;
}
