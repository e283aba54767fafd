// The XML text writer and its optional sections; see xml_writer.h.
#include "FileExporting/xml_writer.h"

#include <cstring>
#include <string>

#include "FileExporting/beat_counter.h"
#include "runtime/files.h"
#include "runtime/text.h"

namespace {

// Turns tags and text into ASCII bytes, gathers them in m_pending and passes them to the file in
// large pieces. Tag methods go through output or outputAscii, and only flush hands bytes to the
// file, so a write error surfaces later, when the file is closed or detached. Element content
// given to the WriteXMLTag methods is escaped or formatted first, whereas names, attribute values
// and Write text are not escaped. Optional sections form a chain through their parents, with
// m_currentSection as the innermost.
const CNiffWriterError kCheck(0, 0);

constexpr char32_t kReplacementChar = 0xFFFD;

bool isHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Whether XML 1.0 allows the character at all (as text or as a reference).
bool isXmlChar(char32_t c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

// Widens ASCII only and adds no terminator; callers place their own after the returned length.
int copyText(char16_t* buffer, const char* text) {
  const int n = static_cast<int>(std::strlen(text));
  if (buffer)
    for (int i = 0; i < n; ++i) buffer[i] = static_cast<char16_t>(text[i]);
  return n;
}

// One code point's escape: the named entities, else a numeric reference.
int escapeCodePoint(char16_t* buffer, char32_t c) {
  // The range test must come before the cast: U+10041 cut to 16 bits would be 0x41 and pass as a
  // plain "A".
  if (c < 0x10000 && CXMLWriter::IsValidXMLChar(static_cast<char16_t>(c))) {
    if (buffer) buffer[0] = static_cast<char16_t>(c);
    return 1;
  }
  switch (c) {
    case u'"': return copyText(buffer, "&quot;");
    case u'&': return copyText(buffer, "&amp;");
    case u'\'': return copyText(buffer, "&apos;");
    case u'<': return copyText(buffer, "&lt;");
    case u'>': return copyText(buffer, "&gt;");
    // U+00E9 becomes "&#x00e9;", and a character XML forbids, such as U+0001, becomes "&#xfffd;".
    default: return CXMLWriter::EscapeCharAsCode(buffer, isXmlChar(c) ? c : kReplacementChar);
  }
}

}  // namespace

// ---- CXMLOptionalSection ----

void CXMLOptionalSection::Open(CXMLWriter& writer) {
  // This recurses outwards through unopened parents, so the outer start tags and their indents are
  // written before this one.
  if (m_parent) m_parent->OnOutput(writer);
  writer.StartXMLSection(m_name);
  m_open = true;
}

void CXMLOptionalSection::Close(CXMLWriter& writer) {
  writer.EndXMLSection(m_name);
  m_open = false;
}

void CXMLOptionalSection::OnOutput(CXMLWriter& writer) {
  if (!m_open) Open(writer);
}

// A section that never received content leaves no trace in the file.
void CXMLOptionalSection::End(CXMLWriter& writer) {
  if (m_open) Close(writer);
}

// ---- CXMLWriter: the file ----

CXMLWriter::~CXMLWriter() {
  // The result is lost here, so a caller who needs to know of failures must call CloseFile. An
  // attached stream has to be detached first, or it would be closed here.
  if (m_file) CloseFile();
}

bool CXMLWriter::OpenFile(const char16_t* path) {
  // Closing the previous file may still flush and set m_writeFailed, so the flag is reset only
  // afterwards.
  if (m_file) CloseFile();
  m_writeFailed = false;
  m_file = File_Open(path, kFileAccessWrite, false, 0);
  return m_file != nullptr;
}

bool CXMLWriter::CloseFile() {
  if (!m_file) return false;
  flush();
  // File_Close returns null on success. The handle is dropped even when closing fails, so it is
  // not closed twice.
  const bool closed = File_Close(m_file) == nullptr;
  m_file = nullptr;
  return closed && !m_writeFailed;
}

void CXMLWriter::AttachFile(FILE* stream) {
  if (m_file) CloseFile();
  m_writeFailed = false;
  m_file = stream;
}

// Flushes only the writer's own text; the stream stays open for its owner.
bool CXMLWriter::DetachFile() {
  if (!m_file) return false;
  flush();
  m_file = nullptr;
  return !m_writeFailed;
}

// Output is gathered and written in large pieces; a failed write is kept
// for CloseFile.
void CXMLWriter::outputAscii(const char* text) {
  if (!m_file || !text) return;
  m_pending.append(text);
  if (m_pending.size() >= kFlushBytes) flush();
}

// A non-null result from File_WriteBytes means failure. The gathered text is discarded even then,
// so the buffer cannot keep growing, and the flag keeps the failure until another file is opened
// or attached.
void CXMLWriter::flush() {
  if (m_file && !m_pending.empty() &&
      File_WriteBytes(m_file, m_pending.data(), static_cast<long>(m_pending.size())) != nullptr)
    m_writeFailed = true;
  m_pending.clear();
}

// Names, numbers and escaped text are ASCII; anything else a caller passes
// is written as "?" so that the file stays printable ASCII.
void CXMLWriter::output(const char16_t* text) {
  if (!m_file || !text) return;
  for (const char16_t* p = text; *p; ++p) {
    const char16_t u = *p;
    // Each 16-bit unit is judged alone, so a surrogate pair would come out as two question marks.
    const bool plain = (u >= 0x20 && u < 0x7F) || u == u'\t' || u == u'\r' || u == u'\n';
    m_pending.push_back(plain ? static_cast<char>(u) : '?');
  }
  if (m_pending.size() >= kFlushBytes) flush();
}

// ---- Tags ----

void CXMLWriter::WriteTabs() {
  for (int i = 0; i < m_indentLevel; ++i) output(MXMLSTR_TAB);
}

void CXMLWriter::StartXMLTag(const char16_t* name, const char16_t* trailer) {
  WriteTabs();
  output(u"<");
  output(name);
  output(u">");
  output(trailer);
}

// The name ends with the attribute's name but without an equals sign, which is added here. Name
// "part id", prefix "P" and value "1" give <part id="P1">. The value is written unescaped, so the
// caller must pass text fit for an attribute.
void CXMLWriter::StartXMLTagWithParam(const char16_t* name, const char16_t* value, const char16_t* prefix,
                                      const char16_t* suffix, const char16_t* trailer) {
  WriteTabs();
  output(u"<");
  output(name);
  output(u"=\"");
  output(prefix);
  output(value);
  output(u"\"");
  output(suffix);
  output(u">");
  output(trailer);
}

void CXMLWriter::StartXMLTagWithParam(const char16_t* name, int value, const char16_t* prefix, const char16_t* suffix,
                                      const char16_t* trailer) {
  char digits[16];
  // The longest 32-bit value, -2147483648, needs 12 bytes with its terminator.
  std::snprintf(digits, sizeof digits, "%i", value);
  const std::u16string text(digits, digits + std::strlen(digits));
  StartXMLTagWithParam(name, text.c_str(), prefix, suffix, trailer);
}

void CXMLWriter::EndXMLTag(const char16_t* name, bool inlineTag) {
  if (!inlineTag) WriteTabs();
  output(u"</");
  output(name);
  output(u">");
  output(MXMLSTR_NEWLINE);
}

// Indenting after the start tag, and unindenting before the end tag in EndXMLSection, puts both
// tags at the same level.
void CXMLWriter::StartXMLSection(const char16_t* name) {
  StartXMLTag(name, MXMLSTR_NEWLINE);
  Indent();
}

void CXMLWriter::StartXMLSectionWithParam(const char16_t* name, const char16_t* value, const char16_t* prefix,
                                          const char16_t* suffix) {
  StartXMLTagWithParam(name, value, prefix, suffix, MXMLSTR_NEWLINE);
  Indent();
}

void CXMLWriter::StartXMLSectionWithParam(const char16_t* name, int value, const char16_t* prefix,
                                          const char16_t* suffix) {
  StartXMLTagWithParam(name, value, prefix, suffix, MXMLSTR_NEWLINE);
  Indent();
}

void CXMLWriter::EndXMLSection(const char16_t* name) {
  UnIndent();
  EndXMLTag(name, false);
}

// A null text gives an empty element. A name carrying attributes needs a separate closeName,
// because an end tag may hold only the element name.
void CXMLWriter::WriteXMLTagString(const char16_t* name, const char16_t* text, const char16_t* closeName) {
  StartXMLTag(name, MXMLSTR_EMPTY);
  char16_t* escaped = EscapeXMLString(text ? text : MXMLSTR_EMPTY);
  output(escaped);
  delete[] escaped;
  EndXMLTag(closeName ? closeName : name, true);
}

void CXMLWriter::WriteXMLTagInt(const char16_t* name, int value, const char16_t* closeName) {
  StartXMLTag(name, MXMLSTR_EMPTY);
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", value);
  outputAscii(digits);
  EndXMLTag(closeName ? closeName : name, true);
}

void CXMLWriter::WriteXMLTagChar(const char16_t* name, char16_t ch, const char16_t* closeName) {
  StartXMLTag(name, MXMLSTR_EMPTY);
  if (IsValidXMLChar(ch)) {
    // Printable ASCII is its own 8-bit code.
    const char one[2] = {static_cast<char>(ch), 0};
    outputAscii(one);
  } else {
    // One 16-bit unit escapes to at most 8 units, as in "&#xfffd;", so the terminator fits too.
    char16_t escaped[16];
    escaped[escapeCodePoint(escaped, ch)] = 0;
    output(escaped);
  }
  EndXMLTag(closeName ? closeName : name, true);
}

void CXMLWriter::Write(const char16_t* text, const char16_t* text2) {
  output(text);
  output(text2);
}

// ---- Optional sections ----

void CXMLWriter::StartOptionalSection(CXMLOptionalSection& section) {
  // Starting the current section again must do nothing: it would become its own parent, and Open
  // would recurse without end.
  if (&section == m_currentSection) return;
  section.Start(m_currentSection);
  m_currentSection = &section;
}

// The section must still exist at this point, as its end tag may be written from it. The parent
// then becomes current again.
void CXMLWriter::EndOptionalSection() {
  NIFF_ASSERT(m_currentSection != nullptr, kCheck, nullptr);
  CXMLOptionalSection* parent = m_currentSection->GetParent();
  m_currentSection->End(*this);
  m_currentSection = parent;
}

void CXMLWriter::OnWriteInOptionalSection() {
  NIFF_ASSERT(m_currentSection != nullptr, kCheck, nullptr);
  m_currentSection->OnOutput(*this);
}

// ---- Escaping ----

bool CXMLWriter::IsValidXMLChar(char16_t ch) {
  if (ch < 0x20 || ch > 0x7F) return false;
  const char c = static_cast<char>(ch);
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  for (const char16_t* v = MXMLSTR_VALID_CHARS; *v; ++v)
    if (*v == ch) return true;
  return false;
}

int CXMLWriter::EscapeChar(char16_t* buffer, char16_t ch) { return escapeCodePoint(buffer, ch); }

// Four digits are a minimum, not a limit: 0xE9 gives "&#x00e9;" and 0x1D11E gives "&#x1d11e;".
int CXMLWriter::EscapeCharAsCode(char16_t* buffer, char32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "&#x%04x;", static_cast<unsigned>(code));
  return copyText(buffer, text);
}

