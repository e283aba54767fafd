// The string classes of runtime/strings.h: bodies, sharing, building,
// searching, numbers, character classes and the code-page conversions
// (which go through runtime/text.h). Written once over the unit type and
// instantiated for char and char16_t at the end of the file.
#include "runtime/strings.h"

#include "runtime/errors.h"
#include "runtime/text.h"

#include <sys/stat.h>
#include <unicode/uchar.h>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <type_traits>

// Implements strings that share reference-counted bodies. Copying and assigning only move
// reference counts, while an operation that changes the text builds a new body and binds the
// string to it, so other holders of the old body see no change. Init sets the length and the hash
// of a body that has been given text, and it stops at the first zero unit. Character tests go
// through Mac Roman bytes for both unit types. Conversions to and from other encodings build a
// temporary standard string first and then copy it out or assign it.
const int g_CodePageList[4] = {1252, 10000, 932, 10001};

namespace {

// ---- The application encoding (Mac Roman) one byte at a time ----

// Unicode of each Mac Roman byte, built once from the converter.
const std::array<char16_t, 256>& MacRomanTable() {
  // A local static is filled on the first call and only once, even when several threads arrive
  // together.
  static const std::array<char16_t, 256> table = [] {
    std::array<char16_t, 256> t{};
    for (int b = 0; b < 256; b++) {
      char byte = static_cast<char>(b);
      std::u16string decoded;
      // A byte that does not decode to exactly one unit stands for itself, so the table has no
      // gaps.
      t[b] = Text_Decode(kTextEncodingMacRoman, &byte, 1, decoded) && decoded.size() == 1 ? decoded[0]
                                                                                          : static_cast<char16_t>(b);
    }
    return t;
  }();
  return table;
}

// The Mac Roman byte of one unit, "?" when it has none.
unsigned char MacRomanByte(char16_t unit) {
  // ASCII is the same in both encodings, so only the upper 128 entries need searching.
  if (unit < 0x80) return static_cast<unsigned char>(unit);
  const auto& table = MacRomanTable();
  for (int b = 0x80; b < 256; b++)
    if (table[b] == unit) return static_cast<unsigned char>(b);
  return '?';
}

// The script's character classes of one Mac Roman byte.
bool ByteIsDigit(unsigned char b) { return b >= '0' && b <= '9'; }
// 0x09 to 0x0D run from tab to carriage return, and 0xCA is the no-break space of Mac Roman.
bool ByteIsSpace(unsigned char b) { return b == ' ' || (b >= 0x09 && b <= 0x0D) || b == 0xCA; }
// Goes through the Unicode value, so accented letters count as letters too.
bool ByteIsAlpha(unsigned char b) { return u_isalpha(MacRomanTable()[b]); }

// The script's casing of one Mac Roman byte: unchanged when the other case
// has no Mac Roman byte.
unsigned char ByteCase(unsigned char b, bool upper) {
  char16_t unit = MacRomanTable()[b];
  UChar32 mapped = upper ? u_toupper(unit) : u_tolower(unit);
  // A mapping above 0xFFFF would not fit into the single unit that MacRomanByte takes.
  if (mapped == unit || mapped > 0xFFFF) return b;
  unsigned char result = MacRomanByte(static_cast<char16_t>(mapped));
  // Here "?" can only mean that nothing was found, since no letter has it as its other case. The
  // micro sign, for example, maps to the Greek capital mu, which Mac Roman lacks, and so stays as
  // it is.
  return result == '?' ? b : result;
}

unsigned char UnitByte(char ch) { return static_cast<unsigned char>(ch); }
// A unit outside Mac Roman becomes "?", which is neither digit, space nor letter, so the character
// tests answer false for it.
unsigned char UnitByte(char16_t ch) { return MacRomanByte(ch); }

// Goes through signed char so that the hash is the same whether plain char is signed or not: byte
// 0xE9 gives 0xFFFFFFE9 on either kind of platform.
uint32_t HashUnit(char ch) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(ch))); }
uint32_t HashUnit(char16_t ch) { return ch; }

int CompareUnits(const char16_t* a, uint32_t aLength, const char16_t* b, uint32_t bLength) {
  return Uni_CompareDefault(a, aLength, b, bLength);
}

// Decodes both sides first, so that narrow text is ordered by the same rule as 16-bit text and not
// by its byte values.
int CompareUnits(const char* a, uint32_t aLength, const char* b, uint32_t bLength) {
  std::u16string ua, ub;
  Text_Decode(kTextEncodingMacRoman, a, aLength, ua);
  Text_Decode(kTextEncodingMacRoman, b, bLength, ub);
  return Uni_CompareDefault(ua.data(), ua.size(), ub.data(), ub.size());
}

