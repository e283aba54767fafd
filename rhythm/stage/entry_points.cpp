// The rhythm entry points: new notes, changed notes, changed barlines and a
// recalculation with the barlines kept. Each takes the song's notes lock and
// the rhythm lock, synchronises the track view, decides from which barline
// on the barlines are found again, runs the barline stage, re-quantises,
// re-solves the affected bars one by one and writes their notation back.
#include <algorithm>
#include <mutex>

#include "rhythm/solver/notation_lookup.h"
#include "rhythm/solver/rhythm_storage.h"
#include "rhythm/stage/prediction.h"
#include "rhythm/stage/rhythm_stage.h"
#include "song/note_queries.h"
#include "song/song_model.h"

namespace {

// Applies to tracks that are not predicted; a predicted track steps back by NumBarsAhead()
// instead.
constexpr unsigned kStepBackBars = 8;       // bars re-searched before a new note
constexpr unsigned kNewNotesLookAhead = 8;  // bars past the time with a limited look-ahead
constexpr unsigned kBarlineLookAhead = 6;   // bars past a changed barline

// Takes the notes lock, then the rhythm lock, for one entry point.
class RhythmLocks {
 public:
  // The notes lock is taken before the rhythm lock. TQRhythm_RecalculateFixedBar builds a second
  // RhythmLocks while resolveRange runs under an entry point's own, so both mutexes must let the
  // thread that owns them take them again.
  RhythmLocks() {
    if (TQNotesGroupsNoiseMutex) WaitForSingleObject(TQNotesGroupsNoiseMutex, kNTWaitForever);
    WaitForSingleObject(TQRhythmMutex(), kNTWaitForever);
  }
  ~RhythmLocks() {
    ReleaseMutex(TQRhythmMutex());
    if (TQNotesGroupsNoiseMutex) ReleaseMutex(TQNotesGroupsNoiseMutex);
  }
  RhythmLocks(const RhythmLocks&) = delete;
  RhythmLocks& operator=(const RhythmLocks&) = delete;
};

Talvest::CTimeSig trackSig() {
  const TunewrightTrack& t = TQCurrentTrack();
  return Talvest::CTimeSig(t.timeSigNumerator, t.timeSigDenominator);
}

bool hasNotes() { return TQCurrentTrack().notes && TQCurrentTrack().nNotes > 0; }
bool noRhythm() { return TQCurrentTrack().flags & kRhythmTrackNoRhythm; }

TQNotationWrapper* synchronise() {
  TQNotationWrapper* view = TQNotationWrapper::Instance();
  view->SyncToTQ();
  return view;
}

// Steps 3 to 7 of every entry point: re-quantise, re-solve and write back.
void resolveRange(std::pair<unsigned, unsigned> range, unsigned options, bool requantise, unsigned writeFlag) {
  TQNotationWrapper* view = TQNotationWrapper::Instance();
  if (view->NumBarlines() == 0) return;
  // The range goes in before its end is clamped to the last barline.
  if (requantise) newRhythmCode(range);
  range.second = std::min(range.second, view->GetLastBarline());
  // The result of each bar is ignored, so a bar without a solution does not keep the later ones
  // from being solved.
  for (unsigned bar = range.first; bar <= range.second; ++bar) TQRhythm_RecalculateFixedBar(static_cast<int>(bar));
  IRhythmStorage::Instance()->UpdateTunewrightFormat(range, writeFlag);
  view->SyncTQ();
  (void)options;
}

int processNewNotes(float time, unsigned options);
int processBarlineChange(int barline, unsigned options);

// Re-solves the bars between two times with the barlines kept, unless the change calls for a
// search: then it hands over to processNewNotes (no bar stored yet) or processBarlineChange (the
// end of the music moved).
int processNoteChange(float from, float to, unsigned options) {
  if (!(options & kRhythmChangeKinds)) return -1;
  if (noRhythm()) return -1;
  if (IRhythmStorage::Instance()->NumBarsStored() == 0 && !(options & kRhythmForce)) {
    if (!hasNotes()) return -1;
    unsigned o = options;
    if (TQCurrentTrack().flags & kRhythmTrackRegular) o |= kRhythmRegularBarlines;
    return processNewNotes(TQCurrentTrack().notes[0].endTime, o);
  }
  TQNotationWrapper* view = synchronise();
  if (view->NumNotes() == 0) return -1;
  // A deletion that reaches past the last remaining note can leave barlines with no music under
  // them. With notes left up to about 4 s and a change up to 6 s, the barlines are found again
  // from the bar of that last note.
  if ((options & kRhythmNotesDeleted) && to > view->GetLastNoteTimeEnd())
    return processBarlineChange(
        static_cast<int>(view->FindEndOfBarBarline(view->Note(view->GetLastNoteIndex()).startTime)), options);
  const bool skipLastNote = (options & (kRhythmForce | kRhythmBarsInserted)) ||
                            ((options & kRhythmNotesAdded) && (options & kRhythmRegularBarlines));
  if (!skipLastNote && view->DraggingLastNoteEnd(from, to))
    return processBarlineChange(static_cast<int>(view->FindEndOfBarBarline(to)), kRhythmNoteMoved);
  view->ValidateTime(from);
  view->ValidateTime(to);
  unsigned first = view->FindEndOfBarBarline(from);
  const unsigned last = view->FindEndOfBarBarline(to);
  view->CalculateFirstBarForUpdation(first);
  // last was found before first was adjusted, so the max keeps the range from ending before it
  // begins.
  resolveRange({first, std::max(first, last)}, options, !(options & kRhythmKeepQuantising), 0);
  return -1;
}

// Finds the barlines again from some bars before `time`, then re-solves everything from there to
// the last barline. The bar is looked up in the old barlines, so this has to come before they are
// cleared.
int processNewNotes(float time, unsigned options) {
  if (!hasNotes() || noRhythm()) return -1;
  TQNotationWrapper* view = synchronise();
  TunewrightTrack& t = *view->Track();
  view->ValidateTime(time);
  const bool predicted = t.flags & kRhythmTrackPredicted;
  if (options & kRhythmResetTempo) {
    g_TQPerformedTempoCode = 0;
    BarlinePredictionParameters::Instance()->ExpLengths().Reset();
    NotationLookup::Instance()->ChangeTimeSignature(trackSig());
  }
  unsigned bar = view->FindEndOfBarBarline(time);
  // The limit counts from the bar of the new note, before the step back: a note in bar 10 limits
  // the search at bar 18, though the search itself may resume at bar 2.
  if (options & kRhythmLimitedLookAhead)
    view->LimitTimeToFindBars(0.0f, bar + kNewNotesLookAhead, 1);
  else
    view->LimitTimeToFindBars(0.0f, 0, 0);
  if (!(options & kRhythmKeepQuantising)) {
    const unsigned back = predicted ? BarlinePredictionParameters::NumBarsAhead() : kStepBackBars;
    // Also guards the unsigned subtraction: bar 5 less 8 would wrap round. Bar 8 would give 0
    // either way, but only this branch clears the tempo code for a search from the start.
    if (back >= bar) {
      g_TQPerformedTempoCode = 0;
      bar = 0;
    } else {
      bar -= back;
    }
  }
  view->ClearBarlines(bar);
  updateBLPNoteArray();
  // Barline `bar` stands and the search begins with the next one: stepping back from bar 10 to 2
  // gives 3. From bar 0 there is none to keep.
  unsigned first = bar == 0 ? 0 : bar + 1;
  // A search from barline 0 must not stop at a stale barline 0.
  auto fromFirst = [&] {
    // The lambda reads `first` by reference, so each branch must call it after its last change to
    // `first` and before its search.
    if (first == 0) t.nBarlines = 0;
  };
  if (predicted && (options & kRhythmRegularBarlines)) {
    fromFirst();
    TQRhythm_UpdateAllBarlines(first, options);
  } else if (predicted) {
    BarLengthPredictor predictor(trackSig());
    predictor.SetForProcessNewNotes(bar, !(options & kRhythmKeepQuantising));
    first = bar == 0 ? 0 : bar + 1;
    fromFirst();
    TQRhythm_UpdateAllBarlines(first, predictor, options);
  } else {
    if (options & kRhythmScoreStartFromNotes) {
      if (t.flags & kRhythmTrackRegular) {
        t.scoreStart = 0.0f;
      } else {
        // A first note at 1.5 s puts the score start at 1.5, which makes the time up to the first
        // barline bar 0. An index past the notes means none was found, and the score starts at 0.
        const uint32_t p = TQNextNotePresent_CT(0);
        t.scoreStart = p < t.nNotes ? t.notes[p].startTime : 0.0f;
      }
      // The start of bar 0 has moved, so every barline is found again, including those that
      // ClearBarlines(bar) left.
      first = 0;
    }
    fromFirst();
    if (options & kRhythmRegularBarlines)
      TQRhythm_UpdateAllBarlines(first, options);
    else
      TQRhythm_UpdateAllBarlines(first, (options & kRhythmScoreStartFromNotes) ? 1u : 0u, options);
  }
  // A search can place nothing, as a regular grid does at tempo 0.
  if (view->NumBarlines() == 0) return -1;
  view->CalculateFirstBarForUpdation(first);
  resolveRange({first, view->GetLastBarline()}, options, !(options & kRhythmKeepQuantising),
               options & kRhythmLimitedLookAhead);
  return view->NextBarToFind();
}

int processBarlineChange(int barline, unsigned options) {
  TQNotationWrapper* view = TQNotationWrapper::Instance();
  if (options & kRhythmRegularBarlines) {
    synchronise();
    // The range covers the bars on both sides of the barline. With barlines at 2, 4 and 6 s,
    // barline 1 gives 2 to 6 s; the last barline ends the range at its own time.
    const float from = barline <= 0 ? view->GetScoreStart() : view->Barline(static_cast<unsigned>(barline - 1));
    const unsigned n = view->NumBarlines();
    float to = from;
    if (n > 0) {
      const unsigned b = std::min(static_cast<unsigned>(std::max(barline, 0)), n - 1);
      to = b + 1 < n ? view->Barline(b + 1) : view->Barline(b);
    }
    // Passing kRhythmNoteMoved alone drops the regular flag. If processNoteChange comes back here,
    // it takes the search below, so the two functions cannot call each other without end.
    return processNoteChange(from, to, kRhythmNoteMoved);
  }
  if (IRhythmStorage::Instance()->NumBarsStored() == 0) {
    if (!hasNotes()) return -1;
    return processNewNotes(TQCurrentTrack().notes[0].endTime, options);
  }
  synchronise();
  if (barline < 0) barline = 0;
  // Resumes from the last barline, whichever one the caller named.
  if (options & kRhythmKeepQuantising) barline = static_cast<int>(view->GetLastBarline());
  if (view->NumBarlines() == 0) {
    if (!hasNotes()) return -1;
    return processNewNotes(TQCurrentTrack().notes[0].endTime, options);
  }
  barline = std::min(barline, static_cast<int>(view->GetLastBarline()));
  view->ValidateBarline(static_cast<unsigned>(barline));
  if (options & kRhythmLimitedLookAhead)
    view->LimitTimeToFindBars(0.0f, static_cast<unsigned>(barline) + kBarlineLookAhead, 0);
  else
    view->LimitTimeToFindBars(0.0f, 0, 0);
  view->ClearBarlines(static_cast<unsigned>(barline));
  // Where the barlines already cover the notes no search runs, but the bars are still re-solved
  // below.
  if (!view->ReachedEnd()) {
    if (TQCurrentTrack().flags & kRhythmTrackPredicted) {
      updateBLPNoteArray();
      BarLengthPredictor predictor(trackSig());
      predictor.SetForProcessBarlineChange(static_cast<unsigned>(barline));
      TQRhythm_UpdateAllBarlines(static_cast<unsigned>(barline) + 1, predictor, options);
    } else {
      TQRhythm_UpdateAllBarlines(static_cast<unsigned>(barline) + 1, 0u, options);
    }
  }
  // Tested only after the search: a track without rhythm still gets its barlines here, but no
  // notation.
  if (noRhythm()) return -1;
  unsigned first = static_cast<unsigned>(barline);
  if (options & kRhythmResolveAfterBarline)
    first = std::min(first + 1, view->GetLastBarline());
  else
    view->CalculateFirstBarForUpdation(first);
  resolveRange({first, view->GetLastBarline()}, options, !(options & kRhythmKeepQuantising),
               options & kRhythmLimitedLookAhead);
  return view->NextBarToFind();
}

}  // namespace

