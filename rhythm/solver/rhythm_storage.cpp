// The bar store of the transcription: bars made from solutions or rebuilt
// from stored notation, ties joined across bars, whole-bar rests, and the
// write-back of a range of bars into the notes' notation blocks. See
// rhythm_storage.h.
#include "rhythm/solver/rhythm_storage.h"

#include <algorithm>
#include <sstream>

#include "rhythm/solver/seams.h"

namespace {

// Keeps one owned IBar per bar index and moves notation between solved bars, these objects and the
// notation blocks of the track's notes. Bars are meant to enter in rising order, because addBar
// looks only at earlier bars to finish a held tie or to choose the note that carries a whole-bar
// rest. A tied note that runs over several bars stays in the list of the bar where it began.
// Writing back first clears the old entries, then has the stored bars write themselves, and last
// merges whole-bar rests.
IRhythmStorage* g_storage = nullptr;

// The (stave, voice) of a notation through its note; false when the note is
// not one of the track's.
bool VoiceOf(const INotation* n, unsigned& stave, unsigned& voice) {
  RhythmTrackNote record;
  if (!RhythmTrack_Note(n->NoteIndex(), record)) return false;
  stave = record.staveNumber;
  voice = record.voiceNumber;
  return true;
}

bool InVoice(const INotation* n, unsigned stave, unsigned voice) {
  unsigned s, v;
  // s and v are set only when VoiceOf succeeds, so the comparison has to stay behind the &&.
  return VoiceOf(n, s, v) && s == stave && v == voice;
}

}  // namespace

// ---- IEventList --------------------------------------------------------------------

IEventList::IEventList()
    : resolution_(NotationLookup::Instance()->GetResolution()), barLength_(NotationLookup::Instance()->GetLength()) {}

// The list owns its notations, including those that a state appended through AddNotationTo, which
// is why copying it is disabled.
IEventList::~IEventList() {
  for (INotation* n : notations_) delete n;
}

void IEventList::Add(IState& state) {
  if (state.HasNotation()) state.AddNotationTo(notations_);
}

// "First" means first in list order. The voice is looked up in the track at each call, so a
// notation whose note the track no longer knows matches no voice.
INotation* IEventList::GetFirstNotation(unsigned stave, unsigned voice) const {
  for (INotation* n : notations_)
    if (InVoice(n, stave, voice)) return n;
  return nullptr;
}

INotation* IEventList::GetLastNotation(unsigned stave, unsigned voice) const {
  for (auto it = notations_.rbegin(); it != notations_.rend(); ++it)
    if (InVoice(*it, stave, voice)) return *it;
  return nullptr;
}

// Unlike GetFirstNotation this steps over leading rests, so the two can answer different entries
// of the same voice.
INote* IEventList::GetFirstNote(unsigned stave, unsigned voice) const {
  for (INotation* n : notations_)
    if (n->IsNote() && InVoice(n, stave, voice)) return static_cast<INote*>(n);
  return nullptr;
}

INote* IEventList::GetLastNote(unsigned stave, unsigned voice) const {
  for (auto it = notations_.rbegin(); it != notations_.rend(); ++it)
    if ((*it)->IsNote() && InVoice(*it, stave, voice)) return static_cast<INote*>(*it);
  return nullptr;
}

bool IEventList::ContainsNote() const {
  return std::any_of(notations_.begin(), notations_.end(), [](INotation* n) { return n->IsNote() != 0; });
}

int IEventList::GetTunewrightIndex(unsigned first, unsigned& isNote) const {
  int best = -1;
  for (INotation* n : notations_) {
    const int index = static_cast<int>(n->NoteIndex());
    // The strict < keeps the earliest entry of the lowest note index, while >= lets the latest
    // entry of the highest one win. With a rest and then a piece of note 4 in the list, the first
    // search reports a rest and the last search a note. An empty list gives -1 and leaves isNote
    // untouched.
    if (best < 0 || (first ? index < best : index >= best)) {
      best = index;
      isNote = n->IsNote();
    }
  }
  return best;
}

// `complete` tells whether the latest write-back wrote everything, so a bar
// that failed once is no longer pending after a write-back that succeeds.
void IEventList::UpdateTunewrightNotes(IBarRange range) {
  complete_ = 1;
  // A failed notation does not stop the loop; the others are still written and only the flag
  // records the failure.
  for (INotation* n : notations_)
    if (!n->Update(range)) complete_ = 0;
}