// 16-bit text to 8-bit text with symbol-font units (U+F000 to U+F0FF)
// written as their low byte and every run of other units converted.
std::string EncodeWithSymbols(const char16_t* text, size_t length, TextEncoding encoding) {
  std::string out;
  size_t runStart = 0;
  // Converts the units waiting since runStart. Whole runs are handed over and not single units,
  // which keeps surrogate pairs together; the symbol range lies above the surrogates, so it never
  // splits a pair.
  auto flush = [&](size_t end) {
    if (end > runStart) {
      std::string run;
      Text_Encode(encoding, text + runStart, end - runStart, run);
      out += run;
    }
  };
  for (size_t i = 0; i < length; i++) {
    if (text[i] >= 0xF000 && text[i] <= 0xF0FF) {
      flush(i);
      out.push_back(static_cast<char>(text[i] & 0xFF));
      // The next run starts behind the symbol. For "AB", U+F041, "C" the output is the converted
      // "AB", the byte 0x41 and the converted "C".
      runStart = i + 1;
    }
  }
  flush(length);
  return out;
}

// Copies unit for unit, which is right only for ASCII such as the formatted numbers it is used
// for.
template <typename T>
std::basic_string<T> Widen(const std::string& ascii) {
  return std::basic_string<T>(ascii.begin(), ascii.end());
}

// The units of text as ASCII bytes for the C library's number readers
// (anything else stops them, as it would stop the wide readers).
template <typename T>
std::string NarrowForNumber(const T* text, uint32_t length) {
  std::string out;
  for (uint32_t i = 0; i < length; i++) {
    // Without the unsigned type, a char above 0x7F could be negative and pass the test below as
    // ASCII.
    auto u = static_cast<std::make_unsigned_t<T>>(text[i]);
    // 0x7F is no part of any number, so the reader stops there: "12" followed by an accented
    // letter still reads as 12.
    out.push_back(u < 0x80 ? static_cast<char>(u) : '\x7f');
  }
  return out;
}

}  // namespace

// ---- Bodies ----

template <typename T>
T P_BasicString<T>::g_Blank[1] = {0};

// A body for blank text. It points at the shared g_Blank, and isStatic keeps Destroy from freeing
// that array.
template <typename T>
P_BasicString<T>* P_BasicString<T>::Create() {
  auto* body = new P_BasicString;
  body->text = g_Blank;
  body->length = 0;
  body->hash = 0;
  body->refs.store(1);
  body->isStatic = 1;
  body->singleBlock = 0;
  return body;
}

// Puts the header and room for n units plus a terminator into one allocation. The length stays 0
// until the caller has filled in the text, terminated it and called Init.
template <typename T>
P_BasicString<T>* P_BasicString<T>::Create(uint32_t n) {
  // n is widened before 1 is added, so that the largest 32-bit count does not wrap to 0 where
  // size_t is wider.
  void* block = ::operator new(sizeof(P_BasicString) + (static_cast<size_t>(n) + 1) * sizeof(T));
  auto* body = new (block) P_BasicString;
  body->text = reinterpret_cast<T*>(body + 1);
  body->text[0] = 0;
  body->length = 0;
  body->hash = 0;
  body->refs.store(1);
  body->isStatic = 0;
  body->singleBlock = 1;
  return body;
}

// Takes over a separate buffer. Destroy frees it with delete[], so it must come from new[], and it
// must be terminated before Init measures it.
template <typename T>
P_BasicString<T>* P_BasicString<T>::Create(T* owned) {
  auto* body = new P_BasicString;
  body->text = owned;
  body->length = 0;
  body->hash = 0;
  body->refs.store(1);
  body->isStatic = 0;
  body->singleBlock = 0;
  return body;
}

template <typename T>
uint32_t P_BasicString<T>::CalcLength(const T* text) {
  uint32_t n = 0;
  if (text)
    while (text[n]) n++;
  return n;
}

// Must run after every change to the text of a body, since length and hash are stored and not
// worked out on demand. The hash is the exclusive or of the units and so ignores their order.
template <typename T>
void P_BasicString<T>::Init() {
  length = CalcLength(text);
  hash = 0;
  for (uint32_t i = 0; i < length; i++) hash ^= HashUnit(text[i]);
}

template <typename T>
void P_BasicString<T>::Destroy() {
  // This block came from the global operator new, so the destructor is called by hand and the
  // memory goes back the same way. The text lies inside the block and needs no freeing of its own.
  if (singleBlock) {
    this->~P_BasicString();
    ::operator delete(static_cast<void*>(this));
    return;
  }
  if (!isStatic) delete[] text;
  delete this;
}

// ---- Sharing ----