// Created on first use; call_once keeps two threads that arrive together from making two mutexes.
NTMutex*& TQRhythmMutex() {
  static NTMutex* lock = nullptr;
  static std::once_flag once;
  std::call_once(once, [] { NTCreateMutex(lock); });
  return lock;
}

// The type of the first argument chooses between a time and a note index, so a plain int is
// ambiguous: write 0.0f or 0u.
int TQRhythm_ProcessNewNotes(float time, unsigned int options) {
  RhythmLocks locks;
  return processNewNotes(time, options);
}

int TQRhythm_ProcessNewNotes(unsigned int noteIndex, unsigned int options) {
  RhythmLocks locks;
  // An index that names no note gives 1 here, but 0 in TQRhythm_ProcessNoteChange.
  if (!hasNotes() || noteIndex >= TQCurrentTrack().nNotes) return 1;
  return processNewNotes(TQCurrentTrack().notes[noteIndex].endTime, options);
}

int TQRhythm_ProcessNoteChange(float from, float to, unsigned int options) {
  RhythmLocks locks;
  return processNoteChange(from, to, options);
}

int TQRhythm_ProcessNoteChange(unsigned int noteIndex, unsigned int options) {
  RhythmLocks locks;
  if (!hasNotes() || noteIndex >= TQCurrentTrack().nNotes) return 0;
  const NotesFound& n = TQCurrentTrack().notes[noteIndex];
  // The times are passed by value, so re-quantising the note does not shift the range being worked
  // on.
  return processNoteChange(n.startTime, n.endTime, options);
}

