// The five kinds of open NIFF symbol, the list that holds them and the
// manager that starts and numbers them (symbol_manager.h). The states write
// their chunks through the NIFF file layer (niff_api.h) when the NIFF writer
// outputs a stem, notehead or rest they span.
#include "FileExporting/Niff/symbol_manager.h"

#include "FileExporting/Niff/niff_api.h"

namespace {
const CNiffWriterError kSymbolError(0, 0);
const CNiffWriterError kBeamTooShort(1, 1);

// The first node of a tie, slur or hairpin carries this tie-direction tag.
constexpr unsigned char kTieDirectionTie = 2;
constexpr unsigned char kTieDirectionSpan = 1;

// A zero duration marks a chord that takes no time, such as an arrhythmic one. Tuplets also use a
// zero member length to mean that nothing is pending.
bool isZero(const CBeatCounter& c) { return c.GetNumerator() == 0; }
}  // namespace

// ---- Beam ----

CNiffSymbolStateBeam::CNiffSymbolStateBeam(long symbolID, int voice, uint8_t notes)
    : CNiffSymbolState(symbolID, notes), m_voice(voice) {}

bool CNiffSymbolStateBeam::OnOutputNode() {
  // Checked before the base class counts the node. With 2 of 3 nodes done, 3 - 2 - 1 = 0 and the
  // last node may still be counted.
  NIFF_ASSERT(m_nodeCount - m_nodesDone - 1 >= 0, kSymbolError, nullptr);
  return CNiffSymbolState::OnOutputNode();
}

// The beam is started after its first stem's read event, so each stem seen here completes the
// chord before it. For 3 chords, the second and third stems bring the count to 1 and 2, and the
// following stem brings it to 3 and closes the beam.
bool CNiffSymbolStateBeam::OnReadStem(const CNiffEventOnReadStem& event) {
  if (event.IsArrhythmic()) return true;
  const bool open = OnOutputNode();
  // The stem after the last beamed one need not be beamed.
  NIFF_ASSERT(!open || event.IsBeamed(), kSymbolError, nullptr);
  return open;
}

void CNiffSymbolStateBeam::OnOutputStem(const CNiffEventOnOutputStem& event) {
  // Must skip the same stems as OnReadStem, or the parts written would no longer match the count.
  if (event.IsArrhythmic()) return;
  NIFF_ASSERT(event.IsBeamed(), kSymbolError, nullptr);
  // The count is the number of chords already passed, so 3 chords write (0, 2), (1, 1) and (2, 0).
  NiffApi_WriteBeam(m_nodesDone, static_cast<unsigned char>(m_nodeCount - m_nodesDone - 1));
  OutputMultiNodeTags();
}

// ---- Tie ----

CNiffSymbolStateTie::CNiffSymbolStateTie(long symbolID, int voice, int8_t key)
    : CNiffSymbolState(symbolID, 2), m_voice(voice), m_key(key) {}

// A matched notehead stays flagged from its read event through its output and is counted here,
// before the next record. The second count makes OnOutputNode return false, which closes the tie.
bool CNiffSymbolStateTie::PreReadNewBlock(const CNiffEventPreReadNewBlock&) {
  if (!m_noteheadFlagged) return true;
  m_noteheadFlagged = false;
  return OnOutputNode();
}

bool CNiffSymbolStateTie::OnReadStem(const CNiffEventOnReadStem&) {
  // The stem of the chord that continues the tie comes after the tie
  // started; a second stem means the tied note never came.
  return m_stemsSeen++ == 0;
}

bool CNiffSymbolStateTie::OnReadNotehead(const CNiffEventOnReadNotehead& event) {
  // A match just sets the flag. The node is not counted yet, because OnOutputNotehead still needs
  // the old count to tell the first node from the second.
  if (event.GetLine() == m_key && !event.IsArrhythmicNote()) m_noteheadFlagged = true;
  return true;
}

bool CNiffSymbolStateTie::OnReadRest(const CNiffEventOnReadRest&) { return false; }

void CNiffSymbolStateTie::OnOutputNotehead(const CNiffEventOnOutputNotehead& event) {
  if (event.GetLine() != m_key || event.IsGraceNote()) return;
  NIFF_ASSERT(m_noteheadFlagged, kSymbolError, nullptr);
  NiffApi_WriteTie();
  // The count is still 0 while the first node is written, as it advances at the next pre-read
  // event.
  if (m_nodesDone == 0) NiffApi_WriteTagTieDirection(kTieDirectionTie);
  OutputMultiNodeTags();
}

// ---- Slur and hairpin ----

CNiffSymbolStateSpan::CNiffSymbolStateSpan(long symbolID, const CBeatCounter& duration)
    : CNiffSymbolState(symbolID, 2), m_duration(duration), m_durationRemaining(duration) {}

