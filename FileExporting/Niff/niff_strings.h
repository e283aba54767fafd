// The string table of a NIFF file: every text of the file (instrument names
// and abbreviations, titles, lyrics, tempo marks, chord symbols, free texts)
// is stored once in the setup section's `stbl` chunk, and the chunks refer
// to it by byte offset. The export collects every string first, in the order
// the notation writer will meet the texts, writes them in that order through
// the NIFF file layer (niff_api.h), and then hands out their offsets one by
// one as the writer reaches each text.
//
// CNiffString is one owned 16-bit text with its offset; CNiffStringTable the
// ordered collection with a read position. Offsets count the bytes of the
// 8-bit texts as the file holds them (each text and its terminating zero), so
// the offsets handed out while collecting are already the final ones, even
// for a text whose 8-bit form is shorter than its 16-bit form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FileExporting/linked_list.h"

class CNiffStringTableDebugger {};

class CNiffString : public CNiffStringTableDebugger {
 public:
  // Takes ownership of text (a new[] array; null is allowed).
  CNiffString(char16_t* text, long offset);
  CNiffString(const CNiffString& other);
  CNiffString& operator=(const CNiffString& other);
  virtual ~CNiffString();

  // Frees the text and leaves none.
  void Delete();
  // Drops the text without freeing it: its ownership has passed elsewhere.
  void Forget() { m_text = nullptr; }
  // A new string on the heap with a copy of the text and the same offset.
  CNiffString* CreateCopy() const;
  // The list's copies of an entry clone its data through this.
  CNiffString* Clone() const { return CreateCopy(); }

  const char16_t* GetText() const { return m_text; }
  CNiffString* GetTextPtr() { return this; }
  long GetOffset() const { return m_offset; }
  void SetOffset(long offset) { m_offset = offset; }
  // Replaces the text with a copy of text (null allowed).
  void SetText(const char16_t* text);

  // Compare the texts character by character; offsets are ignored and a
  // missing text equals an empty one.
  bool operator==(const CNiffString& other) const;
  bool operator!=(const CNiffString& other) const { return !(*this == other); }

 private:
  char16_t* m_text;
  long m_offset;
};

// One string as the file layer writes it: the 8-bit text (system code page)
// and its byte offset in the `stbl` chunk's data, filled in when written.
struct niffapiString {
  int32_t offset = 0;
  std::string text;
};

// The table in the form the file layer takes.
struct niffapiStringTable {
  std::vector<niffapiString> entries;
};

// The number of bytes a text takes in the string table: its 8-bit form and
// the terminating zero.
long NiffStringBytes(const char16_t* text);

using CNiffStringListEntry = CSimpleLinkedListEntry<CNiffString, CNiffStringTableDebugger>;

class CNiffStringTable {
 public:
  CNiffStringTable();
  ~CNiffStringTable() = default;
  CNiffStringTable(const CNiffStringTable&) = delete;
  CNiffStringTable& operator=(const CNiffStringTable&) = delete;

  // Gives s the next offset, moves the next offset past s's bytes and
  // appends s; the table owns it from now on.
  void Add(CNiffString* s);
  // Back to the first string; the next string added starts at offset 0.
  void PrepareToRead();
  // The string at the read position (null at the end); the position moves on.
  CNiffString* GetNextString();
  CNiffStringListEntry* GetCurrentString() const { return m_read; }
  void SetCurrentString(CNiffStringListEntry* entry) { m_read = entry; }
  // The offset of the string at the read position; 0 at the end.
  long GetCurrentOffset() const;
  int32_t GetCount() const { return m_strings.GetCount(); }

  // Every string's 8-bit text, in table order, with its offset.
  operator niffapiStringTable();
  // From the first string on, each string takes the offset of its entry.
  void SetOffsets(const niffapiStringTable& table);

 private:
  CSimpleLinkedList<CNiffStringListEntry, CNiffString, CNiffStringTableDebugger> m_strings;
  CNiffStringListEntry* m_read;
  long m_nextOffset;
};
