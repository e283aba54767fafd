// Walking a solved bar event by event into notes, rests, ties and tuplets per
// voice. See transcription_state.h.
#include "rhythm/solver/transcription_state.h"

#include "rhythm/solver/notations.h"
#include "rhythm/solver/seams.h"

// Each event goes through UpdateState, which finds the voice's slot, decides whether the event
// opens a new division, settles what lies between the old division and the new one, and then
// records the event itself. A slot holds the previous and current ITuplet plus one NonTupletState
// that pairs starts with ends outside tuplets. Completed pieces from all slots collect in
// notations_. Events must arrive in time order, since gaps and ties are worked out from the
// previous division. Finalise follows the last event, and AddNotationTo then hands the results
// over.
IBarSpec::IBarSpec(unsigned barIndex)
    : start_(RhythmTrack_BarStartTime(barIndex)),
      end_(RhythmTrack_BarEndTime(barIndex)),
      preceding_(RhythmTrack_PrecedingBarline(barIndex)),
      endBarline_(static_cast<int>(barIndex)),
      index_(static_cast<int>(barIndex)) {}

// Adds a closing event at the bar's last unit, with tie flag 1, so that a start still pending
// becomes a piece reaching the barline.
void NonTupletState::Finalise(bool remainderSilent, float time, unsigned noteIndex) {
  if (remainderSilent) return;
  const IEvent end({time, 0}, {barIndex_, noteIndex}, IPosition(barLength_, 0), ITuplet(barIndex_), 1);
  notation_.AddEvent(end, ITuplet(barIndex_));
}

// The bar length is counted in grid units with integer division: 6/8 at resolution 16 gives 6 *
// (16 / 8) = 12. A denominator of zero or less gives length 0, and secondsPerUnit_ then stays 0
// instead of dividing by it. secondsPerUnit_ reads barLength_, so barLength_ must stay declared
// before it.
IState::IState(const IBarSpec& bar, const Talvest::CTimeSig& timeSig, std::uint32_t resolution)
    : timeSig_(timeSig),
      bar_(bar),
      barStart_(bar.GetStartTime()),
      barEnd_(bar.GetEndTime()),
      resolution_(resolution),
      barLength_(timeSig.denominator() > 0 ? static_cast<std::uint32_t>(timeSig.numerator()) *
                                                 (resolution / static_cast<std::uint32_t>(timeSig.denominator()))
                                           : 0),
      secondsPerUnit_(barLength_ ? bar.GetLength() / barLength_ : 0) {
  // Two voices for every stave of the track (at least one stave).
  const unsigned staves = RhythmTrack_NumStaves() ? RhythmTrack_NumStaves() : 1;
  for (unsigned k = 0; k < 2 * staves; ++k) slotAt(k);
}

// Deletes just the pieces that AddNotationTo has not handed over.
IState::~IState() {
  for (INotation* n : notations_) delete n;
}

// Creates every missing slot up to k, so indices stay dense. The reference points into slots_ and
// is invalid once a later call makes the vector grow.
IState::Slot& IState::slotAt(unsigned k) {
  while (slots_.size() <= k) {
    Slot s;
    s.previous = std::make_unique<ITuplet>(GetBarIndex());
    s.current = std::make_unique<ITuplet>(GetBarIndex());
    s.nts = std::make_unique<NonTupletState>(GetBarIndex(), barLength_);
    slots_.push_back(std::move(s));
  }
  return slots_[k];
}

IState::Slot& IState::slotFor(unsigned noteIndex) {
  RhythmTrackNote n;
  unsigned k = 0;
  // With two voices per stave, stave 1 voice 1 maps to 1 + 2 * 1 = 3. A note that can't be read
  // falls back to slot 0.
  if (RhythmTrack_Note(noteIndex, n)) k = n.voiceNumber + 2u * n.staveNumber;
  return slotAt(k);
}

IPosition IState::GetCurrentPosition(unsigned stave, unsigned voice) {
  return slotAt(voice + 2 * stave).current->CurrentPosition();
}

ITuplet IState::GetTupletInfo(unsigned stave, unsigned voice) { return *slotAt(voice + 2 * stave).current; }

// Ownership of the pointers passes to the caller; clearing the list keeps the destructor from
// deleting them too.
void IState::AddNotationTo(std::vector<INotation*>& out) {
  out.insert(out.end(), notations_.begin(), notations_.end());
  notations_.clear();
}