void CNiffSymbolStateSpan::ReadDuration(const CBeatCounter& duration) {
  // Without this, an arrhythmic chord would leave the remaining duration untouched and still be
  // taken as the first note.
  if (isZero(duration)) return;
  // An untouched remainder identifies the first note. A span of 1/2 over two quarters goes from
  // 1/2 to 1/4, giving the first node and an end point at 1/4, then to 0, giving the second node
  // and an end point at 1/2.
  if (m_durationRemaining == m_duration) m_nodePending = true;  // the first note or rest
  m_durationRemaining.Subtract(duration);
  // A note that runs past the end of the span leaves a remainder below zero and is not reported as
  // an end point, though it still takes a node below.
  if (m_durationRemaining >= CBeatCounter(0, 1)) m_handler->OnReadViableEndpoint(m_duration - m_durationRemaining);
  // If the first note already uses up the whole duration, it gives one node, and the next timed
  // note or rest gives the second.
  if (m_durationRemaining <= CBeatCounter(0, 1)) m_nodePending = true;
}

bool CNiffSymbolStateSpan::OnReadStem(const CNiffEventOnReadStem& event) {
  ReadDuration(event.GetLogicalDuration());
  return true;
}

bool CNiffSymbolStateSpan::OnReadRest(const CNiffEventOnReadRest& event) {
  ReadDuration(event.GetDuration());
  return true;
}

void CNiffSymbolStateSpan::OutputNodeIfPending() {
  if (!m_nodePending) return;
  WriteNodeChunk();
  if (m_nodesDone == 0) NiffApi_WriteTagTieDirection(kTieDirectionSpan);
  OutputMultiNodeTags();
}

void CNiffSymbolStateSpan::OnOutputStem(const CNiffEventOnOutputStem&) { OutputNodeIfPending(); }
void CNiffSymbolStateSpan::OnOutputRest(const CNiffEventOnOutputRest&) { OutputNodeIfPending(); }

// The flag has to survive from the read event to the output event, so it is cleared here, once the
// note has been written. Counting the second node closes the span.
bool CNiffSymbolStateSpan::PreReadNewBlock(const CNiffEventPreReadNewBlock&) {
  if (!m_nodePending) return true;
  m_nodePending = false;
  return OnOutputNode();
}

CNiffSymbolStateSlur::CNiffSymbolStateSlur(long symbolID, const CNiffDescriptionSlur& slur)
    : CNiffSymbolStateSpan(symbolID, slur.GetDuration()), m_slur(slur) {}

void CNiffSymbolStateSlur::WriteNodeChunk() const { NiffApi_WriteSlur(); }

CNiffSymbolStateHairpin::CNiffSymbolStateHairpin(long symbolID, const CNiffDescriptionHairpin& hairpin)
    : CNiffSymbolStateSpan(symbolID, hairpin.GetDuration()), m_hairpin(hairpin) {}

void CNiffSymbolStateHairpin::WriteNodeChunk() const { NiffApi_WriteHairpin(m_hairpin.GetDirection()); }

// ---- Tuplet ----

CNiffSymbolStateTuplet::CNiffSymbolStateTuplet(long symbolID, const CNiffDescriptionTuplet& tuplet)
    : CNiffSymbolState(symbolID, tuplet.GetTotalParts()),
      m_tuplet(tuplet),
      m_ratio(tuplet.GetRatioCD() /
              CBeatCounter(tuplet.GetRatioAB().GetNumerator(), tuplet.GetRatioAB().GetDenominator())),
      m_durationRemaining(tuplet.GetRatioCD()) {}

void CNiffSymbolStateTuplet::ReadMember(const CBeatCounter& duration) {
  if (isZero(duration)) return;
  NIFF_ASSERT(duration.IsSensible(), kSymbolError, nullptr);
  // The scaled length also serves as the pending flag until the next pre-read event. With a ratio
  // of 2/3, an eighth counts as 1/12, so three of them fill a tuplet of length 1/4.
  m_memberLengthPending = m_ratio * duration;
}

bool CNiffSymbolStateTuplet::OnReadStem(const CNiffEventOnReadStem& event) {
  ReadMember(event.GetLogicalDuration());
  return true;
}

bool CNiffSymbolStateTuplet::OnReadRest(const CNiffEventOnReadRest& event) {
  ReadMember(event.GetDuration());
  return true;
}

void CNiffSymbolStateTuplet::OutputMemberIfPending() {
  if (isZero(m_memberLengthPending)) return;
  NiffApi_WriteTuplet();
  if (m_nodesDone == 0)
    NiffApi_WriteTagTupletDescription(static_cast<RATIONAL>(m_tuplet.GetRatioAB()),
                                      static_cast<RATIONAL>(m_tuplet.GetRatioCD()), m_tuplet.GetGroupingSymbol());
  OutputMultiNodeTags();
}

void CNiffSymbolStateTuplet::OnOutputStem(const CNiffEventOnOutputStem&) { OutputMemberIfPending(); }
void CNiffSymbolStateTuplet::OnOutputRest(const CNiffEventOnOutputRest&) { OutputMemberIfPending(); }

