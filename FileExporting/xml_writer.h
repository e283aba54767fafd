// The text writer of the MusicXML export: CXMLWriter opens a file and writes
// start and end tags, tags with one attribute, escaped text, integers and
// characters, indenting each tag by one tab per nesting level. It knows
// nothing of music; the MusicXML writer (CMusicXMLWriter) holds one and hands
// it to every value object that writes itself.
//
// CXMLOptionalSection is an element whose start tag is written only when
// something is written inside it (so that an empty `notations`,
// `articulations` or `direction` never appears): start it with
// StartOptionalSection, call OnWriteInOptionalSection just before each piece
// of content, end it with EndOptionalSection. The first content opens every
// not yet opened section of the chain from the outermost inwards; ending a
// section closes it only when it was opened. Sections live on the caller's
// stack and are ended in the reverse order of starting.
//
// Names may carry fixed attribute text and a trailing slash ("tie type=",
// "dot/"); they are put between the angle brackets unchanged. Every line
// ends in carriage return and line feed. The file holds nothing but
// printable ASCII, tab, carriage return and line feed: text is escaped
// (numeric references for everything outside a small safe set), and the
// low-level output turns any other unit that a caller might pass into "?".
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Fixed texts of the writer.
inline constexpr const char16_t* MXMLSTR_NEWLINE = u"\r\n";
inline constexpr const char16_t* MXMLSTR_TAB = u"\t";
inline constexpr const char16_t* MXMLSTR_FORWARDSLASH = u"/";
inline constexpr const char16_t* MXMLSTR_EMPTY = u"";
// Punctuation copied unescaped into text; letters and digits are too.
inline constexpr const char16_t* MXMLSTR_VALID_CHARS = u" !$%^*()-=_+[]{};'#:@~,./?";

class CXMLWriter;

class CXMLOptionalSection {
 public:
  explicit CXMLOptionalSection(const char16_t* name) : m_name(name) {}
  CXMLOptionalSection(const CXMLOptionalSection&) = delete;
  CXMLOptionalSection& operator=(const CXMLOptionalSection&) = delete;
  virtual ~CXMLOptionalSection() = default;

  // Opens the parent chain first, then writes the start tag.
  virtual void Open(CXMLWriter& writer);
  // Writes the end tag.
  virtual void Close(CXMLWriter& writer);

  void Start(CXMLOptionalSection* parent) { m_parent = parent; }
  CXMLOptionalSection* GetParent() const { return m_parent; }
  bool IsOpen() const { return m_open; }
  // Content is about to be written inside: open unless already open.
  void OnOutput(CXMLWriter& writer);
  // Close when open.
  void End(CXMLWriter& writer);

 private:
  CXMLOptionalSection* m_parent = nullptr;
  bool m_open = false;
  const char16_t* m_name;
};

class CXMLWriter {
 public:
  CXMLWriter() = default;
  CXMLWriter(const CXMLWriter&) = delete;
  CXMLWriter& operator=(const CXMLWriter&) = delete;
  // Closes a file still open.
  ~CXMLWriter();

  // Creates or truncates the file (colon path); false when it cannot be
  // made, which the caller tells the user.
  bool OpenFile(const char16_t* path);
  // Closes the file; false when any write or the close itself failed, so
  // that the caller can drop the file.
  bool CloseFile();
  // Writes into a file someone else opened and closes (a save of
  // runtime/save_file.h); DetachFile writes out what is gathered and lets
  // the file go, false when any write failed.
  void AttachFile(FILE* stream);
  bool DetachFile();
  bool IsOpen() const { return m_file != nullptr; }

  void Indent() { ++m_indentLevel; }
  void UnIndent() { --m_indentLevel; }
  int GetIndentLevel() const { return m_indentLevel; }
  // One tab per level; nothing at level 0 or below.
  void WriteTabs();

  // Tabs, <name>, then trailer (a line end or nothing).
  void StartXMLTag(const char16_t* name, const char16_t* trailer);
  // Tabs, <name="prefix value"suffix>, then trailer.
  void StartXMLTagWithParam(const char16_t* name, const char16_t* value, const char16_t* prefix,
                            const char16_t* suffix, const char16_t* trailer);
  void StartXMLTagWithParam(const char16_t* name, int value, const char16_t* prefix, const char16_t* suffix,
                            const char16_t* trailer);
  // Tabs unless inlineTag, </name> and a line end.
  void EndXMLTag(const char16_t* name, bool inlineTag);
  // A start tag on its own line, then one level deeper.
  void StartXMLSection(const char16_t* name);
  void StartXMLSectionWithParam(const char16_t* name, const char16_t* value, const char16_t* prefix,
                                const char16_t* suffix);
  void StartXMLSectionWithParam(const char16_t* name, int value, const char16_t* prefix, const char16_t* suffix);
  // One level less, then the end tag on its own line.
  void EndXMLSection(const char16_t* name);

  // <name>content</closeName> on one line; closeName null means name.
  void WriteXMLTagString(const char16_t* name, const char16_t* text, const char16_t* closeName = nullptr);
  void WriteXMLTagInt(const char16_t* name, int value, const char16_t* closeName = nullptr);
  // The one character in the 8-bit code page; a character outside the safe
  // set is escaped so that the file stays printable ASCII.
  void WriteXMLTagChar(const char16_t* name, char16_t ch, const char16_t* closeName = nullptr);
  // text then text2 (either may be null), no tabs and no line end.
  void Write(const char16_t* text, const char16_t* text2 = nullptr);

  void StartOptionalSection(CXMLOptionalSection& section);
  // Ends the current optional section; the export error when there is none.
  void EndOptionalSection();
  // Opens the current optional section chain; the export error when there
  // is none.
  void OnWriteInOptionalSection();

  // 0x20..0x7F and a letter, a digit or one of MXMLSTR_VALID_CHARS.
  static bool IsValidXMLChar(char16_t ch);
  // The escape of one character into buffer (null only measures); returns
  // the units written, no terminator.
  static int EscapeChar(char16_t* buffer, char16_t ch);
  // "&#x" code in at least four lower-case hex digits ";"; returns the units.
  static int EscapeCharAsCode(char16_t* buffer, char32_t code);
  // The escaped text into buffer (null only measures), terminated; returns
  // the escaped length plus one. A surrogate pair becomes one reference of
  // its code point; a unit XML does not allow (a control other than tab,
  // line feed and carriage return, a lone surrogate, U+FFFE, U+FFFF)
  // becomes the replacement character's reference.
  static int EscapeXMLString(char16_t* buffer, const char16_t* text);
  // A new escaped copy; the caller frees it with delete[].
  static char16_t* EscapeXMLString(const char16_t* text);
  // The runtime's 8-bit conversion (buffer valid until the next one).
  static const char* ToAnsi(const char16_t* text);
  static char UnicodeCharToAnsiChar(char16_t ch);

 private:
  void output(const char16_t* text);
  void outputAscii(const char* text);
  void flush();

  static constexpr size_t kFlushBytes = 1 << 16;

  FILE* m_file = nullptr;
  int m_indentLevel = 0;
  CXMLOptionalSection* m_currentSection = nullptr;
  bool m_writeFailed = false;
  std::string m_pending;
};
