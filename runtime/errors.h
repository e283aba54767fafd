// Errors, alerts and numbered string resources.
//
// Every message the program shows is a numbered "STR " resource
// (resources/*.txt, read by platform/resources.h), loaded as 16-bit text
// with UniLoadString / Msgs_Lookup, formatted with _Uni_vsprintf
// (runtime/text.h) and shown in one of three alerts through the alert
// service of platform/alerts.h:
//   132  stop alert of Msgs_Report        (main thread only)
//   129  stop alert of Error_Report       (main thread only)
//   130  caution alert of Wimp_ReportErrorR, Msgs_ReportErrorR: 1 or 2
// A stop alert requested on any other thread is dropped.
// Also here: resource identifiers (ResId), the Exception hooks and the
// assertion handler, and the small diagnostic routines.
#pragma once

#include "runtime/strings.h"

#include <cstdint>

// Alert resource numbers.
constexpr short kAlertErrorReport = 129;    // stop alert of Error_Report
constexpr short kAlertQuestion = 130;       // caution alert, item 2 the second answer
constexpr short kAlertMessageReport = 132;  // stop alert of Msgs_Report

// The application instance value callers pass to UniLoadString (unused).
extern int hInst;

// ---- String resources ----

// buf made empty, then the "STR " resource id as 16-bit text, at most
// size-1 units and the terminator; empty when missing.
void UniLoadString(int instance, short id, char16_t* buf, int size);
// The resource's bytes (Mac Roman) copied unconverted, at most size-1.
void LoadStringA(int instance, short id, char* buf, int size);
// UniLoadString(hInst, id, buf, size); returns 1 whether or not it exists.
int Msgs_Lookup(short id, char16_t* buf, int size);

// ---- Alerts ----

// Message id formatted with the arguments, in stop alert 132 (main thread
// only; flags unused). The id is taken as an int: the argument list starts
// after it, and a parameter narrower than int cannot anchor one.
void Msgs_Report(int flags, int id, ...);
void Msgs_Report(int flags, const char16_t* text);
// Text in stop alert 129 (main thread only; code unused).
void Error_Report(int code, const char16_t* text);
// Message id formatted with the arguments and asked with Wimp_ReportErrorR.
int Msgs_ReportErrorR(int id, ...);
// Text in caution alert 130: 2 when the user chose item 2, else 1.
int Wimp_ReportErrorR(const char16_t* text);
void reportLastError(short);
// True on the main thread.
bool InSafeThreadForGUI();

// value as "%04x" into buf (size 5); "ffff" when not below 0x10000 unsigned.
void HexIntToString(char16_t* buf, int value);

// ---- Resource identifiers ----

inline const char16_t* MAKEINTRESOURCE(int) { return nullptr; }

class ResId {
 public:
  ResId();
  explicit ResId(int id);
  explicit ResId(const String& name);
  ResId(void* location, int id);
  ResId(void* location, const String& name);
  ResId(const ResId& other);
  ResId& operator=(const ResId& other);

  int Id() const { return m_Id; }
  ResId& Id(int id) {
    m_Id = id;
    return *this;
  }
  void* Location() const { return m_Location; }
  ResId& Location(void* location) {
    m_Location = location;
    return *this;
  }
  // The name's units, or MAKEINTRESOURCE(id) (null) for a numbered one.
  const char16_t* Name() const;

  // The "STR " resource as a new char16_t array (caller delete[]s); a
  // new empty text when missing.
  char16_t* GetString() const;

  static void DefaultLocation(void* location);
  static void ForceLocation(bool force);
  void CheckLocation() const;
  void UnCheckLocation() const;

  // Resource data of the four-character type spelled by type's first four
  // characters: for "STR " the length-prefixed Mac Roman bytes, for other
  // types the block's lines joined by new lines. Null (handle null, size
  // 0) when type is shorter than four characters or the resource is
  // missing. Release with ReleaseResourceData.
  char* LoadResourceData(const String& type, char**& handle, unsigned& size) const;
  void ReleaseResourceData(char** handle) const;
  String LoadResourceAsString(const String& type) const;
  int LoadIntResource(const String& type) const;
  void Load2IntResource(const String& type, int& first, int& second) const;

  static void* g_DefaultLocation;
  static bool g_ForceLocation;
  static void* m_SavedLocation;

 private:
  String m_Name;
  int m_Id = 0;
  void* m_Location = nullptr;
};

// ---- Exceptions and assertions ----

void OrvAssertFailure(const char* expression, const char* file, unsigned line);
void DefaultAssertionHandler(const char* expression, const char* file, unsigned line);
// Nonzero err: "OSError: <err>" recorded through Exception::Throw.
void CheckOSError(short err);
void ReportException(Exception& e);

// ---- Diagnostics ----

// Formatted text in the standard note alert (OK only).
void User(const char16_t* fmt, ...);
void Error(const char16_t* fmt, ...);  // does nothing
void Debug(const char16_t* fmt, ...);  // formatted text and a new line to stdout
void DirectDebug(const char16_t* text);
void DirectDebugAtInterrupt(const char16_t* text);
void Beep();
// g_DebugLogPath = dir + "debug.log", g_ErrorLogPath = dir + "error.log".
void SetLogDirectory(const char16_t* dir);
bool AppearanceManagerExists();

extern String g_DebugLogPath;
extern String g_ErrorLogPath;