bool CNiffSymbolStateTuplet::PreReadNewBlock(const CNiffEventPreReadNewBlock&) {
  if (isZero(m_memberLengthPending)) return true;
  m_durationRemaining.Subtract(m_memberLengthPending);
  // The result is ignored because length, not node count, decides when a tuplet closes. A quarter
  // and an eighth in a 1/4 triplet take 1/6 + 1/12 and close it after two nodes, even if its total
  // parts are 3. Members beyond the total parts raise the export error.
  OnOutputNode();
  m_memberLengthPending = CBeatCounter();
  return m_durationRemaining > CBeatCounter(0, 1);
}

// Closes the tuplet even when some of its length is left. The event carries no voice, so tuplets
// on all voices end here.
bool CNiffSymbolStateTuplet::OnEndOfBar(const CNiffEventOnEndOfBar&) { return false; }

// ---- The list of open states ----

CNiffSymbolState* CNiffActiveSymbolList::Find(long type, int voice) const {
  // Compares GetVoiceID exactly rather than asking IsOnVoice, so a state stored with voice -1 is
  // not found under another voice.
  for (CNiffActiveSymbolListEntry* e = GetFirst(); e; e = e->GetNextEntry())
    if (e->GetState()->GetType() == type && e->GetState()->GetVoiceID() == voice) return e->GetState();
  return nullptr;
}

void CNiffActiveSymbolList::OnEvent(const CNiffEvent& event) {
  CNiffActiveSymbolListEntry* e = GetFirst();
  while (e) {
    // The next entry is fetched first because Delete destroys the current one. Deleting also
    // destroys the state, which tells its handler OnExpire.
    CNiffActiveSymbolListEntry* next = e->GetNextEntry();
    if (!e->OnEvent(event)) Delete(e);
    e = next;
  }
}

// ---- The manager ----

void CNiffSymbolManager::Reset() {
  for (int32_t& id : m_nextSymbolID) id = 0;
  PreOutputNewStaff();
}

long CNiffSymbolManager::AllocateNewSymbolID(long type) {
  // Guards the array index below, so it has to come before the ID is taken.
  NIFF_ASSERT(type >= 0 && type < kNiffSymbolTypes, kSymbolError, nullptr);
  return m_nextSymbolID[type]++;
}

CBeatCounter CNiffSymbolManager::GetActiveTupletTransformationRatio(int voice) const {
  // The cast is valid because FindTuplet matches on the tuplet type. When none is open the pointer
  // stays null and the ratio falls back to 1/1, which leaves durations unchanged.
  const auto* tuplet = static_cast<const CNiffSymbolStateTuplet*>(m_activeSymbols.FindTuplet(voice == -1 ? 0 : voice));
  return tuplet ? tuplet->GetTransformationRatio() : CBeatCounter(1, 1);
}

CNiffSymbolStateBeam* CNiffSymbolManager::StartBeam(int voice, unsigned char notes) {
  // Both checks come before an ID is allocated, so a refused beam leaves no gap in the numbering.
  NIFF_ASSERT(notes > 1, kBeamTooShort, nullptr);
  // A finished beam stays active until the next rhythmic stem of its voice is read. That stem's
  // read event must be handled before a new beam is started on it.
  NIFF_ASSERT(!IsBeamActive(voice), kSymbolError, nullptr);
  auto* state = new CNiffSymbolStateBeam(AllocateNewSymbolID(kNiffSymbolBeam), voice, notes);
  // The list takes over the state here. The returned pointer is valid until the state closes or
  // the list is dropped, so callers must not delete it.
  m_activeSymbols.Add(state);
  return state;
}

// Unlike a beam, a tie may start while others are open on the voice, as in a chord with several
// tied notes. In a chain of ties, the middle note is the second node of the old tie and the first
// node of the new one.
CNiffSymbolStateTie* CNiffSymbolManager::StartTie(int voice, signed char key) {
  auto* state = new CNiffSymbolStateTie(AllocateNewSymbolID(kNiffSymbolTie), voice, key);
  m_activeSymbols.Add(state);
  return state;
}

CNiffSymbolStateSlur* CNiffSymbolManager::StartSlur(const CNiffDescriptionSlur& slur) {
  auto* state = new CNiffSymbolStateSlur(AllocateNewSymbolID(kNiffSymbolSlur), slur);
  m_activeSymbols.Add(state);
  return state;
}

CNiffSymbolStateTuplet* CNiffSymbolManager::StartTuplet(const CNiffDescriptionTuplet& tuplet,
                                                        CNiffSymbolEventHandler* handler) {
  auto* state = new CNiffSymbolStateTuplet(AllocateNewSymbolID(kNiffSymbolTuplet), tuplet);
  // Registered before any event can reach the state, so the handler learns of every node from the
  // first. Null leaves the state with its own handler.
  state->RegisterEventHandler(handler);
  m_activeSymbols.Add(state);
  return state;
}

CNiffSymbolStateHairpin* CNiffSymbolManager::StartHairpin(const CNiffDescriptionHairpin& hairpin) {
  auto* state = new CNiffSymbolStateHairpin(AllocateNewSymbolID(kNiffSymbolHairpin), hairpin);
  m_activeSymbols.Add(state);
  return state;
}
