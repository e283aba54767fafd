// The multi-node symbols of a NIFF export: beams, tuplets, slurs, ties and
// hairpins. NIFF writes such a symbol as one chunk at each of its nodes (the
// stems, noteheads or rests it spans), every chunk tagged with the symbol's
// ID and the first also with the number of nodes. Since the notes arrive one
// by one as a staff is walked, each open symbol is a state object that
// follows the walk's events (symbol_events.h), counts its nodes, writes its
// chunk through the NIFF file layer (niff_api.h) at each node and closes
// after its last.
//
// How the export score reader and the NIFF writer use it:
//   - Every reader carries one CNiffSymbolManager. Made or Reset(), it
//     numbers each kind of symbol from 0; the numbering runs on through the
//     whole export, so only a new export resets it. PreOutputNewStaff() at
//     each staff drops the symbols still open (their last node is never
//     written).
//   - The reader sends every event through OnEvent: a PreReadNewBlock before
//     each record, an OnEndOfBar at each bar end, an OnReadStem,
//     OnReadNotehead or OnReadRest as it reads them. The NIFF writer sends
//     OnOutputStem, OnOutputNotehead and OnOutputRest after writing the
//     chunk; the symbols' chunks follow it, in the order the symbols were
//     started.
//   - The writer starts the symbols: a beam on the read of the stem that
//     starts it (after that stem's read event was handled), a tie on the
//     read of a tied notehead (before that notehead's read event), slurs,
//     tuplets and hairpins when their records are read.
//   - GetActiveTupletTransformationRatio(voice) scales a voice's durations
//     inside an open tuplet.
//   - A copy of a manager (a look-ahead reader's) has copies of the open
//     states and the next IDs; what it starts does not change the
//     original's numbering. The copies register no event handler.
//   - A look-ahead reader registers its handler with the state it starts
//     (StartTuplet's handler, or RegisterEventHandler on the returned
//     state). Deleting a state tells its handler OnExpire, so the handler
//     must outlive the manager's states: a reader whose handler is a member
//     of a subclass drops the states (ResetSymbolList) in its own
//     destructor.
//
// Failed checks throw CNiffWriterError: 1/1 for a beam of fewer than two
// notes; 0/0 for a beam started while the voice has one open, a node output
// after the symbol has expired, a beam node on an unbeamed stem, a tie
// written without its notehead read, a tuplet member of unusable length
// and an unknown symbol type. Nothing here catches them.
#pragma once

#include <cstdint>

#include "FileExporting/Niff/symbol_state.h"
#include "FileExporting/beat_counter.h"
#include "FileExporting/linked_list.h"
#include "FileExporting/note_descriptions.h"

// A beam over `notes` chords of one voice. Started at its first stem; each
// later stem of the voice counts a node, and the stem after the last closes
// it. Each chord's `beam` chunk gives the parts to its left and right: (0,
// n - 1) on the first, ..., (n - 1, 0) on the last. Arrhythmic stems are
// passed over.
class CNiffSymbolStateBeam : public CNiffSymbolState {
 public:
  CNiffSymbolStateBeam(long symbolID, int voice, uint8_t notes);
  CNiffSymbolState* Clone() const override { return new CNiffSymbolStateBeam(*this); }
  int GetVoiceID() const override { return m_voice; }
  long GetType() const override { return kNiffSymbolBeam; }
  bool OnReadStem(const CNiffEventOnReadStem& event) override;
  void OnOutputStem(const CNiffEventOnOutputStem& event) override;
  bool OnOutputNode() override;

 private:
  int32_t m_voice;
};

