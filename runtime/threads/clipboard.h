// The clipboard writer: text and wave data put on the system clipboard, in
// the style of another platform's clipboard calls, on the toolbox's
// pasteboard (platform/toolbox/pasteboard.h). Main thread only.
//
// The caller builds a CMacClipBoardObj of the byte size, fills the buffer
// from MacClipboardLock(), calls OpenClipboard, EmptyClipboard,
// SetClipboardData (with the object as its data) and CloseClipboard, and
// lets the object go at the end of its scope.
#pragma once

#include "runtime/threads/heap.h"

// Clipboard formats.
inline constexpr unsigned CF_TEXT = 1;   // "public.utf8-plain-text"
inline constexpr unsigned CF_WAVE = 12;  // "com.microsoft.waveform-audio"

// A reference to the system clipboard pasteboard.
struct PasteboardObject;
using PasteboardRef = PasteboardObject*;

class CMacClipBoardObj {
 public:
  explicit CMacClipBoardObj(int size);
  virtual ~CMacClipBoardObj();
  CMacClipBoardObj(const CMacClipBoardObj&) = delete;
  CMacClipBoardObj& operator=(const CMacClipBoardObj&) = delete;

  // The data buffer, allocated (size bytes, zeroed) on the first call;
  // null when memory is short.
  char* MacClipboardLock();
  int GetDataSize() const { return m_size; }
  // Makes the pasteboard reference unless there is one; true when there is.
  bool CreateClipboardObj();
  // The address of the pasteboard reference, made first when needed.
  PasteboardRef* GetPasteBoardObj();

 private:
  PasteboardRef m_pasteboard = nullptr;
  char* m_data = nullptr;
  int m_size = 0;
};

// These only stand in for the other platform's sequence: 1, and nothing.
int OpenClipboard(void* window);
int CloseClipboard();
int EmptyClipboard();
HANDLE GlobalAlloc(unsigned flags, std::size_t size);  // null
void* GlobalLock(HANDLE h);                            // null
int GlobalUnlock(HANDLE h);                            // 1
HANDLE GlobalFree(HANDLE h);                           // null (0)

// data is a CMacClipBoardObj. Clears the pasteboard and puts the object's
// bytes on it as text (format 1) or wave data (format 12); any other format
// puts nothing. Returns data.
char** SetClipboardData(unsigned format, char** data);
