// Errors, alerts and numbered string resources: the runtime's face of the
// resource loader (platform/resources.h) and the alert service
// (platform/alerts.h). See runtime/errors.h.
#include "runtime/errors.h"

#include "platform/alerts.h"
#include "platform/resources.h"
#include "runtime/text.h"
#include "runtime/threads/threads.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// UniLoadString and LoadStringA leave their instance parameter unnamed and unread, so this value
// has no effect on which string is loaded.
int hInst = 0;
String g_DebugLogPath;
String g_ErrorLogPath;

namespace {

constexpr int kReportUnits = 512;    // Msgs_Report's message and text buffers
constexpr int kQuestionUnits = 256;  // Msgs_ReportErrorR's buffers
constexpr int kUserUnits = 500;      // User's formatted text

// Shared end of both Msgs_Report overloads and Error_Report. A null text is turned into an empty
// string first, because building a std::u16string from a null pointer is undefined.
void ShowStopAlert(short alertId, const char16_t* text) {
  if (!InSafeThreadForGUI()) return;  // a stop alert off the main thread is dropped
  Alert_Run(AlertKind::Stop, alertId, text ? std::u16string(text) : std::u16string());
}

}  // namespace

bool InSafeThreadForGUI() { return NTIsMainThread(); }

// ---- String resources ----

void UniLoadString(int, short id, char16_t* buf, int size) {
  if (!buf || size <= 0) return;
  // Emptied before the lookup, so a missing resource leaves an empty string and not the caller's
  // old contents.
  buf[0] = 0;
  std::u16string text;
  if (Res_GetString(id, text)) Uni_strncpy(buf, text.c_str(), static_cast<size_t>(size));
}

// Fetches the text as UTF-16 and encodes it to Mac Roman, one byte per character. If the lookup or
// the encoding fails, buf stays empty.
void LoadStringA(int, short id, char* buf, int size) {
  if (!buf || size <= 0) return;
  buf[0] = 0;
  std::u16string text;
  std::string bytes;
  if (!Res_GetString(id, text) || !Text_Encode(kTextEncodingMacRoman, text.data(), text.size(), bytes)) return;
  // One byte is kept back for the terminator: "0123456789" with size 3 copies two bytes and gives
  // "01". With size 1, n is 0 and just the terminator is written.
  size_t n = bytes.size() < static_cast<size_t>(size - 1) ? bytes.size() : static_cast<size_t>(size - 1);
  std::memcpy(buf, bytes.data(), n);
  buf[n] = 0;
}

int Msgs_Lookup(short id, char16_t* buf, int size) {
  UniLoadString(hInst, id, buf, size);
  return 1;
}

// ---- Alerts ----

void Msgs_Report(int, int id, ...) {
  // The resource text is the format string, so the arguments must match its placeholders in type
  // and order: "Could not open %s (%d)." needs a 16-bit string and then an int. An id with no
  // resource gives an empty format, and an empty alert is still shown.
  if (!InSafeThreadForGUI()) return;
  char16_t message[kReportUnits];
  char16_t text[kReportUnits];
  UniLoadString(hInst, id, message, kReportUnits);
  va_list args;
  va_start(args, id);
  _Uni_vsprintf(text, kReportUnits, message, args);
  va_end(args);
  ShowStopAlert(kAlertMessageReport, text);
}

void Msgs_Report(int, const char16_t* text) { ShowStopAlert(kAlertMessageReport, text); }

void Error_Report(int, const char16_t* text) { ShowStopAlert(kAlertErrorReport, text); }

// Formats on whatever thread calls it and leaves the thread check to Wimp_ReportErrorR, which then
// answers 1 without asking.
int Msgs_ReportErrorR(int id, ...) {
  char16_t message[kQuestionUnits];
  char16_t text[kQuestionUnits];
  UniLoadString(hInst, id, message, kQuestionUnits);
  va_list args;
  va_start(args, id);
  _Uni_vsprintf(text, kQuestionUnits, message, args);
  va_end(args);
  return Wimp_ReportErrorR(text);
}

int Wimp_ReportErrorR(const char16_t* text) {
  // Questions are asked on the main thread; elsewhere nothing is shown and
  // the answer is the default item.
  if (!InSafeThreadForGUI()) return 1;
  int item = Alert_Run(AlertKind::Caution, kAlertQuestion, text ? std::u16string(text) : std::u16string());
  // Folds every item other than 2 into 1, so callers have two cases to handle; item 3, for
  // example, comes back as 1.
  return item == 2 ? 2 : 1;
}

void reportLastError(short) {}

void HexIntToString(char16_t* buf, int value) {
  if (!buf) return;
  // The unsigned cast catches negative values in the same test: -1 becomes 0xFFFFFFFF and is
  // reported as "ffff". 65535 passes and also prints "ffff", so that text does not prove the value
  // was out of range. 26 gives "001a".
  if (static_cast<unsigned>(value) >= 0x10000u) {
    // The 5 counts the four digits and the terminator.
    Uni_strncpy(buf, u"ffff", 5);
    return;
  }
  _Uni_sprintf(buf, 5, u"%04x", value);
}

