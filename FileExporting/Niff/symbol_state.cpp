// The base of the open NIFF symbols (symbol_state.h): node counting, the
// tags every node carries, and the handler told about nodes and the end.
#include "FileExporting/Niff/symbol_state.h"

#include "FileExporting/Niff/niff_api.h"

CNiffSymbolState::CNiffSymbolState(long symbolID, uint8_t nodeCount)
    : m_symbolID(static_cast<int32_t>(symbolID)), m_nodeCount(nodeCount), m_nodesDone(0), m_handler(&m_ownHandler) {}

CNiffSymbolState::CNiffSymbolState(const CNiffSymbolState& other)
    : CNiffSymbolManagerDebugger(other),
      m_symbolID(other.m_symbolID),
      m_nodeCount(other.m_nodeCount),
      m_nodesDone(other.m_nodesDone),
      m_handler(&m_ownHandler) {}

CNiffSymbolState::~CNiffSymbolState() { m_handler->OnExpire(); }

void CNiffSymbolState::RegisterEventHandler(CNiffSymbolEventHandler* handler) {
  m_handler = handler ? handler : &m_ownHandler;
}

void CNiffSymbolState::OutputMultiNodeTags() {
  NiffApi_WriteTagMultiNodeSymbolTags(static_cast<short>(m_symbolID), m_nodesDone == 0 ? m_nodeCount : 0);
}

bool CNiffSymbolState::OnOutputNode() {
  NIFF_ASSERT(!HasSymbolExpired(), CNiffWriterError(0, 0), nullptr);
  m_handler->OnOutputNode();
  ++m_nodesDone;
  return !HasSymbolExpired();
}