void IState::UpdateState(const CEventRef& event, const CAssignedRegion& region) {
  regionStart_ = region.getLogicalStart();
  regionEnd_ = region.getLogicalEnd();
  Slot& slot = slotFor(event->tunewrightIndex());
  ITuplet t(GetBarIndex());
  if (newTupletCreated(event, region, slot, t)) {
    *slot.previous = *slot.current;
    *slot.current = t;
    updateToNewTuplet(event, slot);
  }
  updateStateForTuplet(event, slot, region);
}

// Returns true with the new division in t, or false when the event stays inside the voice's
// current tuplet. A plain region returns true for every event, so updateToNewTuplet also runs
// between two plain events.
bool IState::newTupletCreated(const CEventRef& event, const CAssignedRegion& region, Slot& slot, ITuplet& t) {
  const CMetricalDecisionTree* node = region.node_;
  if (!node || !node->isTuplet()) {
    t = ITuplet(GetBarIndex(), {barStart_, barEnd_}, barLength_);
    t.Update(event, region);
    return true;
  }
  if (slot.current->IsTuplet() && slot.current->ContainsRegion(region)) return false;
  const CMetricalDecisionTree* n = node->findTupletDepth();
  const CMetricalDecisionTree* p = n ? n->parentNode() : nullptr;
  if (!p) {
    t = ITuplet(GetBarIndex(), {barStart_, barEnd_}, barLength_);
    t.Update(event, region);
    return true;
  }
  ITupletRatio ratio;
  // The ratio is normal count to actual count: for beat 2 of a 4/4 bar split in three, p is the
  // beat at depth 2, giving 2 and 3.
  ratio.first = static_cast<std::uint32_t>(timeSig_.subdivisionsAtDepth(static_cast<unsigned>(p->depth())));
  ratio.second = static_cast<std::uint32_t>(n->parentBranch().first);
  const double duration = barEnd_ - barStart_;
  const double start = barStart_ + duration * p->getRelativeOffset();
  const double end = start + p->getLogicalDuration() * duration;
  const IPosition position(RoundToUnits(start - barStart_, secondsPerUnit_),
                           RoundToUnits(end - start, secondsPerUnit_));
  // Adding 0.5 before the cast rounds to the nearest unit. For that triplet with a 16-unit bar,
  // the spans are 16 * 0.25 = 4 units and 4 * 3 / 2 = 6 units.
  const std::pair<std::uint32_t, std::uint32_t> span(
      static_cast<std::uint32_t>(0.5 + barLength_ * p->getLogicalDuration()),
      static_cast<std::uint32_t>(0.5 + barLength_ * p->getLogicalDuration() * ratio.second / ratio.first));
  t = ITuplet(GetBarIndex(), ratio, position, {start, end}, span);
  return true;
}

void IState::updateToNewTuplet(const CEventRef& event, Slot& slot) {
  ITuplet& prev = *slot.previous;
  ITuplet& cur = *slot.current;
  NonTupletState& nts = *slot.nts;
  const auto time = static_cast<float>(event->time());
  const unsigned note = event->tunewrightIndex();
  const unsigned bar = GetBarIndex();

  // The old tuplet must be closed before it is left. A note start here means its remainder was
  // silent; a note end means the note sounded through it.
  if (prev.IsTuplet() && !prev.IsComplete()) {
    prev.Finalise(event->isNoteStart(), time, note);
    take(prev.Notation());
  }
  const IPosition gap = cur.TupletPosition() - prev.TupletPosition();
  if (event->isNoteStart()) {
    // The rest carries the index of the note that follows it.
    if (gap.Length() > 0) notations_.push_back(new IRest(gap, time, {bar, note}, 0));
    return;
  }
  // Reached for note ends only, so the note was sounding across the gap, which becomes a separate
  // piece with tie flag 1 at both ends.
  auto tiedOverGap = [&]() {
    if (gap.Length() == 0) return;
    const IEvent s({time, 1}, {bar, note}, gap, ITuplet(bar), 1);
    const IEvent e({time, 0}, {bar, note}, gap, ITuplet(bar), 1);
    notations_.push_back(new INote(s, e));
  };
  if (prev.IsTuplet() && cur.IsTuplet()) {
    tiedOverGap();
    return;
  }
  if (!prev.IsTuplet() && cur.IsTuplet()) {
    // A start still pending outside the tuplet is cut at the tuplet's first unit; the part inside
    // belongs to the tuplet's own notation.
    if (!nts.Notation().IsComplete())
      nts.Notation().Finalise(IPosition(cur.TupletPosition().Start(), 0));
    else
      tiedOverGap();
    take(nts.Notation());
    return;
  }
  if (prev.IsTuplet() && !cur.IsTuplet()) {
    // The note goes on after the tuplet, from its end.
    if (!(gap.Length() == 0 && !nts.Notation().IsComplete())) {
      // This start gives the end event, added afterwards by updateStateForTuplet, something to
      // pair with. After a triplet on beat 2 of a 16-unit bar, an empty gap places it at unit 8.
      const IPosition from = gap.Empty() ? IPosition(prev.TupletPosition().End(), 0) : gap;
      nts.Notation().AddEvent(IEvent({time, 1}, {bar, note}, from, ITuplet(bar), 1), ITuplet(bar));
    }
    return;
  }
  // Both plain: a note end without its start in this bar began earlier.
  if (nts.Notation().IsComplete()) {
    // Without a start at unit 0, the end would have no partner and would be dropped. The tuplet
    // state is set on a copy so that the slot's current division keeps its own.
    ITuplet copy(cur);
    copy.SetTupletState(kTQTupletStart);
    nts.Notation().AddEvent(IEvent({time, 1}, {bar, note}, IPosition(0, 0), copy, 1), copy);
  }
}