// ---- Resource identifiers ----

void* ResId::g_DefaultLocation = nullptr;
bool ResId::g_ForceLocation = false;
// Static, so one saved location is shared by all identifiers; CheckLocation writes it and
// UnCheckLocation reads it back.
void* ResId::m_SavedLocation = nullptr;

namespace {
// The current resource file: one set of resources on this system, so the
// location values are remembered but select nothing.
void* s_CurrentLocation = nullptr;
}  // namespace

ResId::ResId() : m_Location(g_DefaultLocation) {}
ResId::ResId(int id) : m_Id(id), m_Location(g_DefaultLocation) {}
ResId::ResId(const String& name) : m_Name(name), m_Location(g_DefaultLocation) {}
// A null location means the default one as it stands now, not "no location".
ResId::ResId(void* location, int id) : m_Id(id), m_Location(location ? location : g_DefaultLocation) {}
ResId::ResId(void* location, const String& name) : m_Name(name), m_Location(location ? location : g_DefaultLocation) {}
ResId::ResId(const ResId& other) : m_Name(other.m_Name), m_Id(other.m_Id), m_Location(other.m_Location) {}

ResId& ResId::operator=(const ResId& other) {
  if (this != &other) {
    m_Name = other.m_Name;
    m_Id = other.m_Id;
    m_Location = other.m_Location;
  }
  return *this;
}

// MAKEINTRESOURCE yields null here, so a null result tells the caller to go by Id() instead.
const char16_t* ResId::Name() const { return m_Name.Length() > 0 ? m_Name.c_str() : MAKEINTRESOURCE(m_Id); }