int CXMLWriter::EscapeXMLString(char16_t* buffer, const char16_t* text) {
  int length = 0;
  for (const char16_t* p = text; p && *p; ++p) {
    char32_t c = *p;
    // Looking at p[1] stays inside the string, since at worst it is the terminator, which is no
    // low surrogate.
    if (isHighSurrogate(c) && isLowSurrogate(p[1])) {
      // For D834 DD1E this is 0x10000 + (0x34 << 10) + 0x11E = 0x1D11E.
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    }
    length += escapeCodePoint(buffer ? buffer + length : nullptr, c);
  }
  if (buffer) buffer[length] = 0;
  return length + 1;
}

char16_t* CXMLWriter::EscapeXMLString(const char16_t* text) {
  // The first pass only measures, and its result already counts the terminator. Both passes must
  // see the same text, or the buffer could be too small.
  char16_t* escaped = new char16_t[EscapeXMLString(nullptr, text)];
  EscapeXMLString(escaped, text);
  return escaped;
}

const char* CXMLWriter::ToAnsi(const char16_t* text) { return UnicodeToAnsi(text); }

// Only the first byte of the conversion is kept, copied out before the shared buffer can be
// reused.
char CXMLWriter::UnicodeCharToAnsiChar(char16_t ch) {
  const char16_t one[2] = {ch, 0};
  return ToAnsi(one)[0];
}
