// A small in-memory track for the transcription tests: notes with times,
// stave, voice, chord base and notation block, barlines and a score start,
// installed as the rhythm code's current track. SolveAndWrite does for one
// bar what the rhythm stage does: solves every stave and voice, merges the
// best solutions, stores the bar and writes its notation back.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "rhythm/solver/decision_tree.h"
#include "rhythm/solver/events.h"
#include "rhythm/solver/notation_lookup.h"
#include "rhythm/solver/rhythm_storage.h"
#include "rhythm/solver/seams.h"
#include "rhythm/solver/solution_search.h"

struct TestNote {
  float start, end;
  unsigned stave = 0, voice = 0;
  float chordBase = -1.0f;
  unsigned tuplet = 0;
  bool present = true;
  std::unique_ptr<TQNoteNotation> notation = std::make_unique<TQNoteNotation>();
};

class TestTrack : public IRhythmTrack {
 public:
  TestTrack(Talvest::CTimeSig sig, float barSeconds, unsigned bars, unsigned staves = 1) : sig_(sig), staves_(staves) {
    for (unsigned b = 1; b <= bars; ++b) barlines_.push_back(barSeconds * b);
    RhythmTrack_Install(this);
    IRhythmStorage::Destroy();
    NotationLookup::Instance()->ChangeTimeSignature(sig);
  }
  ~TestTrack() override {
    IRhythmStorage::Destroy();
    RhythmTrack_Install(nullptr);
  }

  // Appends a note; times in seconds.
  TestNote& Add(float start, float end, unsigned stave = 0, unsigned voice = 0) {
    notes_.emplace_back();
    notes_.back().start = start;
    notes_.back().end = end;
    notes_.back().stave = stave;
    notes_.back().voice = voice;
    return notes_.back();
  }
  TestNote& note(unsigned i) { return notes_[i]; }
  const TQNoteNotation& block(unsigned i) { return *notes_[i].notation; }

  unsigned NumNotes() const override { return static_cast<unsigned>(notes_.size()); }
  bool Note(unsigned i, RhythmTrackNote& out) override {
    if (i >= notes_.size()) return false;
    TestNote& n = notes_[i];
    out.start = &n.start;
    out.end = &n.end;
    out.staveNumber = static_cast<std::uint8_t>(n.stave);
    out.voiceNumber = static_cast<std::uint8_t>(n.voice);
    out.chordBase = n.chordBase;
    out.notation = n.notation.get();
    return true;
  }
  bool NotePresent(unsigned i) const override { return i < notes_.size() && notes_[i].present; }
  unsigned NumBarlines() const override { return static_cast<unsigned>(barlines_.size()); }
  float Barline(unsigned i) const override { return barlines_[i]; }
  float ScoreStart() const override { return 0.0f; }
  unsigned NumStaves() const override { return staves_; }
  // No rhythm stage stands behind a test track: the last bar to update
  // stays where it is and no fixed bar is re-solved.
  void CalculateLastBarForUpdation(unsigned&) override {}
  int RecalculateFixedBar(unsigned) override { return -1; }

  // Solves bar `bar` and stores it; false when a voice found no solution (the
  // bar is then stored empty, as the rhythm stage does).
  bool Solve(unsigned bar) {
    const double start = RhythmTrack_BarStartTime(bar);
    const double end = RhythmTrack_BarEndTime(bar);
    CRegionSpec region(start, end);
    std::vector<std::unique_ptr<CMetricalDecisionTree>> trees;
    std::vector<std::unique_ptr<std::list<CNote>>> lists;
    std::vector<std::unique_ptr<CSolutionList>> solutions;
    CSolution merged;
    bool ok = true;
    for (unsigned s = 0; s < staves_ && ok; ++s) {
      for (unsigned v = 0; v < 2 && ok; ++v) {
        auto list = std::make_unique<std::list<CNote>>();
        for (unsigned i = 0; i < notes_.size(); ++i) {
          const TestNote& n = notes_[i];
          if (!n.present || n.notation->restCount == -1 || n.stave != s || n.voice != v) continue;
          if (TQFloat(n.start) < static_cast<float>(end - 0.001) && TQFloat(n.end) > static_cast<float>(start + 0.001))
            list->emplace_back(n.start, n.end, i, n.tuplet);
        }
        if (list->empty()) continue;
        auto tree = std::make_unique<CMetricalDecisionTree>(sig_, 16);
        auto sols = std::make_unique<CSolutionList>();
        CEventList events(*list, region);
        CAssignedRegion root(events, tree.get(), region);
        if (root.getEventCount() == 0) continue;
        CState state(*sols);
        unsigned failed = 0;
        state.findAllSolutions(root, failed);
        if (!sols->anySolutions()) {
          ok = false;
          break;
        }
        for (const CAssignedRegion& r : sols->getBestSolution().getSolvedRegions()) merged.addSolvedRegion(r);
        trees.push_back(std::move(tree));
        lists.push_back(std::move(list));
        solutions.push_back(std::move(sols));
      }
    }
    if (!ok) merged.clear();
    IRhythmStorage::Instance()->StoreBarInIntermediateFormat(bar, sig_, merged);
    return ok;
  }

  // Solves bars first..last, then writes them back.
  bool SolveAndWrite(unsigned first, unsigned last) {
    bool ok = true;
    for (unsigned b = first; b <= last; ++b) ok = Solve(b) && ok;
    IRhythmStorage::Instance()->UpdateTunewrightFormat({first, last}, 0);
    return ok;
  }

 private:
  Talvest::CTimeSig sig_;
  unsigned staves_;
  std::vector<float> barlines_;
  std::vector<TestNote> notes_;
};