void IState::updateStateForTuplet(const CEventRef& event, Slot& slot, const CAssignedRegion& region) {
  ITuplet& cur = *slot.current;
  // A tuplet takes the event here, whereas a plain division was already updated in
  // newTupletCreated and must not be updated twice.
  if (cur.IsTuplet()) {
    cur.Update(event, region);
    take(cur.Notation());
    return;
  }
  NonTupletState& nts = *slot.nts;
  const IEvent e({static_cast<float>(event->time()), event->isNoteStart() ? 1u : 0u},
                 {GetBarIndex(), event->tunewrightIndex()}, cur.CurrentPosition(), cur, 0);
  nts.Notation().AddEvent(e, cur);
  take(nts.Notation());
}

void IState::Finalise(const std::map<IVoiceKey, CEventRef>& lastEvents,
                      const std::map<IVoiceKey, std::vector<unsigned>>& heldNotes) {
  const unsigned bar = GetBarIndex();
  const unsigned count = RhythmTrack_NumNotes();
  for (const auto& [key, last] : lastEvents) {
    const unsigned lastNote = last->tunewrightIndex();
    const bool lastIsEnd = !last->isNoteStart();
    const auto lastTime = static_cast<float>(last->time());
    // The next note of the voice that is not a chord member.
    unsigned next = count;
    float nextTime = static_cast<float>(barEnd_);
    for (unsigned j = lastNote + 1; j < count; ++j) {
      RhythmTrackNote n;
      if (!RhythmTrack_Note(j, n)) continue;
      if (n.staveNumber == key.first && n.voiceNumber == key.second && n.notation->restCount != -1) {
        next = j;
        nextTime = *n.start;
        break;
      }
    }
    Slot& slot = slotAt(key.second + 2 * key.first);
    ITuplet& cur = *slot.current;
    if (!cur.IsTuplet()) {
      slot.nts->Finalise(lastIsEnd, nextTime, lastNote);
      take(slot.nts->Notation());
    } else {
      if (!cur.IsComplete()) {
        cur.Finalise(lastIsEnd, nextTime, next);
        take(cur.Notation());
      }
      const IPosition gap = IPosition(barLength_, 0) - cur.TupletPosition();
      // The last event was a start, so the voice still sounds after its tuplet: each held note,
      // chord members included, gets a piece from there to the barline.
      if (!lastIsEnd && gap.Length() > 0) {
        auto held = heldNotes.find(key);
        if (held != heldNotes.end()) {
          for (unsigned h : held->second) {
            const IEvent s({lastTime, 1}, {bar, h}, gap, ITuplet(bar), 1);
            const IEvent e({lastTime, 0}, {bar, h}, IPosition(barLength_, 0), ITuplet(bar), 1);
            notations_.push_back(new INote(s, e));
          }
        }
      }
    }
    // A silent tail becomes a rest attached to the voice's next note, even if that note lies in a
    // later bar. After the voice's last note there is nothing to attach it to, so no rest is made.
    if (lastIsEnd && next < count) {
      const IPosition gap = IPosition(barLength_, 0) - cur.TupletPosition();
      if (gap.Length() > 0) notations_.push_back(new IRest(gap, static_cast<float>(barEnd_), {bar, next}, 0));
    }
  }
}