// A tie of two nodes on the note with the tie key (pitch, or string number
// on tablature). Started on the tied note, it writes `tie ` there and on
// the same key in the next chord of its voice; a chord without the key, or
// a rest, ends it with one node only. Voice -1 follows every voice.
class CNiffSymbolStateTie : public CNiffSymbolState {
 public:
  CNiffSymbolStateTie(long symbolID, int voice, int8_t key);
  CNiffSymbolState* Clone() const override { return new CNiffSymbolStateTie(*this); }
  int GetVoiceID() const override { return m_voice; }
  bool IsOnVoice(int voice) const override { return m_voice == -1 || voice == m_voice; }
  long GetType() const override { return kNiffSymbolTie; }
  bool PreReadNewBlock(const CNiffEventPreReadNewBlock& event) override;
  bool OnReadStem(const CNiffEventOnReadStem& event) override;
  bool OnReadNotehead(const CNiffEventOnReadNotehead& event) override;
  bool OnReadRest(const CNiffEventOnReadRest& event) override;
  void OnOutputNotehead(const CNiffEventOnOutputNotehead& event) override;
  virtual int8_t GetLine() const { return m_key; }

 private:
  int32_t m_voice;
  int8_t m_key;
  int32_t m_stemsSeen = 0;
  bool m_noteheadFlagged = false;
};

// What slurs and hairpins share: two nodes, the first on the first note or
// rest after the start, the second where the symbol's duration is used up.
// Every note or rest on the way that ends within the duration is a viable
// end point, reported to the handler with its length from the start.
class CNiffSymbolStateSpan : public CNiffSymbolState {
 public:
  CNiffSymbolStateSpan(long symbolID, const CBeatCounter& duration);
  bool PreReadNewBlock(const CNiffEventPreReadNewBlock& event) override;
  bool OnReadStem(const CNiffEventOnReadStem& event) override;
  bool OnReadRest(const CNiffEventOnReadRest& event) override;
  void OnOutputStem(const CNiffEventOnOutputStem& event) override;
  void OnOutputRest(const CNiffEventOnOutputRest& event) override;

 protected:
  // The symbol's own chunk, before its tags.
  virtual void WriteNodeChunk() const = 0;

 private:
  void ReadDuration(const CBeatCounter& duration);
  void OutputNodeIfPending();

  CBeatCounter m_duration;
  CBeatCounter m_durationRemaining;
  bool m_nodePending = false;
};

// A slur on its description's voice, written as `slur` chunks.
class CNiffSymbolStateSlur : public CNiffSymbolStateSpan {
 public:
  CNiffSymbolStateSlur(long symbolID, const CNiffDescriptionSlur& slur);
  CNiffSymbolState* Clone() const override { return new CNiffSymbolStateSlur(*this); }
  int GetVoiceID() const override { return m_slur.GetVoiceID(); }
  long GetType() const override { return kNiffSymbolSlur; }

 protected:
  void WriteNodeChunk() const override;

 private:
  CNiffDescriptionSlur m_slur;
};

// A crescendo or diminuendo hairpin, on voice 0, written as `hrpn` chunks
// with its direction.
class CNiffSymbolStateHairpin : public CNiffSymbolStateSpan {
 public:
  CNiffSymbolStateHairpin(long symbolID, const CNiffDescriptionHairpin& hairpin);
  CNiffSymbolState* Clone() const override { return new CNiffSymbolStateHairpin(*this); }
  int GetVoiceID() const override { return 0; }
  long GetType() const override { return kNiffSymbolHairpin; }

 protected:
  void WriteNodeChunk() const override;

 private:
  CNiffDescriptionHairpin m_hairpin;
};

// A tuplet on its description's voice: every note or rest of the voice is a
// member, whose duration times the transformation ratio (ratio CD / ratio
// AB, 2/3 for a triplet) is taken from the tuplet's whole length. Writes
// `tupl` on each member, the first with the tuplet description; closes at
// the record after the member that uses up the length, or at a bar end.
// Its node count is the description's total parts.
class CNiffSymbolStateTuplet : public CNiffSymbolState {
 public:
  CNiffSymbolStateTuplet(long symbolID, const CNiffDescriptionTuplet& tuplet);
  CNiffSymbolState* Clone() const override { return new CNiffSymbolStateTuplet(*this); }
  int GetVoiceID() const override { return m_tuplet.GetVoiceID(); }
  long GetType() const override { return kNiffSymbolTuplet; }
  bool PreReadNewBlock(const CNiffEventPreReadNewBlock& event) override;
  bool OnEndOfBar(const CNiffEventOnEndOfBar& event) override;
  bool OnReadStem(const CNiffEventOnReadStem& event) override;
  bool OnReadRest(const CNiffEventOnReadRest& event) override;
  void OnOutputStem(const CNiffEventOnOutputStem& event) override;
  void OnOutputRest(const CNiffEventOnOutputRest& event) override;
  const CBeatCounter& GetTransformationRatio() const { return m_ratio; }