// Deletes the first notation of the voice without testing that it is a note. addBar calls it only
// after HasTiedFirstNote has established that.
void IEventList::RemoveFirstNote(unsigned stave, unsigned voice) {
  for (auto it = notations_.begin(); it != notations_.end(); ++it) {
    if (InVoice(*it, stave, voice)) {
      delete *it;
      notations_.erase(it);
      return;
    }
  }
}

void IEventList::InsertWholeBarRest(double, double end, std::pair<std::uint32_t, std::uint32_t> barAndNote) {
  notations_.push_back(new IRest(IPosition(0, barLength_), static_cast<float>(end), barAndNote, 1));
}

bool IEventList::qualifiesForBeaming(const INote& a, const INote& b) {
  // Entry(NotesWithin() - 1) below needs at least one piece.
  if (a.NotesWithin() == 0 || b.NotesWithin() == 0) return false;
  // Only notes that touch can share a beam, so a gap between them ends it. What counts further
  // down is the last piece of the first note and the first piece of the second.
  if (a.GetLogicalPosition().End() != b.GetLogicalPosition().Start()) return false;
  unsigned sa, va, sb, vb;
  if (!VoiceOf(&a, sa, va) || !VoiceOf(&b, sb, vb) || sa != sb || va != vb) return false;
  if (a.LastNoteIsTuplet() != b.FirstNoteIsTuplet()) return false;
  return a.Pattern().Entry(a.NotesWithin() - 1).valueCode <= kTQValueEighth &&
         b.Pattern().Entry(0).valueCode <= kTQValueEighth;
}

void IEventList::Finalise(IState& state, const std::map<IVoiceKey, CEventRef>& lastEvents,
                          const std::map<IVoiceKey, std::vector<unsigned>>& heldNotes) {
  // The state may still hold an unfinished notation, so it is finalised and added before the notes
  // are collected for beaming; otherwise the bar's last note would be left out.
  state.Finalise(lastEvents, heldNotes);
  Add(state);
  std::vector<INote*> notes;
  for (INotation* n : notations_)
    if (n->IsNote()) notes.push_back(static_cast<INote*>(n));
  for (INote* n : notes)
    if (n->NotesWithin() > 1) n->UpdateBeamingWithinNote();
  NotationLookup* lookup = NotationLookup::Instance();
  for (std::size_t i = 0; i < notes.size(); ++i) {
    unsigned sa, va;
    if (!VoiceOf(notes[i], sa, va)) continue;
    for (std::size_t j = i + 1; j < notes.size(); ++j) {
      unsigned sb, vb;
      if (!VoiceOf(notes[j], sb, vb) || sb != sa || vb != va) continue;
      // Notes of other voices are skipped, but the first unsuitable note of the same voice ends
      // the search. With notes at 0-8, 8-16 and 16-24, the first is beamed to the second and stops
      // at the third, because 8 is not 16; the second is then beamed to the third in its own turn.
      if (!qualifiesForBeaming(*notes[i], *notes[j])) break;
      lookup->BeamMe(notes[i], notes[j]);
    }
  }
  if (!notes.empty()) notes.back()->FinaliseBeaming();
}

std::string IEventList::Transcribe() const {
  std::string out;
  for (INotation* n : notations_) out += n->Transcribe() + "\n";
  return out;
}

// ---- IBar ------------------------------------------------------------------------------

IBar::IBar(const IBarSpec& spec)
    : resolution_(0),
      barIndex_(static_cast<unsigned>(spec.GetIIndex())),
      start_(spec.GetStartTime()),
      end_(spec.GetEndTime()) {
  populateEventList();
}

IBar::IBar(const CSolution& solution, IState& state, unsigned barIndex)
    : resolution_(0), barIndex_(barIndex), start_(state.GetBarStart()), end_(state.GetBarEnd()) {
  populateEventList(solution, state);
}

