// The open multi-node symbol of a NIFF export: CNiffSymbolState, the base of
// the beam, tie, slur, hairpin and tuplet states of symbol_manager.h. A state
// has the symbol's ID, the number of nodes it spans and the nodes done; it
// follows the events of symbol_events.h through one virtual operation per
// kind of event and tells its event handler about its nodes and its end.
#pragma once

#include <cstdint>

#include "FileExporting/Niff/symbol_events.h"

// Symbol types, each numbered on its own.
inline constexpr long kNiffSymbolBeam = 0;
inline constexpr long kNiffSymbolTuplet = 1;
inline constexpr long kNiffSymbolSlur = 2;
inline constexpr long kNiffSymbolTie = 3;
inline constexpr long kNiffSymbolHairpin = 4;
inline constexpr int kNiffSymbolTypes = 5;

// One open symbol. Its operations for the events return whether it stays
// open; the defaults ignore the event. Deleting a state tells its handler
// OnExpire.
class CNiffSymbolState : public CNiffSymbolManagerDebugger {
 public:
  CNiffSymbolState(long symbolID, uint8_t nodeCount);
  // Copies the counts; the copy uses its own handler.
  CNiffSymbolState(const CNiffSymbolState& other);
  CNiffSymbolState& operator=(const CNiffSymbolState&) = delete;
  virtual ~CNiffSymbolState();

  virtual CNiffSymbolState* Clone() const = 0;
  // The voice the state follows; -1 for none.
  virtual int GetVoiceID() const { return -1; }
  // Whether events of that voice concern the state.
  virtual bool IsOnVoice(int voice) const { return voice == GetVoiceID(); }
  virtual long GetType() const = 0;

  virtual bool PreReadNewBlock(const CNiffEventPreReadNewBlock&) { return true; }
  virtual bool OnEndOfBar(const CNiffEventOnEndOfBar&) { return true; }
  virtual bool OnReadStem(const CNiffEventOnReadStem&) { return true; }
  virtual bool OnReadNotehead(const CNiffEventOnReadNotehead&) { return true; }
  virtual bool OnReadRest(const CNiffEventOnReadRest&) { return true; }
  virtual void OnOutputStem(const CNiffEventOnOutputStem&) {}
  virtual void OnOutputNotehead(const CNiffEventOnOutputNotehead&) {}
  virtual void OnOutputRest(const CNiffEventOnOutputRest&) {}

  // The ID tag on every node, the number-of-nodes tag on the first.
  virtual void OutputMultiNodeTags();
  // Counts a node done (the handler is told); false once it was the last.
  // A node after the last is the export error.
  virtual bool OnOutputNode();
  virtual bool HasSymbolExpired() const { return m_nodesDone >= m_nodeCount; }

  // Registers the handler told about this state; null goes back to the
  // state's own.
  void RegisterEventHandler(CNiffSymbolEventHandler* handler);
  int32_t GetSymbolID() const { return m_symbolID; }
  uint8_t GetNodeCount() const { return m_nodeCount; }
  uint8_t GetNodesDone() const { return m_nodesDone; }

 protected:
  int32_t m_symbolID;
  uint8_t m_nodeCount;
  uint8_t m_nodesDone;
  CNiffSymbolEventHandler* m_handler;
  CNiffSymbolEventHandler m_ownHandler;
};