template <typename T>
typename BasicString<T>::Body* BasicString<T>::BlankBody() {
  // Its first reference is never released: the blank lives for the process.
  static Body* blank = Body::Create();
  // Relaxed order is enough for taking a reference; the ordering that destruction needs is in
  // Release.
  blank->refs.fetch_add(1, std::memory_order_relaxed);
  return blank;
}

namespace {

// fetch_sub returns the count before the subtraction, so 1 means that this was the last reference.
// The acquire and release order makes sure that other threads have finished with the body before
// it is destroyed.
template <typename T>
void Release(P_BasicString<T>* body) {
  if (body && body->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) body->Destroy();
}

// A new body holding count units of text (count < 0: up to its terminator);
// the blank body when there are none.
template <typename T>
P_BasicString<T>* NewBody(const T* text, int count, P_BasicString<T>* (*blank)()) {
  if (!text || count == 0) return blank();
  // With a count of zero or more the source needs no terminator, as exactly that many units are
  // read.
  uint32_t n = count < 0 ? P_BasicString<T>::CalcLength(text) : static_cast<uint32_t>(count);
  if (n == 0) return blank();
  auto* body = P_BasicString<T>::Create(n);
  std::memcpy(body->text, text, n * sizeof(T));
  body->text[n] = 0;
  // May set a shorter length than n: five units with a zero in the third place give a string of
  // length 2.
  body->Init();
  return body;
}

}  // namespace

template <typename T>
BasicString<T>::BasicString() : m_body(BlankBody()) {}

template <typename T>
BasicString<T>::BasicString(const T* text) : m_body(NewBody<T>(text, -1, &BlankBody)) {}

template <typename T>
BasicString<T>::BasicString(const T* text, int count) : m_body(NewBody<T>(text, count, &BlankBody)) {}

template <typename T>
BasicString<T>::BasicString(T unit, int count) {
  // A run of zero units would end at its first unit, so it is blank text from the start.
  if (count <= 0 || unit == 0) {
    m_body = BlankBody();
    return;
  }
  m_body = Body::Create(static_cast<uint32_t>(count));
  for (int i = 0; i < count; i++) m_body->text[i] = unit;
  m_body->text[count] = 0;
  m_body->Init();
}

template <typename T>
BasicString<T>::BasicString(const BasicString& other) : m_body(other.m_body) {
  m_body->refs.fetch_add(1, std::memory_order_relaxed);
}

template <typename T>
BasicString<T>::~BasicString() {
  Release(m_body);
}

template <typename T>
BasicString<T>& BasicString<T>::operator=(const BasicString& other) {
  // The new reference is taken before the old one is given up. In a self-assignment the other
  // order could destroy the body that is about to be kept.
  other.m_body->refs.fetch_add(1, std::memory_order_relaxed);
  Release(m_body);
  m_body = other.m_body;
  return *this;
}

// Takes over the reference that the caller holds on the body and adds none of its own.
template <typename T>
void BasicString<T>::Rebind(Body* body) {
  Release(m_body);
  m_body = body;
}

// The new body is complete before Rebind releases the old one, so text may point into this very
// string.
template <typename T>
void BasicString<T>::Assign(const T* text, int count) {
  Rebind(NewBody<T>(text, count, &BlankBody));
}

// The string becomes the owner of the buffer, which must be terminated and come from new[]. Null
// gives a blank string.
template <typename T>
BasicString<T> BasicString<T>::MakeFromAndOwnBuffer(T* owned) {
  if (!owned) return BasicString();
  Body* body = Body::Create(owned);
  body->Init();
  return BasicString(body);
}

template <typename T>
const BasicString<T>& BasicString<T>::Empty() {
  static const BasicString empty;
  return empty;
}

// ---- Comparison ----

template <typename T>
int BasicString<T>::Compare(const T* a, uint32_t aLength, const T* b, uint32_t bLength) {
  return CompareUnits(a, aLength, b, bLength);
}

template <typename T>
int BasicString<T>::Compare(const BasicString& a, const BasicString& b) {
  return CompareUnits(a.m_body->text, a.m_body->length, b.m_body->text, b.m_body->length);
}

template <typename T>
bool BasicString<T>::operator==(const BasicString& other) const {
  // Two strings that share a body are equal without looking at the text.
  if (m_body == other.m_body) return true;
  if (m_body->hash != other.m_body->hash || m_body->length != other.m_body->length) return false;
  // Equal hash and length prove nothing: "ab" and "ba" agree in both, so the text has to decide.
  return Compare(*this, other) == 0;
}

// Null compares as blank text.
template <typename T>
bool BasicString<T>::operator==(const T* text) const {
  const T* t = text ? text : Body::g_Blank;
  return CompareUnits(m_body->text, m_body->length, t, Body::CalcLength(t)) == 0;
}