// The stored pieces and rests of this bar, of every present note (a note's
// rests before its pieces, notes in track order).
void IBar::populateEventList() {
  resolution_ = list_.GetResolution();
  const unsigned count = RhythmTrack_NumNotes();
  for (unsigned i = 0; i < count; ++i) {
    if (!RhythmTrack_NotePresent(i)) continue;
    RhythmTrackNote record;
    if (!RhythmTrack_Note(i, record)) continue;
    const TQNoteNotation& block = *record.notation;
    // A restCount of -1 marks a chord member, which has no rests of its own. The counts are also
    // capped at the array sizes, so a stored count that is too large cannot read past the block.
    if (block.restCount != -1) {
      const int rests = std::min(block.restCount, static_cast<std::int32_t>(kTQNotationMaxRests));
      for (int r = 0; r < rests; ++r) {
        if (block.rests[r].barIndex != barIndex_) continue;
        TqNotation view({i, static_cast<unsigned>(r)}, 0);
        if (view.Valid()) list_.Add(new IRest(view));
      }
    }
    if (block.noteCount != -1) {
      const int pieces = std::min(block.noteCount, static_cast<std::int32_t>(kTQNotationMaxPieces));
      for (int p = 0; p < pieces; ++p) {
        if (block.notes[p].barIndex != barIndex_) continue;
        TqNotation view({i, static_cast<unsigned>(p)});
        if (view.Valid()) list_.Add(new INote(view));
      }
    }
  }
}

void IBar::populateEventList(const CSolution& solution, IState& state) {
  list_.SetResolution(NotationLookup::Instance()->GetResolution());
  resolution_ = list_.GetResolution();
  // A bar without solved regions stays empty; addBar then treats its voices as silent or held.
  if (solution.getSolvedRegions().empty()) return;
  std::map<IVoiceKey, CEventRef> lastEvents;
  std::map<IVoiceKey, std::vector<unsigned>> heldNotes;
  for (const CAssignedRegion& region : solution.getSolvedRegions()) {
    for (const CEventRef& event : region.getEvents()) {
      state.UpdateState(event, region);
      list_.Add(state);
      RhythmTrackNote record;
      if (!RhythmTrack_Note(event->tunewrightIndex(), record)) continue;
      const IVoiceKey key(record.staveNumber, record.voiceNumber);
      // A note whose restCount is not -1 starts a new chord in its voice, and the members that
      // follow are appended to it. Events 4 (head), 5 and 6 (members) give held notes 4, 5, 6; a
      // following head 7 leaves only 7. At the end the maps therefore describe the last chord of
      // each voice, which Finalise needs.
      if (record.notation->restCount != -1) {
        lastEvents[key] = event;
        heldNotes[key].clear();
      }
      heldNotes[key].push_back(event->tunewrightIndex());
    }
  }
  list_.Finalise(state, lastEvents, heldNotes);
}

unsigned IBar::Update(IBarRange range) {
  list_.UpdateTunewrightNotes(range);
  return list_.IsComplete();
}

void IBar::InsertWholeBarRest(unsigned noteIndex) { list_.InsertWholeBarRest(0, end_, {barIndex_, noteIndex}); }

bool IBar::TiedLastNoteComplete(unsigned stave, unsigned voice) const {
  INote* n = list_.GetLastNote(stave, voice);
  return n && n->IsComplete();
}

bool IBar::HasTiedLastNote(unsigned stave, unsigned voice) const {
  INotation* n = list_.GetLastNotation(stave, voice);
  return n && n->IsNote() && n->IsStartTie();
}

// Looks at the first notation and not the first note: a voice that begins with a rest cannot
// continue a tie from an earlier bar.
bool IBar::HasTiedFirstNote(unsigned stave, unsigned voice) const {
  INotation* n = list_.GetFirstNotation(stave, voice);
  return n && n->IsNote() && n->IsEndTie();
}

// Joins the first note of nextBar to this bar's last note, which stays in this bar's list. Bars in
// between are filled with whole-bar notes: a tie from bar 2 into bar 5 adds pieces for bars 3 and
// 4 before the final one, so the pieces stay in bar order. The lookup tables must already be
// created, as the length comes from them.
void IBar::CompleteTiedLastNote(IBar& nextBar, unsigned stave, unsigned voice) {
  INote* last = list_.GetLastNote(stave, voice);
  INote* first = nextBar.list_.GetFirstNote(stave, voice);
  if (!last || !first) return;
  NotationLookup* lookup = NotationLookup::Instance();
  for (unsigned b = barIndex_ + 1; b < nextBar.barIndex_; ++b)
    last->AddWholeBarNote(lookup->GetWholeBarNote(), IPosition(0, lookup->GetLength()), b);
  *last + *first;
  last->TieComplete();
}

