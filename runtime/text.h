// Text encoding, comparisons and 16-bit formatting.
//
// All text of the program is zero-terminated char16_t. This layer bridges it
// to the C library's 32-bit wchar_t (the FourByteWchar* scoped buffers), to
// 8-bit text in a code page (through iconv: Mac Roman, Windows 1252,
// Shift-JIS), to UTF-8 for the file system, compares text through the ICU
// collator, tests characters, and holds the program's printf-style formatter
// for 16-bit text (_Uni_sprintf), through which every message is formatted.
//
// Conversion results handed back by pointer live in buffers of the calling
// thread, valid until that thread's next call of the same function.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// ---- Widening buffers around one C library wide-character call ----

// Widens count units of text (count < 1: the text and its terminator).
class FourByteWcharInput {
 public:
  FourByteWcharInput(const char16_t* text, int count = 0);
  ~FourByteWcharInput();
  FourByteWcharInput(const FourByteWcharInput&) = delete;
  FourByteWcharInput& operator=(const FourByteWcharInput&) = delete;
  operator const wchar_t*() const { return m_wide; }

 private:
  wchar_t* m_wide;
};

// A wide target of capacity units (0 or less: 2048); on destruction copied
// back into target, narrowed, up to its first zero or the capacity.
class FourByteWcharOutput {
 public:
  FourByteWcharOutput(char16_t* target, int capacity);
  ~FourByteWcharOutput();
  FourByteWcharOutput(const FourByteWcharOutput&) = delete;
  FourByteWcharOutput& operator=(const FourByteWcharOutput&) = delete;
  operator wchar_t*() const { return m_wide; }
  int Capacity() const { return m_capacity; }

 protected:
  wchar_t* m_wide;
  char16_t* m_target;
  int m_capacity;
};

// As FourByteWcharOutput, but starts with the target's text widened.
class FourByteWcharInputOutput : public FourByteWcharOutput {
 public:
  FourByteWcharInputOutput(char16_t* target, int capacity);
};

// ---- Text encodings ----

// The system text encodings the program names (Mac values).
using TextEncoding = uint32_t;
constexpr TextEncoding kTextEncodingMacRoman = 0;
constexpr TextEncoding kTextEncodingMacJapanese = 1;
constexpr TextEncoding kTextEncodingDOSJapanese = 0x0420;    // Windows 932
constexpr TextEncoding kTextEncodingWindowsLatin1 = 0x0500;  // Windows 1252
constexpr TextEncoding kTextEncodingShiftJIS = 0x0A01;
constexpr TextEncoding kTextEncodingUTF8 = 0x08000100;

// The encoding for a code-page index (runtime/strings.h): negative is the
// application's encoding, Mac Roman.
TextEncoding GetMacEncoding(int codePageIndex);
// The encoding of the current keyboard script: Mac Roman.
TextEncoding CurrentCodePage();

// Decodes bytes into 16-bit text; an unconvertible byte sequence becomes
// "?". False (out left empty) when the encoding cannot be set up.
bool Text_Decode(TextEncoding encoding, const char* bytes, size_t count, std::u16string& out);
// Encodes 16-bit text; a character the encoding lacks becomes "?". False
// when the encoding cannot be set up.
bool Text_Encode(TextEncoding encoding, const char16_t* text, size_t count, std::string& out);

// UTF-8 bridges for file system paths and other Linux interfaces (malformed
// input becomes U+FFFD / "?" rather than being dropped).
std::string Uni_ToUTF8(const char16_t* text);
std::string Uni_ToUTF8(std::u16string_view text);
std::u16string Uni_FromUTF8(std::string_view text);

// Text length and bounded copies of zero-terminated 16-bit text.
size_t Uni_strlen(const char16_t* text);
// Copies at most capacity-1 units and always terminates (capacity > 0).
char16_t* Uni_strncpy(char16_t* dst, const char16_t* src, size_t capacity);
// Appends, keeping the whole within capacity units with the terminator.
char16_t* Uni_strncat(char16_t* dst, const char16_t* src, size_t capacity);