// Both sides are put into upper case as new strings and then compared, so neither original
// changes.
template <typename T>
bool BasicString<T>::CaseInsensitiveEquals(const BasicString& other) const {
  return Compare(ToUpper(), other.ToUpper()) == 0;
}

template <typename T>
bool BasicString<T>::CaseInsensitiveEquals(const T* text) const {
  return CaseInsensitiveEquals(BasicString(text));
}

// ---- Search ----

template <typename T>
const T* BasicString<T>::FindString(const T* text, const T* find) {
  if (!text || !find) return nullptr;
  for (const T* p = text;; p++) {
    const T* a = p;
    const T* b = find;
    // Cannot run past the end of the text: its terminator differs from any unit of find that is
    // not zero.
    while (*b && *a == *b) {
      a++;
      b++;
    }
    // Tested before the end of the text, so a match that reaches right up to the terminator
    // counts, and an empty find matches at the first place tried.
    if (!*b) return p;
    if (!*p) return nullptr;
  }
}

// Looks at the unit before testing for the end, so a search for 0 gives the terminator. The member
// functions that take a unit turn 0 away for that reason.
template <typename T>
const T* BasicString<T>::FindFirstChar(const T* text, T ch) {
  if (!text) return nullptr;
  for (const T* p = text;; p++) {
    if (*p == ch) return p;
    if (!*p) return nullptr;
  }
}

template <typename T>
const T* BasicString<T>::FindLastChar(const T* text, T ch) {
  if (!text) return nullptr;
  const T* found = nullptr;
  for (const T* p = text;; p++) {
    if (*p == ch) found = p;
    if (!*p) return found;
  }
}

// The result counts from the beginning of the string, not from start: "an" in "banana" from 2 is
// found at 3. A start at or past the end gives -1 whatever is looked for.
template <typename T>
int BasicString<T>::Find(int start, const BasicString& str) const {
  if (start < 0 || static_cast<uint32_t>(start) >= m_body->length) return -1;
  const T* found = FindString(m_body->text + start, str.m_body->text);
  return found ? static_cast<int>(found - m_body->text) : -1;
}

template <typename T>
int BasicString<T>::Find(int start, T ch) const {
  if (start < 0 || static_cast<uint32_t>(start) >= m_body->length || ch == 0) return -1;
  const T* found = FindFirstChar(m_body->text + start, ch);
  return found ? static_cast<int>(found - m_body->text) : -1;
}

template <typename T>
int BasicString<T>::FindFinal(T ch) const {
  if (ch == 0) return -1;
  const T* found = FindLastChar(m_body->text, ch);
  return found ? static_cast<int>(found - m_body->text) : -1;
}

// A negative start counts as 0 here, where Find would return -1.
template <typename T>
int BasicString<T>::FindWhitespace(int start) const {
  for (uint32_t i = start < 0 ? 0 : static_cast<uint32_t>(start); i < m_body->length; i++)
    if (ElementIsSpace(m_body->text[i])) return static_cast<int>(i);
  return -1;
}

template <typename T>
int BasicString<T>::FindNonWhitespace(int start) const {
  for (uint32_t i = start < 0 ? 0 : static_cast<uint32_t>(start); i < m_body->length; i++)
    if (!ElementIsSpace(m_body->text[i])) return static_cast<int>(i);
  return -1;
}

// ---- Building ----

namespace {

// A new string of the given units (cut at an embedded zero, as Init does).
template <typename T>
BasicString<T> FromUnits(const std::basic_string<T>& units) {
  return BasicString<T>(units.data(), static_cast<int>(units.size()));
}

}  // namespace

// When one side is blank the other is returned as it is, sharing its body. Otherwise both texts
// are copied into a single new block.
template <typename T>
BasicString<T> BasicString<T>::operator+(const BasicString& other) const {
  if (other.m_body->length == 0) return *this;
  if (m_body->length == 0) return other;
  uint32_t n = m_body->length + other.m_body->length;
  Body* body = Body::Create(n);
  std::memcpy(body->text, m_body->text, m_body->length * sizeof(T));
  std::memcpy(body->text + m_body->length, other.m_body->text, other.m_body->length * sizeof(T));
  body->text[n] = 0;
  body->Init();
  return BasicString(body);
}

template <typename T>
BasicString<T> BasicString<T>::operator+(const T* text) const {
  return *this + BasicString(text);
}

// A zero unit makes a blank string and so adds nothing.
template <typename T>
BasicString<T> BasicString<T>::operator+(T unit) const {
  return *this + BasicString(unit, 1);
}