bool IBar::HasOnlyRest(unsigned stave, unsigned voice) const {
  return list_.GetSize() >= 2 && !list_.ContainsNote(stave, voice);
}

// ---- IRhythmStorage -----------------------------------------------------------------

IRhythmStorage* IRhythmStorage::Instance() {
  if (!g_storage) g_storage = new IRhythmStorage();
  return g_storage;
}

// The rhythm stage's barline prediction parameters and track view are
// destroyed with the store by the stage itself; here the lookup tables go.
void IRhythmStorage::Destroy() {
  NotationLookup::Destroy();
  delete g_storage;
  g_storage = nullptr;
}

IRhythmStorage::~IRhythmStorage() { reset(); }

// Frees the bars and forgets pending write-backs; the last note range is kept.
void IRhythmStorage::reset() {
  for (IBar* b : bars_) delete b;
  bars_.clear();
  pendingBars_.clear();
}

void IRhythmStorage::CreateIntermediateFormatFromTQArray() {
  reset();
  const unsigned count = RhythmTrack_NumBarlines();
  // Rising order matters, since each addBar searches the bars already stored for ties and rests.
  for (unsigned b = 0; b < count; ++b) addBar(new IBar(IBarSpec(b)), b);
}

int IRhythmStorage::StoreBarInIntermediateFormat(unsigned barIndex, const Talvest::CTimeSig& timeSig,
                                                 const CSolution& solution) {
  if (!timeSig.isSupported()) return -1;
  int depth = 0;
  for (const CAssignedRegion& r : solution.getSolvedRegions())
    if (r.node_) depth = std::max(depth, r.node_->depth());
  NotationLookup* lookup = NotationLookup::Instance();
  // The tables must exist before the state and the bar are made, because both take their
  // resolution from them. A failure returns here with the store unchanged.
  if (!lookup->Create(timeSig, depth)) return -1;
  IState state(IBarSpec(barIndex), timeSig, lookup->GetResolution());
  addBar(new IBar(solution, state, barIndex), barIndex);
  return 0;
}

int IRhythmStorage::findLastNonEmptyBar(unsigned barIndex, unsigned stave, unsigned voice) const {
  const unsigned limit = std::min<unsigned>(barIndex, NumBarsStored());
  // Starts one below the limit, so the bar at barIndex itself is never considered: for barIndex 5
  // the search runs from 4 down to 0. Empty slots are skipped.
  for (unsigned b = limit; b-- > 0;)
    if (bars_[b] && !bars_[b]->IsEmpty(stave, voice)) return static_cast<int>(b);
  return -1;
}

void IRhythmStorage::addBar(IBar* bar, unsigned barIndex) {
  const unsigned staves = std::max(1u, RhythmTrack_NumStaves());
  const unsigned count = RhythmTrack_NumNotes();
  for (unsigned s = 0; s < staves; ++s) {
    for (unsigned v = 0; v < 2; ++v) {
      const int p = findLastNonEmptyBar(barIndex, s, v);
      IBar* previous = p >= 0 ? bars_[static_cast<unsigned>(p)] : nullptr;
      if (!bar->IsEmpty(s, v)) {
        // The earlier bar may lie several bars back. The join has to come before the removal,
        // which deletes the note it reads. If that note was all the voice had, the voice is left
        // empty without a rest, because the held note fills it.
        if (bar->HasTiedFirstNote(s, v) && previous && previous->HasNote(s, v) &&
            !previous->TiedLastNoteComplete(s, v)) {
          previous->CompleteTiedLastNote(*bar, s, v);
          bar->RemoveTiedFirstNote(s, v);
        }
        continue;
      }
      unsigned from = 0;
      if (previous) {
        INotation* last = previous->GetLastNotation(s, v);
        if (last && last->IsNote() && last->IsStartTie() && !last->IsComplete()) continue;  // a held note
        // A rest belongs to the note it precedes. After note 7 the search for a carrier starts at
        // note 8, but after a rest of note 7 it starts at 7 again, so that consecutive silent bars
        // hang on the same note.
        if (last) from = last->IsNote() ? last->NoteIndex() + 1 : last->NoteIndex();
      }
      for (unsigned j = from; j < count; ++j) {
        RhythmTrackNote record;
        if (!RhythmTrack_Note(j, record)) continue;
        // Chord members (restCount -1) cannot carry rests. When no suitable note follows, the
        // voice gets no rest at all.
        if (record.staveNumber == s && record.voiceNumber == v && record.notation->restCount != -1) {
          bar->InsertWholeBarRest(j);
          break;
        }
      }
    }
  }
  // Bars stay indexed by bar: one added beyond the end leaves empty slots
  // (null) for the bars between.
  if (barIndex >= bars_.size()) bars_.resize(barIndex + 1, nullptr);
  // The store owns its bars, so a bar stored earlier under this index is freed before the new one
  // takes its slot.
  delete bars_[barIndex];
  bars_[barIndex] = bar;
}

