// Solving one bar of the current track: the notes of the bar are sorted into
// lists per stave and voice, each list is fitted by the rhythm solver, the
// best solutions of all voices are merged into one solution for the bar, and
// that solution is stored in the bar store with the bar's score. Called by
// TQRhythm_RecalculateFixedBar (entry_points.cpp).
#include <algorithm>
#include <cmath>
#include <list>
#include <memory>
#include <vector>

#include "rhythm/solver/decision_tree.h"
#include "rhythm/solver/rhythm_storage.h"
#include "rhythm/stage/rhythm_stage.h"
#include "song/note_queries.h"
#include "song/song_model.h"

namespace {

// The quantising stage's marks of a note in a tuplet: the first and last
// note of the group, and the first and inner notes (the mark the solver
// reads).
constexpr std::uint8_t kTQNoteTupletEnds = 0x08, kTQNoteTupletMember = 0x10;

bool takesPart(const NotesFound& n, unsigned stave, unsigned voice) {
  return TQNotePresent(&n, -1, -1.0f) && n.notation.restCount != -1 && n.stave == stave && n.voice == voice;
}

// Cuts note i back to the start of the next note of its stave and voice.
// A note of the voice that starts with it would be cut to nothing, and a
// note of no length leaves the bar without a solution: it joins note i's
// chord instead, the chord lasting as long as the longer of the two.
void cutOverlapsInVoice(TunewrightTrack& t, unsigned i, unsigned nNotes, unsigned stave, unsigned voice) {
  NotesFound& n = t.notes[i];
  for (unsigned j = i + 1; j < nNotes; ++j) {
    NotesFound& m = t.notes[j];
    if (!takesPart(m, stave, voice)) continue;
    if (TQFloat(m.startTime) == n.startTime) {
      m.chordBaseNote = static_cast<float>(i);
      m.notation.restCount = kTQRestCountChordMember;
      m.notation.noteCount = 0;
      n.endTime = m.endTime = std::max(n.endTime, m.endTime);
      continue;
    }
    if (n.endTime > m.startTime) n.endTime = m.startTime;
    break;
  }
}

// Puts the starts and ends of a voice's notes that lie inside the bar
// [barStart, barEnd) on its grid of `grid` seconds, each note at least one
// step long; the members of their chords follow them. Notes reaching in
// from the bar before keep their starts, notes reaching on keep their ends.
void snapVoiceToGrid(TunewrightTrack& t, unsigned nNotes, unsigned stave, unsigned voice, float barStart, float barEnd,
                     float grid) {
  if (!(grid > 0)) return;
  const auto snap = [&](float time) { return barStart + std::round((time - barStart) / grid) * grid; };
  for (unsigned i = 0; i < nNotes; ++i) {
    NotesFound& n = t.notes[i];
    if (!takesPart(n, stave, voice) || n.endTime <= barStart || n.startTime >= barEnd) continue;
    if (n.startTime >= barStart) n.startTime = std::min(snap(n.startTime), barEnd);
    if (n.endTime <= barEnd) n.endTime = std::min(snap(n.endTime), barEnd);
    if (n.endTime < n.startTime + grid && n.startTime + grid <= barEnd + 0.001f) n.endTime = n.startTime + grid;
    n.noteFlags &= static_cast<uint8_t>(~(kTQNoteTupletEnds | kTQNoteTupletMember));
    for (unsigned j = 0; j < nNotes; ++j) {
      NotesFound& m = t.notes[j];
      if (j == i || m.notation.restCount != kTQRestCountChordMember || m.chordBaseNote != static_cast<float>(i))
        continue;
      m.startTime = n.startTime;
      m.endTime = n.endTime;
    }
  }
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

  // The notes of one stave and voice that fall in the bar, their overlaps
  // cut (and notes starting together joined) on the way.
  const auto collect = [&](unsigned s, unsigned v) {
    auto list = std::make_unique<std::list<CNote>>();
    for (unsigned i = 0; i < nNotes; ++i) {
      NotesFound& n = t.notes[i];
      if (!takesPart(n, s, v)) continue;
      cutOverlapsInVoice(t, i, nNotes, s, v);
      if (TQFloat(n.startTime) < static_cast<float>(copy.end() - 0.001) &&
          TQFloat(n.endTime) > static_cast<float>(copy.start() + 0.001))
        list->emplace_back(n.startTime + offset, n.endTime + offset, i, n.noteFlags & kTQNoteTupletMember);
    }
    return list;
  };
  for (unsigned s = 0; s < staves; ++s) {
    for (unsigned v = 0; v < 2; ++v) {
      auto list = collect(s, v);
      if (list->empty()) continue;
      auto tree = std::make_unique<CMetricalDecisionTree>(sig, static_cast<int>(g_TQSmallestNote));
      auto sols = std::make_unique<CSolutionList>();
      {
        CEventList events(*list, region);
        CAssignedRegion root(events, tree.get(), region);
        if (root.getEventCount() == 0) continue;
        CState state(*sols);
        unsigned failed = 0;
        state.findAllSolutions(root, failed);
      }
      if (!sols->anySolutions()) {
        // No metrical reading fits the voice as it was quantised (a tuplet
        // and a plain division in one beat, say): its notes are put on the
        // bar's grid of sixteenths and the voice is solved again, so that
        // the bar keeps its notes.
        snapVoiceToGrid(t, nNotes, s, v, copy.start(), copy.end(), lengthOfSmallestNoteAllowed(copy.length()));
        list = collect(s, v);
        if (list->empty()) continue;
        CEventList events(*list, region);
        CAssignedRegion root(events, tree.get(), region);
        if (root.getEventCount() == 0) continue;
        CState state(*sols);
        unsigned failed = 0;
        state.findAllSolutions(root, failed);
        if (!sols->anySolutions()) return -1;
      }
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