// Binds this string to a new body and does not write into the old one, which other strings may
// share.
template <typename T>
BasicString<T>& BasicString<T>::operator+=(const BasicString& other) {
  *this = *this + other;
  return *this;
}

template <typename T>
BasicString<T>& BasicString<T>::operator+=(T unit) {
  *this = *this + unit;
  return *this;
}

template <typename T>
BasicString<T> BasicString<T>::Substr(int start, int count) const {
  if (start < 0 || static_cast<uint32_t>(start) >= m_body->length || count <= 0) return Empty();
  uint32_t available = m_body->length - static_cast<uint32_t>(start);
  // The count is compared with what is left and never added to start, so INT_MAX from the overload
  // below cannot overflow. For "hello", start 3 and count 10 leave 2 units, "lo".
  uint32_t n = static_cast<uint32_t>(count) < available ? static_cast<uint32_t>(count) : available;
  return BasicString(m_body->text + start, static_cast<int>(n));
}

template <typename T>
BasicString<T> BasicString<T>::Substr(int start) const {
  return Substr(start, INT_MAX);
}

template <typename T>
BasicString<T> BasicString<T>::Replace(T ch1, T ch2) const {
  // When there is nothing to replace, the result shares this string's body. A ch2 of 0 is let
  // through and ends the result at the first place replaced.
  if (ch1 == 0 || Find(ch1) < 0) return *this;
  std::basic_string<T> units(m_body->text, m_body->length);
  for (auto& u : units)
    if (u == ch1) u = ch2;
  return FromUnits(units);
}

// Works from left to right and does not look again at what it has put in: with "aa" replaced by
// "b", "aaa" becomes "ba".
template <typename T>
BasicString<T> BasicString<T>::Replace(const BasicString& find, const BasicString& with) const {
  uint32_t findLength = find.m_body->length;
  if (findLength == 0 || Find(find) < 0) return *this;
  std::basic_string<T> units;
  const T* text = m_body->text;
  uint32_t i = 0;
  while (i < m_body->length) {
    // The bound comes first, so that memcmp never reads beyond the text.
    if (i + findLength <= m_body->length && std::memcmp(text + i, find.m_body->text, findLength * sizeof(T)) == 0) {
      units.append(with.m_body->text, with.m_body->length);
      i += findLength;
    } else {
      units.push_back(text[i++]);
    }
  }
  return FromUnits(units);
}

template <typename T>
BasicString<T> BasicString<T>::RemoveCarriageReturns() const {
  if (Find(T(13)) < 0) return *this;
  std::basic_string<T> units;
  for (uint32_t i = 0; i < m_body->length; i++)
    if (m_body->text[i] != T(13)) units.push_back(m_body->text[i]);
  return FromUnits(units);
}

// Takes out the white space between words as well: " a b " becomes "ab", where Trim gives "a b".
template <typename T>
BasicString<T> BasicString<T>::StripWhiteSpace() const {
  std::basic_string<T> units;
  for (uint32_t i = 0; i < m_body->length; i++)
    if (!ElementIsSpace(m_body->text[i])) units.push_back(m_body->text[i]);
  return FromUnits(units);
}

template <typename T>
BasicString<T> BasicString<T>::Trim() const {
  int first = FindNonWhitespace(0);
  if (first < 0) return Empty();
  // end is one past the last unit kept. In "  ab " first is 2 and end goes from 5 to 4, which
  // leaves two units. The loop needs no test for an all-blank text, as that has already returned.
  uint32_t end = m_body->length;
  while (end > static_cast<uint32_t>(first) + 1 && ElementIsSpace(m_body->text[end - 1])) end--;
  return BasicString(m_body->text + first, static_cast<int>(end - static_cast<uint32_t>(first)));
}

template <typename T>
BasicString<T> BasicString<T>::ToUpper() const {
  std::basic_string<T> units(m_body->text, m_body->length);
  for (auto& u : units) u = ElementToUpper(u);
  return FromUnits(units);
}

template <typename T>
BasicString<T> BasicString<T>::ToLower() const {
  std::basic_string<T> units(m_body->text, m_body->length);
  for (auto& u : units) u = ElementToLower(u);
  return FromUnits(units);
}

// ---- Numbers ----

template <typename T>
BasicString<T> BasicString<T>::From(int value) {
  return FromUnits(Widen<T>(std::to_string(value)));
}

template <typename T>
BasicString<T> BasicString<T>::From(unsigned value) {
  return FromUnits(Widen<T>(std::to_string(value)));
}