unsigned IRhythmStorage::getTunewrightNoteIndex(unsigned barIndex, unsigned first) const {
  IBar* bar = Bar(barIndex);
  if (!bar || bar->IsCompletelyEmpty()) return 0;
  unsigned isNote = 0;
  const int index = bar->GetTunewrightNoteIndex(first, isNote);
  if (index < 0) return 0;
  if (first) return static_cast<unsigned>(index);
  // A rest carries the index of the note after it, so a bar that ends in a rest of note 9 has 8 as
  // its last note. Index 0 is left alone, as it has no predecessor.
  if ((!isNote || static_cast<unsigned>(index) == RhythmTrack_NumNotes()) && index > 0) return index - 1;
  return static_cast<unsigned>(index);
}

// Bar b itself is dropped too: with 10 bars stored, b = 7 leaves bars 0 to 6.
void IRhythmStorage::invalidateSuccessiveBars(unsigned b) {
  while (bars_.size() > b) {
    delete bars_.back();
    bars_.pop_back();
  }
}

double IRhythmStorage::GetTimeOfFirstBarStart() const { return RhythmTrack_BarStartTime(0); }

std::string IRhythmStorage::Transcribe() const {
  std::string out;
  for (IBar* b : bars_)
    if (b) out += b->Transcribe();
  return out;
}

void IRhythmStorage::clearTqNotes(std::pair<unsigned, unsigned> noteRange, IBarRange barRange, unsigned clearToEnd) {
  const unsigned count = RhythmTrack_NumNotes();
  if (count == 0 || noteRange.first > noteRange.second) return;
  const unsigned lastBarline = RhythmTrack_LastBarline();
  const unsigned lo = barRange.first;
  const unsigned hi = barRange.second;
  // For bars 4 to 6, entries of bars 3 and 7 stay; with clearToEnd only those before 4 do. Entries
  // beyond the last barline are dropped in either case.
  auto stays = [&](std::uint32_t bar) { return bar <= lastBarline && (bar < lo || (!clearToEnd && bar > hi)); };
  for (unsigned i = noteRange.first; i <= noteRange.second && i < count; ++i) {
    RhythmTrackNote record;
    if (!RhythmTrack_Note(i, record)) continue;
    TQNoteNotation& block = *record.notation;
    // The old block is read while the copy is filled, since splitting one rest can write two
    // entries. Fields not touched below are carried over by the copy.
    TQNoteNotation fresh = block;

    std::int32_t kept = 0;
    const std::int32_t pieces = std::clamp(block.noteCount, 0, kTQNotationMaxPieces);
    for (std::int32_t p = 0; p < pieces; ++p)
      if (stays(block.notes[p].barIndex)) fresh.notes[kept++] = block.notes[p];
    fresh.noteCount = kept;

    // The -1 of a chord member must survive, or the note would turn into a chord head.
    if (block.restCount != -1) {
      std::int32_t restsKept = 0;
      const std::int32_t rests = std::clamp(block.restCount, 0, kTQNotationMaxRests);
      for (std::int32_t r = 0; r < rests; ++r) {
        const TQNotationNoteDuration& e = block.rests[r];
        // A positive beamOrBars is the number of bars a whole-bar rest spans; other rests lie in
        // one bar and are kept or dropped whole.
        if (e.beamOrBars <= 0) {
          if (stays(e.barIndex)) fresh.rests[restsKept++] = e;
          continue;
        }
        const std::uint32_t b = e.barIndex;
        const std::uint32_t n = static_cast<std::uint32_t>(e.beamOrBars);
        // A spanning rest is cut around the cleared bars. One of 6 bars from bar 2 (2 to 7), with
        // bars 4 and 5 cleared, leaves min(6, 4 - 2) = 2 bars from bar 2, and then, if the track
        // reaches that far, 8 - 6 = 2 bars from bar 6.
        if (b < lo && restsKept < kTQNotationMaxRests) {
          TQNotationNoteDuration before = e;
          before.beamOrBars = static_cast<std::int32_t>(std::min(n, lo - b));
          fresh.rests[restsKept++] = before;
        }
        if (!clearToEnd && b <= lastBarline) {
          const std::uint32_t end = std::min(lastBarline + 1, b + n);
          const std::uint32_t after = hi + 1;
          if (after < end && restsKept < kTQNotationMaxRests) {
            TQNotationNoteDuration tail = e;
            tail.barIndex = std::max(b, after);
            tail.beamOrBars = static_cast<std::int32_t>(end - tail.barIndex);
            fresh.rests[restsKept++] = tail;
          }
        }
      }
      fresh.restCount = restsKept;
    }
    block = fresh;
  }
}

