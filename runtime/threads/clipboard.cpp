// The clipboard writer on the toolbox pasteboard (see clipboard.h).
#include "runtime/threads/clipboard.h"

#include "platform/toolbox/pasteboard.h"

#include <cstring>
#include <new>
#include <vector>

// The pasteboard is one per process: every reference is this object.
struct PasteboardObject {};

namespace {
// Only its address matters: it serves as the non-null reference handed to each clipboard object.
PasteboardObject g_clipboardPasteboard;
}

CMacClipBoardObj::CMacClipBoardObj(int size) : m_size(size < 0 ? 0 : size) {}

CMacClipBoardObj::~CMacClipBoardObj() {
  delete[] m_data;
  // The reference is dropped, not deleted, because it points at a static object shared by all
  // clipboard objects.
  m_pasteboard = nullptr;
}

char* CMacClipBoardObj::MacClipboardLock() {
  // The extra zeroed byte leaves a terminator after m_size bytes of text; GetDataSize does not
  // count it. If allocation fails, m_data stays null and the next call tries again.
  if (m_data == nullptr) m_data = new (std::nothrow) char[static_cast<std::size_t>(m_size) + 1]();
  return m_data;
}

bool CMacClipBoardObj::CreateClipboardObj() {
  if (m_pasteboard == nullptr) m_pasteboard = &g_clipboardPasteboard;
  return m_pasteboard != nullptr;
}

PasteboardRef* CMacClipBoardObj::GetPasteBoardObj() {
  CreateClipboardObj();
  return &m_pasteboard;
}

int OpenClipboard(void*) { return 1; }

int CloseClipboard() { return 1; }

int EmptyClipboard() { return 1; }

HANDLE GlobalAlloc(unsigned, std::size_t) { return nullptr; }

void* GlobalLock(HANDLE) { return nullptr; }

int GlobalUnlock(HANDLE) { return 1; }

HANDLE GlobalFree(HANDLE) { return nullptr; }

char** SetClipboardData(unsigned format, char** data) {
  auto* object = reinterpret_cast<CMacClipBoardObj*>(data);
  if (object == nullptr) return data;
  const char* buffer = object->MacClipboardLock();
  const int size = object->GetDataSize();
  // Checked before the clear, so running out of memory leaves the earlier clipboard contents in
  // place.
  if (buffer == nullptr || *object->GetPasteBoardObj() == nullptr) return data;
  tb::PasteboardClear();
  const char* flavor = nullptr;
  if (format == CF_TEXT)
    flavor = tb::kPasteboardFlavorText;
  else if (format == CF_WAVE)
    flavor = tb::kPasteboardFlavorWave;
  // The vector takes its own copy of exactly size bytes, without the spare terminator; the object
  // keeps ownership of its buffer.
  if (flavor != nullptr) tb::PasteboardPutFlavor(flavor, std::vector<uint8_t>(buffer, buffer + size));
  return data;
}