// 16-bit text decoded from zero-terminated 8-bit text, in Windows Latin-1
// when windows is nonzero, else in CurrentCodePage(). Empty (never null)
// for a null text or an encoding that cannot be set up.
const char16_t* AnsiToUnicode(const char* text, unsigned windows);
// 8-bit text in CurrentCodePage(); empty for a null text.
const char* UnicodeToAnsi(const char16_t* text);
// The same conversions; null for a null text or a failed setup.
const char* UnicodeToLocale(const char16_t* text);
const char* UnicodeToAnsiAlways(const char16_t* text);
const char16_t* AnsiToUnicodeAlways(const char* text);
// Length-prefixed 8-bit text to 16-bit text (a 256-unit buffer) and back
// (at most 255 bytes after the length byte).
const char16_t* p2cstrnew(const unsigned char* pstr);
const unsigned char* c2pstrnew(const char16_t* text);

// In place: Windows Latin-1 bytes 0xC0 to 0xFF turned into Mac Roman.
void ConvertPCCharsToMac(unsigned char* buf, long len);
char16_t* correctUnicodeByteOrder(char16_t* text, unsigned len);
// The leaf of a colon-separated path (after its last ':').
const char16_t* Str_LeafName(const char16_t* path);
char16_t* Str_LeafName(char16_t* path);
// Copies the leaf name of path without an extension of up to four units
// after its dot into dst (kPathMax units).
void copyFilenameOnlyTo(char16_t* dst, const char16_t* path);
// In place: "%s" and "%c" become "%ls" and "%lc", within capacity units.
void ConvertToLongStringArgument(char16_t* fmt, unsigned capacity);
// In place: letters that look like digits become digits (B 8, O o 0, ...).
void LettToNum(char16_t* text);

// ---- Comparisons (negative, 0 or positive) ----

int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t n);
int _Uni_stricmp(const char16_t* a, const char16_t* b);  // ignores case and width
int _Uni_stricoll(const char16_t* a, const char16_t* b);
int _Uni_strnicmp(const char16_t* a, const char16_t* b, size_t n);
int _Uni_strncmp(const char16_t* a, const char16_t* b, size_t n);  // ignores punctuation
int _Uni_strcoll(const char16_t* a, const char16_t* b);
// The collator's default comparison (String::Compare).
int Uni_CompareDefault(const char16_t* a, size_t aLength, const char16_t* b, size_t bLength);

// ---- Character tests ----

bool Uni_isCJKalpha(char16_t ch);
bool Uni_isCJKalnum(char16_t ch);
bool Uni_containsCJKalnum(const char16_t* text);
bool IsLowerCase(char16_t ch);
bool IsUpperCase(char16_t ch);
bool IsAlphabetic(char16_t ch);
bool IsAlphanumeric(char16_t ch);
bool Uni_isvowel(char16_t ch);
char16_t Uni_toupper(char16_t ch);
char16_t Uni_tolower(char16_t ch);

// ---- Search ----

// How stringContains compares: letters' case counts; the match must be a
// whole word.
struct TextMatch {
  bool caseSensitive = false;
  bool wholeWord = false;
};
// True when find occurs in text at or after *pos (0 without pos); the
// position found is stored through pos.
bool stringContains(const char16_t* text, const char16_t* find, TextMatch match, int* pos);
// Reads runs of decimal digits into values; at most max; returns the count.
int integersInString(const char16_t* text, int* values, int max);

// ---- Formatting 16-bit text ----
//
// printf-style into dst, at most size units with the terminator:
// d i o u x X e E f F g G p as the C library does (one 32-bit integer,
// unsigned, double or pointer argument each); c (one unit) and s (a
// const char16_t* text) inserted whole, width and precision ignored; "%%"
// gives "%". No length modifiers. Any other letter, "n" included, skips one
// argument word, leaves the specifier's text in the output and raises
// the stop alert "Unsupported Format passed in to fb_swprintf". The result
// is the count of units written.
int fb_vswprintf(char16_t* dst, unsigned long size, const char16_t* fmt, va_list args);
int fb_swprintf(char16_t* dst, unsigned long size, const char16_t* fmt, ...);
int _Uni_sprintf(char16_t* dst, unsigned long size, const char16_t* fmt, ...);
int _Uni_vsprintf(char16_t* dst, unsigned long size, const char16_t* fmt, va_list args);
// Write nothing and return -1.
int fb_vfwprintf(FILE* file, const char16_t* fmt, va_list args);
int fb_fwprintf(FILE* file, const char16_t* fmt, ...);