int IRhythmStorage::UpdateTunewrightFormat(IBarRange bars, unsigned clearToEnd) {
  unsigned firstBar = bars.first;
  const unsigned lastBar = bars.second;
  // A pending bar before the range pulls its start back: with bar 3 pending, a request for 5 to 7
  // clears and rewrites 3 to 7. The list is emptied now and refilled by the bars that fail this
  // time.
  for (unsigned b : pendingBars_) firstBar = std::min(firstBar, b);
  pendingBars_.clear();

  unsigned advancedLast = lastBar;
  const unsigned count = RhythmTrack_NumNotes();
  if (!bars_.empty()) {
    IRhythmTrack& track = RhythmTrack_Current();
    track.CalculateLastBarForUpdation(advancedLast);
    // Bars past lastBar are only recalculated by the track. They widen the note range through
    // endTime, while clearing and writing stop at lastBar.
    for (unsigned b = lastBar + 1; b <= advancedLast; ++b) track.RecalculateFixedBar(b);
  }
  IBar* first = Bar(firstBar);
  if (first && !first->IsCompletelyEmpty()) {
    const unsigned n = getTunewrightNoteIndex(firstBar, 1);
    noteRange_ = {n, n};
  } else {
    noteRange_ = {0, 0};
  }
  const double endTime = RhythmTrack_BarEndTime(advancedLast);
  while (noteRange_.second + 1 < count) {
    RhythmTrackNote next;
    // Stops at the first note that does not start before endTime, so it relies on notes being in
    // order of start time.
    if (!RhythmTrack_Note(noteRange_.second + 1, next) || !(*next.start < endTime)) break;
    ++noteRange_.second;
  }
  std::pair<unsigned, unsigned> clearRange = noteRange_;
  // Clearing may reach to the last note, but noteRange_ keeps its narrower extent for the merge
  // below and for NoteRange().
  if (clearToEnd && count) clearRange.second = count - 1;
  // Must come before the bars are written, or it would remove their new entries.
  clearTqNotes(clearRange, {firstBar, lastBar}, clearToEnd);
  for (unsigned b = firstBar; b <= lastBar && b < bars_.size(); ++b)
    if (bars_[b] && !bars_[b]->Update({firstBar, lastBar})) pendingBars_.push_back(b);

  // Adjacent whole-bar rests of a note become one.
  for (unsigned i = noteRange_.first; i <= noteRange_.second && i < count; ++i) {
    if (!RhythmTrack_NotePresent(i)) continue;
    RhythmTrackNote record;
    if (!RhythmTrack_Note(i, record)) continue;
    TQNoteNotation& block = *record.notation;
    if (block.restCount == -1) continue;
    std::int32_t rests = std::clamp(block.restCount, 0, kTQNotationMaxRests);
    std::int32_t j = 0;
    while (j + 1 < rests) {
      if (block.rests[j].beamOrBars > 0 && block.rests[j + 1].beamOrBars > 0) {
        // The first entry takes over the count and the rest move down. j stays where it is, so a
        // run collapses completely: 1, 1, 2 becomes 2, 2 and then 4.
        block.rests[j].beamOrBars += block.rests[j + 1].beamOrBars;
        for (std::int32_t k = j + 1; k + 1 < rests; ++k) block.rests[k] = block.rests[k + 1];
        --rests;
      } else {
        ++j;
      }
    }
    block.restCount = rests;
  }
  return 0;
}