char16_t* ResId::GetString() const {
  std::u16string text;
  // Resource ids are 16-bit and signed, so just the low half of m_Id counts: 65535 looks up id -1.
  short id = static_cast<short>(m_Id & 0xFFFF);
  if (!Res_GetString(id, text) || text.empty()) {
    Error(u"ResId::GetString failed to load string with ID %d", static_cast<int>(id));
    // Allocated even on failure, so the caller can delete[] the result without testing for this
    // case.
    return new char16_t[1]{0};
  }
  char16_t* result = new char16_t[text.size() + 1];
  std::memcpy(result, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return result;
}

void ResId::DefaultLocation(void* location) {
  g_DefaultLocation = location;
  s_CurrentLocation = location;
}

void ResId::ForceLocation(bool force) { g_ForceLocation = force; }

void ResId::CheckLocation() const {
  // Switches only when forcing is on and this identifier has a location that differs from the
  // current one; otherwise the saved location keeps its old value.
  if (g_ForceLocation && m_Location && m_Location != s_CurrentLocation) {
    m_SavedLocation = s_CurrentLocation;
    s_CurrentLocation = m_Location;
  }
}

void ResId::UnCheckLocation() const {
  if (g_ForceLocation && s_CurrentLocation != m_SavedLocation) s_CurrentLocation = m_SavedLocation;
}

// Builds the data in a local byte string, then copies it into memory owned by the handle. The
// location check comes before the early returns, so callers should pass the handle to
// ReleaseResourceData even when the result is null.
char* ResId::LoadResourceData(const String& type, char**& handle, unsigned& size) const {
  handle = nullptr;
  size = 0;
  CheckLocation();
  if (type.Length() < 4) return nullptr;
  std::u16string code(type.c_str(), 4);
  std::string bytes;
  short id = static_cast<short>(m_Id & 0xFFFF);
  if (code == u"STR ") {
    std::u16string text;
    if (!Res_GetString(id, text) || !Text_Encode(kTextEncodingMacRoman, text.data(), text.size(), bytes))
      return nullptr;
    // The length prefix is a single byte, so the text is cut to 255 bytes before it is added.
    // "Noël" becomes five bytes: 4, then N, o, 0x91 and l.
    if (bytes.size() > 255) bytes.resize(255);
    bytes.insert(bytes.begin(), static_cast<char>(bytes.size()));
  } else {
    // Type codes are padded with spaces to four characters, while blocks are looked up by the
    // unpadded name, so "ABC " is searched for as "ABC".
    std::string name = Uni_ToUTF8(code);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    ResRawBlock block;
    if (!Res_GetBlock(name, id, block)) return nullptr;
    for (size_t i = 0; i < block.lines.size(); i++) {
      // The new line goes between lines, not after the last, so a block of one line comes back as
      // that line alone.
      if (i > 0) bytes.push_back('\n');
      bytes += block.lines[i];
    }
  }
  // Two allocations, the data and a pointer to it, which ReleaseResourceData frees in turn. The
  // data gets a terminating zero that size does not count.
  handle = new char*;
  *handle = new char[bytes.size() + 1];
  std::memcpy(*handle, bytes.data(), bytes.size());
  (*handle)[bytes.size()] = 0;
  size = static_cast<unsigned>(bytes.size());
  return *handle;
}

void ResId::ReleaseResourceData(char** handle) const {
  // A null handle is accepted, as a failed load leaves one; the location still has to be restored
  // in that case.
  if (handle) {
    delete[] * handle;
    delete handle;
  }
  UnCheckLocation();
}

String ResId::LoadResourceAsString(const String& type) const {
  char** handle = nullptr;
  unsigned size = 0;
  String result;
  if (char* data = LoadResourceData(type, handle, size))
    result.CopyFromBuffer(data, static_cast<int>(size), kCodePageApplication);
  ReleaseResourceData(handle);
  return result;
}

namespace {
// The bytes go through unsigned char so that a low byte of 0x80 or more is not sign-extended over
// the high one. 0x01 0x02 gives 258, and 0xFF 0xFE gives -2.
int16_t BigEndian16(const char* p) {
  return static_cast<int16_t>((static_cast<unsigned char>(p[0]) << 8) | static_cast<unsigned char>(p[1]));
}
}  // namespace

int ResId::LoadIntResource(const String& type) const {
  char** handle = nullptr;
  unsigned size = 0;
  int value = 0;
  char* data = LoadResourceData(type, handle, size);
  // Missing or shorter data leaves the value at 0, which a caller cannot tell from a stored 0.
  if (data && size >= 2) value = BigEndian16(data);
  ReleaseResourceData(handle);
  return value;
}

void ResId::Load2IntResource(const String& type, int& first, int& second) const {
  char** handle = nullptr;
  unsigned size = 0;
  char* data = LoadResourceData(type, handle, size);
  // Both values are written or neither is: with fewer than four bytes the caller's variables keep
  // what they held, so they should be set beforehand.
  if (data && size >= 4) {
    first = BigEndian16(data);
    second = BigEndian16(data + 2);
  }
  ReleaseResourceData(handle);
}

// ---- Exceptions and assertions ----

String Exception::m_File;
int Exception::m_Line = 0;
Exception::AssertionHandler Exception::g_AssertionHandler = DefaultAssertionHandler;

void Exception::SetAssertionHandler(AssertionHandler handler) { g_AssertionHandler = handler; }

void Exception::File(const char* file) { m_File = String(file ? file : "", kCodePageWindows1252); }

void Exception::Line(int line) { m_Line = line; }

// Records the position and returns; no C++ exception is raised and Error does nothing, so the code
// after a call to Throw goes on running.
void Exception::Throw(const Exception& e, const char* file, int line) {
  File(file);
  Line(line);
  Error(u"%s", e.Message().c_str());
}

void OrvAssertFailure(const char* expression, const char* file, unsigned line) {
  // With a null handler installed, a failed assertion is ignored and the caller continues.
  if (Exception::g_AssertionHandler) Exception::g_AssertionHandler(expression, file, line);
}

void DefaultAssertionHandler(const char*, const char*, unsigned) { std::abort(); }

void CheckOSError(short err) {
  if (err == 0) return;
  Exception e(String(u"OSError: ") + String::From(static_cast<int>(err)), 0);
  // The recorded file and line are those of this call, not of the code that passed err in. Control
  // then returns to that code.
  Exception::Throw(e, __FILE__, __LINE__);
}

// The message is passed as an argument and not as the format, so a percent sign in it is shown as
// it is.
void ReportException(Exception& e) { User(u"%s", e.Message().c_str()); }

// ---- Diagnostics ----

void User(const char16_t* fmt, ...) {
  char16_t text[kUserUnits];
  va_list args;
  va_start(args, fmt);
  fb_vswprintf(text, kUserUnits, fmt, args);
  va_end(args);
  if (!InSafeThreadForGUI()) return;
  Alert_Run(AlertKind::Note, 0, text);
}

void Error(const char16_t*, ...) {}

void Debug(const char16_t* fmt, ...) {
  char16_t text[kReportUnits];
  va_list args;
  va_start(args, fmt);
  fb_vswprintf(text, kReportUnits, fmt, args);
  va_end(args);
  std::string utf8 = Uni_ToUTF8(text);
  std::fprintf(stdout, "%s\n", utf8.c_str());
}

void DirectDebug(const char16_t* text) {
  std::string utf8 = Uni_ToUTF8(text);
  // Unlike Debug, this adds no new line.
  std::fputs(utf8.c_str(), stdout);
}

void DirectDebugAtInterrupt(const char16_t*) {}

void Beep() { Alert_Beep(); }

void SetLogDirectory(const char16_t* dir) {
  // No separator is inserted, so dir has to end with one: "/tmp/logs/" gives
  // "/tmp/logs/debug.log". A null dir gives the bare file names.
  String base(dir ? dir : u"");
  g_DebugLogPath = base + u"debug.log";
  g_ErrorLogPath = base + u"error.log";
}

bool AppearanceManagerExists() { return true; }