int TQRhythm_ProcessBarlineChange(int barline, unsigned int options, float* /*draggedTime*/) {
  RhythmLocks locks;
  return processBarlineChange(barline, options);
}

int TQRhythm_ProcessBarlineChange(int barline, std::uint32_t options) {
  return TQRhythm_ProcessBarlineChange(barline, options, nullptr);
}

// Always re-quantises and never searches, so the result reflects the barlines as they stand: with
// two fixed barlines it is 1, the index of the last.
int TQRhythm_RecalculateRhythm(float time, unsigned int options) {
  RhythmLocks locks;
  if (!hasNotes() || noRhythm()) return -1;
  if (options & kRhythmResetTempo) NotationLookup::Instance()->ChangeTimeSignature(trackSig());
  TQNotationWrapper* view = synchronise();
  view->ValidateTime(time);
  const unsigned first = view->FindEndOfBarBarline(time);
  resolveRange({first, view->GetLastBarline()}, options, true, 0);
  return view->NextBarToFind();
}

int TQRhythm_RecalculateFixedBar(int bar) {
  RhythmLocks locks;
  TQNotationWrapper* view = TQNotationWrapper::Instance();
  const unsigned b = static_cast<unsigned>(std::max(bar, 0));
  CRegionSpec region(view->GetBarStartTime(b), view->GetBarEndTime(b));
  CSolutionList list;
  const Talvest::CTimeSig sig = trackSig();
  // A result of 1 leaves the bar as solved. Anything else gives it the score -1, where solved bars
  // have 0 or more, and stores an empty solution in its place.
  if (TQRhythm_GetAllSolutionsForBar(list, b, region, 0.0f) == 1) return 1;
  TQRhythm_DisplayScore(b, -1.0);
  CSolution empty;
  IRhythmStorage::Instance()->StoreBarInIntermediateFormat(b, sig, empty);
  return 0;
}

void TQRhythm_DisplayScore(unsigned int bar, double score) {
  // Bars past the end of the score table are dropped without notice.
  if (bar < kTQMaxBarlines) TQCurrentTrack().barScore[bar] = score;
}

double TQRhythm_CalculateBarLength(const Talvest::CTimeSig& sig, double bpm) {
  if (bpm <= 0) return 0.0;
  // At 120 bpm in 4/4 this is 60 / 120 * 4 = 2 seconds. A tempo of 0 or less gives 0 rather than a
  // division by zero.
  return 60.0 / bpm * sig.numBeats();
}

double TQRhythm_CalculateBPM(const Talvest::CTimeSig& sig, double barLength) {
  if (barLength <= 0) return 0.0;
  return 60.0 / barLength * sig.numBeats();
}

unsigned int findBarOfTime(float time) {
  TQNotationWrapper* view = TQNotationWrapper::Instance();
  const unsigned last = view->GetLastBarline();
  for (unsigned i = 0; i < last; ++i)
    if (TQFloat(view->GetBarEndTime(i)) > time) return i;
  return last;
}
