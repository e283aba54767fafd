// The NIFF string table: owned texts with their byte offsets, collected in
// the order the notation writer meets them (see niff_strings.h).
#include "FileExporting/Niff/niff_strings.h"

#include <cstring>

#include "FileExporting/beat_counter.h"
#include "runtime/text.h"

namespace {

// Copies n + 1 units so the terminating zero comes along; null stays null instead of becoming an
// empty text.
char16_t* copyText(const char16_t* text) {
  if (!text) return nullptr;
  const size_t n = Uni_strlen(text);
  char16_t* out = new char16_t[n + 1];
  std::memcpy(out, text, (n + 1) * sizeof(char16_t));
  return out;
}

}  // namespace

// ---- CNiffString ----

CNiffString::CNiffString(char16_t* text, long offset) : m_text(text), m_offset(offset) {}

// The copy gets its own array, because each string's destructor frees its text.
CNiffString::CNiffString(const CNiffString& other)
    : CNiffStringTableDebugger(other), m_text(copyText(other.m_text)), m_offset(other.m_offset) {}

CNiffString& CNiffString::operator=(const CNiffString& other) {
  if (this != &other) {
    SetText(other.m_text);
    m_offset = other.m_offset;
  }
  return *this;
}

CNiffString::~CNiffString() { delete[] m_text; }

void CNiffString::Delete() {
  delete[] m_text;
  m_text = nullptr;
}

CNiffString* CNiffString::CreateCopy() const { return new CNiffString(*this); }

void CNiffString::SetText(const char16_t* text) {
  // The copy is made before the old text is freed, so text may point into this string's own text.
  char16_t* copy = copyText(text);
  delete[] m_text;
  m_text = copy;
}

bool CNiffString::operator==(const CNiffString& other) const {
  const char16_t* a = m_text ? m_text : u"";
  const char16_t* b = other.m_text ? other.m_text : u"";
  // Stops at the first difference or at the end of a, so the last comparison holds only if both
  // texts ended together: "Allegr" against "Allegro" compares the zero with 'o' and gives false.
  for (; *a && *a == *b; ++a, ++b) {}
  return *a == *b;
}

// ---- CNiffStringTable ----

long NiffStringBytes(const char16_t* text) {
  return static_cast<long>(std::strlen(UnicodeToAnsi(text ? text : u""))) + 1;
}

CNiffStringTable::CNiffStringTable() : m_read(nullptr), m_nextOffset(0) { PrepareToRead(); }

void CNiffStringTable::Add(CNiffString* s) {
  // The offset is set before the advance: "Violin" gets 0 and moves the next offset to 7, "Vln."
  // gets 7 and moves it to 12.
  s->SetOffset(m_nextOffset);
  m_nextOffset += NiffStringBytes(s->GetText());
  m_strings.Add(s);
}

void CNiffStringTable::PrepareToRead() {
  m_read = m_strings.GetFirst();
  // Only the counter for later additions restarts; the offsets already stored in the strings stay
  // as Add gave them.
  m_nextOffset = 0;
}

CNiffString* CNiffStringTable::GetNextString() {
  if (!m_read) return nullptr;
  CNiffString* s = m_read->GetPrivateData();
  m_read = static_cast<CNiffStringListEntry*>(m_read->GetNext());
  return s;
}

long CNiffStringTable::GetCurrentOffset() const { return m_read ? m_read->GetPrivateData()->GetOffset() : 0; }

CNiffStringTable::operator niffapiStringTable() {
  niffapiStringTable table;
  table.entries.resize(static_cast<size_t>(m_strings.GetCount()));
  // The conversion walks the table with the shared read position, so a position the caller was at
  // is lost unless saved first with GetCurrentString.
  PrepareToRead();
  for (niffapiString& entry : table.entries) {
    const CNiffString* s = GetNextString();
    NIFF_ASSERT(s != nullptr, CNiffWriterError(0, 0), "string table shorter than its count");
    entry.offset = static_cast<int32_t>(s->GetOffset());
    entry.text = UnicodeToAnsi(s->GetText() ? s->GetText() : u"");
  }
  // Ready for the notation writer, which reads the strings from the first.
  PrepareToRead();
  return table;
}

void CNiffStringTable::SetOffsets(const niffapiStringTable& table) {
  // Uses its own pointer, so the read position does not move. The walk ends with the shorter of
  // the two; strings beyond the last entry keep their offsets.
  CNiffStringListEntry* e = m_strings.GetFirst();
  for (const niffapiString& entry : table.entries) {
    if (!e) break;
    e->GetPrivateData()->SetOffset(entry.offset);
    e = static_cast<CNiffStringListEntry*>(e->GetNext());
  }
}