template <typename T>
BasicString<T> BasicString<T>::From(double value, int decimals, bool strip) {
  if (decimals < 0) decimals = 0;
  // The first call only measures and the second writes, so large values with many decimals need no
  // fixed buffer.
  int needed = std::snprintf(nullptr, 0, "%.*f", decimals, value);
  std::string text(needed > 0 ? static_cast<size_t>(needed) : 0, '\0');
  std::snprintf(text.data(), text.size() + 1, "%.*f", decimals, value);
  // Without a point the zeros belong to the number: 100 with no decimals must stay "100".
  if (strip && text.find('.') != std::string::npos) {
    size_t last = text.find_last_not_of('0');
    // With two decimals, 2.5 is cut from "2.50" to "2.5", while 3 is cut from "3.00" to "3"
    // because the point goes as well.
    text.resize(text[last] == '.' ? last : last + 1);
  }
  return FromUnits(Widen<T>(text));
}

template <typename T>
BasicString<T> BasicString<T>::From(float value, int decimals, bool strip) {
  return From(static_cast<double>(value), decimals, strip);
}

template <typename T>
BasicString<T> BasicString<T>::From(bool value) {
  return BasicString(value ? T('1') : T('0'), 1);
}

template <typename T>
BasicString<T> BasicString<T>::From(T unit) {
  return BasicString(unit, 1);
}