 private:
  void ReadMember(const CBeatCounter& duration);
  void OutputMemberIfPending();

  CNiffDescriptionTuplet m_tuplet;
  CBeatCounter m_ratio;
  CBeatCounter m_durationRemaining;
  CBeatCounter m_memberLengthPending;
};

// An entry of the list of open states; it owns its state, and a copy owns a
// clone.
class CNiffActiveSymbolListEntry : public CSimpleLinkedListEntry<CNiffSymbolState, CNiffSymbolManagerDebugger> {
 public:
  explicit CNiffActiveSymbolListEntry(CNiffSymbolState* state) : CSimpleLinkedListEntry(state) {}
  CNiffActiveSymbolListEntry(const CNiffActiveSymbolListEntry& other) = default;
  CNiffSymbolState* GetState() const { return GetPrivateData(); }
  CNiffActiveSymbolListEntry* GetNextEntry() const { return static_cast<CNiffActiveSymbolListEntry*>(GetNext()); }
  // Offers the event to the state; false when the state closes.
  bool OnEvent(const CNiffEvent& event) const { return event.OnTrigger(*GetState()); }
};

// The open states in the order they were started.
class CNiffActiveSymbolList
    : public CSimpleLinkedList<CNiffActiveSymbolListEntry, CNiffSymbolState, CNiffSymbolManagerDebugger> {
 public:
  // The first state of the type whose voice is that voice; null when none.
  CNiffSymbolState* Find(long type, int voice) const;
  CNiffSymbolState* FindBeam(int voice) const { return Find(kNiffSymbolBeam, voice); }
  CNiffSymbolState* FindTuplet(int voice) const { return Find(kNiffSymbolTuplet, voice); }
  // Offers the event to every state from the first, deleting those that
  // close. A state started while the event is handled sees it only when it
  // lands behind the state being offered the event.
  void OnEvent(const CNiffEvent& event);
};

class CNiffSymbolManager : public CNiffSymbolManagerDebugger {
 public:
  CNiffSymbolManager() { Reset(); }
  CNiffSymbolManager(const CNiffSymbolManager& other) = default;
  CNiffSymbolManager& operator=(const CNiffSymbolManager& other) = default;

  // Numbers every type from 0 again and drops the open states.
  void Reset();
  // Drops the open states; the numbering goes on.
  void PreOutputNewStaff() { ResetSymbolList(); }
  void ResetSymbolList() { m_activeSymbols.Delete(); }

  // The type's next ID; an unknown type is the export error.
  long AllocateNewSymbolID(long type);
  void OnEvent(const CNiffEvent& event) { m_activeSymbols.OnEvent(event); }

  bool IsBeamActive(int voice) const { return m_activeSymbols.FindBeam(voice) != nullptr; }
  // The ratio of the first open tuplet of the voice (-1 taken as 0), else
  // 1/1.
  CBeatCounter GetActiveTupletTransformationRatio(int voice) const;

  // Each start appends a new state with the type's next ID and returns it;
  // the manager owns it.
  CNiffSymbolStateBeam* StartBeam(int voice, unsigned char notes);
  CNiffSymbolStateTie* StartTie(int voice, signed char key);
  CNiffSymbolStateSlur* StartSlur(const CNiffDescriptionSlur& slur);
  // handler, when not null, is registered with the new state.
  CNiffSymbolStateTuplet* StartTuplet(const CNiffDescriptionTuplet& tuplet, CNiffSymbolEventHandler* handler);
  CNiffSymbolStateHairpin* StartHairpin(const CNiffDescriptionHairpin& hairpin);

  const CNiffActiveSymbolList& GetActiveSymbols() const { return m_activeSymbols; }

 private:
  CNiffActiveSymbolList m_activeSymbols;
  int32_t m_nextSymbolID[kNiffSymbolTypes];
};