// Reads a decimal number from the front and ignores what follows it. Text with no number gives 0.
template <typename T>
int BasicString<T>::To() const {
  std::string text = NarrowForNumber(m_body->text, m_body->length);
  errno = 0;
  long value = std::strtol(text.c_str(), nullptr, 10);
  // Where long is wider than int, 3000000000 arrives here whole and becomes INT_MAX. A number too
  // large even for long comes back from strtol as its limit and ends up the same way.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

template <typename T>
float BasicString<T>::ToFloat() const {
  std::string text = NarrowForNumber(m_body->text, m_body->length);
  return static_cast<float>(std::strtod(text.c_str(), nullptr));
}

// Stops at the first unit that is no hex digit, so "1F" gives 1 * 16 + 15 = 31 and "0x10" gives 0.
template <typename T>
int BasicString<T>::HexToDec() const {
  constexpr int kMaxHexDigits = 8;  // a 32-bit value
  uint32_t value = 0;
  for (uint32_t i = 0; i < m_body->length; i++) {
    T u = m_body->text[i];
    int digit;
    if (u >= T('0') && u <= T('9'))
      digit = u - T('0');
    else if (u >= T('a') && u <= T('f'))
      digit = u - T('a') + 10;
    else if (u >= T('A') && u <= T('F'))
      digit = u - T('A') + 10;
    else
      break;
    // Counts places and not size, so leading zeros use up digits too. The ninth digit gives -1,
    // which is also what "FFFFFFFF" gives as a signed value.
    if (static_cast<int>(i) >= kMaxHexDigits) return -1;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return static_cast<int>(value);
}

// "101" gives 5, and the first unit other than 0 or 1 ends the number. Beyond 32 digits only the
// lowest 32 bits remain.
template <typename T>
int BasicString<T>::BinToDec() const {
  uint32_t value = 0;
  for (uint32_t i = 0; i < m_body->length; i++) {
    T u = m_body->text[i];
    if (u != T('0') && u != T('1')) break;
    value = value * 2 + static_cast<uint32_t>(u - T('0'));
  }
  return static_cast<int>(value);
}

// Digits only: a sign, a point or a space makes it false. A blank string has no unit that fails
// and gives true.
template <typename T>
bool BasicString<T>::Numeric() const {
  for (uint32_t i = 0; i < m_body->length; i++)
    if (!Numeric(m_body->text[i])) return false;
  return true;
}

// ---- Character classes ----

template <typename T>
bool BasicString<T>::Numeric(T ch) {
  return ByteIsDigit(UnitByte(ch));
}

template <typename T>
bool BasicString<T>::ElementIsSpace(T ch) {
  return ByteIsSpace(UnitByte(ch));
}

template <typename T>
bool BasicString<T>::Alpha(T ch) {
  return ByteIsAlpha(UnitByte(ch));
}

template <typename T>
T BasicString<T>::ElementToUpper(T ch) {
  // 16-bit units are cased as Unicode. Only narrow text takes the way through Mac Roman, where a
  // letter without a counterpart stays as it is.
  if constexpr (std::is_same_v<T, char16_t>)
    return Uni_toupper(ch);
  else
    return static_cast<T>(ByteCase(UnitByte(ch), true));
}

template <typename T>
T BasicString<T>::ElementToLower(T ch) {
  if constexpr (std::is_same_v<T, char16_t>)
    return Uni_tolower(ch);
  else
    return static_cast<T>(ByteCase(UnitByte(ch), false));
}

// ---- Conversions ----

template <typename T>
void BasicString<T>::CopyFromBuffer(const char* bytes, int count, int codePage) {
  // Null, an empty count and a failed decoding leave the old text in place; they do not clear it.
  if (!bytes || count <= 0) return;
  if constexpr (std::is_same_v<T, char16_t>) {
    std::u16string decoded;
    if (!Text_Decode(GetMacEncoding(codePage), bytes, static_cast<size_t>(count), decoded)) return;
    Assign(decoded.data(), static_cast<int>(decoded.size()));
  } else {
    (void)codePage;
    // Narrow text keeps the bytes as they are, so the code page makes no difference.
    Assign(bytes, count);
  }
}

// The first byte is the length and the text follows it: 3, "a", "b", "c" reads as "abc". A length
// of 0 leaves the string unchanged, as CopyFromBuffer returns early.
template <typename T>
void BasicString<T>::FromMultibyteWith(const unsigned char* pstr, int codePage) {
  if (!pstr) return;
  CopyFromBuffer(reinterpret_cast<const char*>(pstr + 1), pstr[0], codePage);
}

namespace {

template <typename T>
std::string BytesOf(const T* text, uint32_t length, int codePage) {
  if constexpr (std::is_same_v<T, char16_t>)
    return EncodeWithSymbols(text, length, GetMacEncoding(codePage));
  else
    return std::string(text, length);
}

}  // namespace

// With a null dst this only reports the number of bytes needed. Otherwise inoutLen is the room on
// entry and the number of bytes copied on return. No terminator is written.
template <typename T>
void BasicString<T>::CopyToBuffer(char* dst, int& inoutLen, int codePage) const {
  std::string bytes = BytesOf(m_body->text, m_body->length, codePage);
  if (!dst) {
    inoutLen = static_cast<int>(bytes.size());
    return;
  }
  size_t n = inoutLen > 0 ? static_cast<size_t>(inoutLen) : 0;
  if (n > bytes.size()) n = bytes.size();
  std::memcpy(dst, bytes.data(), n);
  inoutLen = static_cast<int>(n);
}

template <typename T>
int BasicString<T>::ToMultibyteWith(unsigned char* out, int codePage) const {
  // A length-prefixed string holds at most 254 converted bytes, 255 copied.
  constexpr size_t kMaxBytes = std::is_same_v<T, char16_t> ? 254 : 255;
  // There is no size to check against, so out must have room for the length byte and kMaxBytes
  // more.
  if (!out) return 0;
  std::string bytes = BytesOf(m_body->text, m_body->length, codePage);
  if (bytes.size() > kMaxBytes) bytes.resize(kMaxBytes);
  out[0] = static_cast<unsigned char>(bytes.size());
  std::memcpy(out + 1, bytes.data(), bytes.size());
  return static_cast<int>(bytes.size());
}

template <typename T>
unsigned char* BasicString<T>::GetPString(unsigned char* out, int size) const {
  if (!out || size < 2) return nullptr;
  std::string bytes = BytesOf(m_body->text, m_body->length, kCodePageApplication);
  // One byte of size goes to the length, so a size of 10 leaves 9 for text. A single length byte
  // cannot count beyond 255, whatever the size.
  size_t limit = static_cast<size_t>(size - 1) < 255 ? static_cast<size_t>(size - 1) : 255;
  if (bytes.size() > limit) bytes.resize(limit);
  out[0] = static_cast<unsigned char>(bytes.size());
  std::memcpy(out + 1, bytes.data(), bytes.size());
  return out;
}

template <typename T>
char* BasicString<T>::GetCString(char* out, int size) const {
  if (!out || size <= 0) return nullptr;
  std::string bytes = BytesOf(m_body->text, m_body->length, kCodePageApplication);
  // size includes the terminator, so a size of 1 gives an empty text.
  if (bytes.size() > static_cast<size_t>(size - 1)) bytes.resize(static_cast<size_t>(size - 1));
  std::memcpy(out, bytes.data(), bytes.size());
  out[bytes.size()] = 0;
  return out;
}

// Packs the first four bytes with the first one highest, so "TEXT" gives 0x54455854. Shorter text
// is filled up: "AB" with a space as pad gives 0x41422020.
template <typename T>
uint32_t BasicString<T>::GetAsOSType(char pad) const {
  std::string bytes = BytesOf(m_body->text, m_body->length, kCodePageMacRoman);
  uint32_t code = 0;
  for (size_t i = 0; i < 4; i++) {
    unsigned char b = i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : static_cast<unsigned char>(pad);
    code = (code << 8) | b;
  }
  return code;
}

template <typename T>
void BasicString<T>::SetFromOSType(uint32_t code, char pad) {
  char bytes[4];
  for (int i = 0; i < 4; i++) {
    char b = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    // A zero byte would end the string early when Init measures it, so pad takes its place.
    bytes[i] = b == 0 ? pad : b;
  }
  if constexpr (std::is_same_v<T, char16_t>) {
    std::u16string decoded;
    Text_Decode(kTextEncodingMacRoman, bytes, 4, decoded);
    Assign(decoded.data(), static_cast<int>(decoded.size()));
  } else {
    Assign(bytes, 4);
  }
}

// The member bodies are in this source file only, so other sources can link against no unit types
// but these two.
template struct P_BasicString<char>;
template struct P_BasicString<char16_t>;
template class BasicString<char>;
template class BasicString<char16_t>;

// ---- String and AnsiString ----

String::String(const char* text, int codePage) {
  // Returns with the blank text that the base class has already set up; a failed decoding ends the
  // same way.
  if (!text) return;
  std::u16string decoded;
  if (Text_Decode(GetMacEncoding(codePage), text, std::strlen(text), decoded))
    Assign(decoded.data(), static_cast<int>(decoded.size()));
}

// Hands the buffer from GetString over to the string, which later frees it with delete[].
String::String(const ResId& id) : BasicString<char16_t>(MakeFromAndOwnBuffer(id.GetString())) {}

String::String(const ResId& id, const String& s1) : String(id) { *this = Replace(String(u"%1"), s1); }

// The replacements run one after the other, so a "%2" that comes in with s1 is filled in by the
// second step as well.
String::String(const ResId& id, const String& s1, const String& s2) : String(id) {
  *this = Replace(String(u"%1"), s1);
  *this = Replace(String(u"%2"), s2);
}

// Markers count from 1 and entries from 0, so args[0] takes the place of "%1".
String::String(const ResId& id, const StringList& args) : String(id) {
  for (int i = 0; i < args.Entries(); i++) *this = Replace(String(u"%") + From(i + 1), args[i]);
}

bool String::operator!=(const ResId& id) const { return Compare(*this, String(id)) != 0; }

// The caller owns the result and frees it with delete[]. A blank string gives null and leaves
// outLen untouched. The length does not count the terminator.
char* String::ConvertToLocal(int* outLen) const {
  if (Length() == 0) return nullptr;
  std::string bytes;
  Text_Encode(CurrentCodePage(), c_str(), Length(), bytes);
  char* result = new char[bytes.size() + 1];
  std::memcpy(result, bytes.data(), bytes.size());
  result[bytes.size()] = 0;
  if (outLen) *outLen = static_cast<int>(bytes.size());
  return result;
}

// Null or a failed decoding keeps the text the string already has.
void String::ConvertFromLocal(const char* text) {
  if (!text) return;
  std::u16string decoded;
  if (Text_Decode(CurrentCodePage(), text, std::strlen(text), decoded))
    Assign(decoded.data(), static_cast<int>(decoded.size()));
}

AnsiString::AnsiString(const char16_t* text, int codePage) {
  if (!text) return;
  // Symbol-font units keep their low byte whatever the code page, so such text does not depend on
  // the encoding having them.
  std::string bytes = EncodeWithSymbols(text, Uni_strlen(text), GetMacEncoding(codePage));
  Assign(bytes.data(), static_cast<int>(bytes.size()));
}

namespace {

// Runs the casing and trimming functions over samples of digits, mixed case and several kinds of
// white space. The results are thrown away, so this shows only that the calls finish.
template <typename S>
void ExerciseCategorisation() {
  using Unit = std::remove_const_t<std::remove_pointer_t<decltype(std::declval<S>().c_str())>>;
  const char* samples[] = {
      "123456789032876345", "324234234s", "QwErTyUiOp[]=-\\", "  23 567 9", "\t 23\r567\n9 \t", "aaa", "aaA", "aab"};
  for (const char* sample : samples) {
    std::basic_string<Unit> units(sample, sample + std::strlen(sample));
    S s(units.c_str());
    (void)s.ToUpper();
    (void)s.ToLower();
    (void)s.StripWhiteSpace();
    (void)s.Trim();
  }
}

}  // namespace

void String::TestLocaleIndependentCharCategorizationFunctions() { ExerciseCategorisation<String>(); }

void AnsiString::TestLocaleIndependentCharCategorizationFunctions() { ExerciseCategorisation<AnsiString>(); }

// Returns what stat returns: 0 with info filled in, or -1 with the reason in errno.
int Uni_stat(const char16_t* path, struct stat* info) {
  // The file system takes UTF-8 paths; the whole path is converted.
  std::string utf8 = Uni_ToUTF8(path);
  return ::stat(utf8.c_str(), info);
}
