// Text encodings (iconv), UTF-8 bridges, the widening buffers, the per-thread
// conversion results, character tests and the small search functions.
// Comparisons are in text_collate.cpp and the formatter in text_format.cpp.
#include "runtime/text.h"

#include <iconv.h>
#include <unicode/uchar.h>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <utility>

#include "platform/utf8.h"
#include "runtime/paths.h"

// ---- Widening buffers ----

namespace {
constexpr int kDefaultWideCapacity = 2048;  // units, when a caller gives none
}

// Widens 16-bit text for functions that take wchar_t, one unit to one element, so surrogate pairs
// stay as two elements. A count below 1 means measuring the text, terminator included; a given
// count must include the terminator if the reader relies on one.
FourByteWcharInput::FourByteWcharInput(const char16_t* text, int count) {
  if (!text) {
    m_wide = new wchar_t[1]{0};
    return;
  }
  if (count < 1) count = static_cast<int>(Uni_strlen(text)) + 1;
  m_wide = new wchar_t[count];
  for (int i = 0; i < count; i++) m_wide[i] = static_cast<wchar_t>(text[i]);
}

FourByteWcharInput::~FourByteWcharInput() { delete[] m_wide; }

// Lends out a wchar_t buffer whose contents reach target only when this object is destroyed, so
// target must outlive it and must not be read before then. Without a target there is no buffer.
FourByteWcharOutput::FourByteWcharOutput(char16_t* target, int capacity)
    : m_wide(nullptr), m_target(target), m_capacity(capacity > 0 ? capacity : kDefaultWideCapacity) {
  if (!m_target) return;
  m_wide = new wchar_t[m_capacity];
  // If nothing is written to the buffer, the destructor copies back just this zero and target
  // becomes empty text.
  m_wide[0] = 0;
}

FourByteWcharOutput::~FourByteWcharOutput() {
  if (m_wide && m_target) {
    // Copying ends after the first zero, so the units of target behind the new terminator keep
    // their values.
    for (int i = 0; i < m_capacity; i++) {
      m_target[i] = static_cast<char16_t>(m_wide[i] & 0xFFFF);
      if (m_wide[i] == 0) break;
    }
  }
  delete[] m_wide;
}

// Fills the buffer with the present text of target; the base destructor writes the changed text
// back.
FourByteWcharInputOutput::FourByteWcharInputOutput(char16_t* target, int capacity)
    : FourByteWcharOutput(target, capacity) {
  if (!m_wide) return;
  int count = capacity > 0 ? capacity : static_cast<int>(Uni_strlen(target)) + 1;
  if (count > m_capacity) count = m_capacity;
  for (int i = 0; i < count; i++) m_wide[i] = static_cast<wchar_t>(target[i]);
}

// ---- Plain 16-bit text helpers ----

size_t Uni_strlen(const char16_t* text) {
  if (!text) return 0;
  size_t n = 0;
  while (text[n]) n++;
  return n;
}

// Copies at most capacity - 1 units and always terminates: with capacity 4, "abcdef" becomes
// "abc". A null src gives empty text.
char16_t* Uni_strncpy(char16_t* dst, const char16_t* src, size_t capacity) {
  if (!dst || capacity == 0) return dst;
  size_t i = 0;
  if (src)
    for (; i + 1 < capacity && src[i]; i++) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

// Here capacity is the size of the whole dst array, not the room left. With capacity 8, "abc"
// followed by "defghi" gives "abcdefg".
char16_t* Uni_strncat(char16_t* dst, const char16_t* src, size_t capacity) {
  if (!dst || capacity == 0) return dst;
  size_t used = 0;
  while (used < capacity && dst[used]) used++;
  // No terminator lies within the array, so the last unit becomes one and nothing is appended.
  if (used >= capacity) {
    dst[capacity - 1] = 0;
    return dst;
  }
  Uni_strncpy(dst + used, src, capacity - used);
  return dst;
}

// ---- Encodings through iconv ----

namespace {

// A null name makes RunIconv, and with it Text_Decode and Text_Encode, return false.
const char* IconvName(TextEncoding encoding) {
  switch (encoding) {
    case kTextEncodingMacRoman: return "MACINTOSH";
    // glibc has no Mac Japanese table; Shift-JIS is its common core.
    case kTextEncodingMacJapanese: return "SHIFT_JIS";
    case kTextEncodingShiftJIS: return "SHIFT_JIS";
    case kTextEncodingDOSJapanese: return "CP932";
    case kTextEncodingWindowsLatin1: return "CP1252";
    case kTextEncodingUTF8: return "UTF-8";
    default: return nullptr;
  }
}

// Naming the byte order keeps iconv from writing or expecting a byte order mark, so its bytes can
// be copied straight to and from char16_t units.
const char* Utf16Name() { return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE"; }

// The calling thread's converter from one encoding to another, opened on
// first use and kept for the thread's life (an iconv descriptor may not be
// shared between threads, and opening one loads a conversion module).
iconv_t Converter(const char* to, const char* from) {
  struct Cache {
    std::map<std::pair<std::string, std::string>, iconv_t> open;
    ~Cache() {
      for (auto& entry : open)
        if (entry.second != reinterpret_cast<iconv_t>(-1)) iconv_close(entry.second);
    }
  };
  thread_local Cache cache;
  auto key = std::make_pair(std::string(to), std::string(from));
  auto it = cache.open.find(key);
  // A failed open is stored as well, so an unsupported pair is not tried again on each call. That
  // is why the destructor above has to skip the -1 entries.
  if (it == cache.open.end()) it = cache.open.emplace(key, iconv_open(to, from)).first;
  return it->second;
}

// Runs iconv over in, replacing what cannot be converted with replacement
// and skipping one unconvertible character (a surrogate pair from UTF-16).
bool RunIconv(const char* to, const char* from, const char* in, size_t inBytes, const std::string& replacement,
              bool fromUtf16, std::string& out) {
  out.clear();
  if (!to || !from) return false;
  iconv_t cd = Converter(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // The descriptor is reused between calls, and an earlier text may have left it in the middle of
  // a shift state.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh start
  char* src = const_cast<char*>(in);
  size_t left = inBytes;
  std::string buffer(inBytes * 4 + 16, '\0');
  while (true) {
    char* dst = buffer.data();
    size_t room = buffer.size();
    size_t rc = left > 0 ? iconv(cd, &src, &left, &dst, &room) : iconv(cd, nullptr, nullptr, &dst, &room);
    // Whatever was produced is kept before the result is examined, since iconv may have converted
    // part of the input before it stopped.
    out.append(buffer.data(), buffer.size() - room);
    if (rc != static_cast<size_t>(-1)) {
      if (left == 0) {
        // Flush any shift state, then done.
        char* d2 = buffer.data();
        size_t r2 = buffer.size();
        iconv(cd, nullptr, nullptr, &d2, &r2);
        out.append(buffer.data(), buffer.size() - r2);
        break;
      }
      continue;
    }
    // The buffer was full. Its contents are already in out and src has moved on, so the next pass
    // continues with an empty buffer.
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: one unconvertible character.
    out += replacement;
    // From 8-bit text one byte is skipped. A two-byte Shift-JIS character cut off at the end of
    // the input therefore yields one replacement.
    size_t skip = 1;
    if (fromUtf16) {
      skip = 2;
      // A high surrogate followed by a low one is skipped as four bytes, so a character beyond 16
      // bits gives one replacement and not two. The units are read with memcpy because src is a
      // byte pointer.
      if (left >= 4) {
        char16_t unit;
        std::memcpy(&unit, src, 2);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          char16_t next;
          std::memcpy(&next, src + 2, 2);
          if (next >= 0xDC00 && next <= 0xDFFF) skip = 4;
        }
      }
    }
    if (skip > left) skip = left;
    src += skip;
    left -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset the state
    if (left == 0) break;
  }
  return true;
}

}  // namespace

// Maps the code-page index of runtime/strings.h to an encoding. Index -1 reaches the default, as
// does any number outside 0 to 3.
TextEncoding GetMacEncoding(int codePageIndex) {
  switch (codePageIndex) {
    case 0: return kTextEncodingWindowsLatin1;
    case 1: return kTextEncodingMacRoman;
    case 2: return kTextEncodingDOSJapanese;
    case 3: return kTextEncodingMacJapanese;
    default: return kTextEncodingMacRoman;  // the application's encoding
  }
}

TextEncoding CurrentCodePage() { return kTextEncodingMacRoman; }

bool Text_Decode(TextEncoding encoding, const char* bytes, size_t count, std::u16string& out) {
  out.clear();
  std::string raw;
  // RunIconv appends the replacement to its output as raw bytes, so the question mark must already
  // be one UTF-16 unit in native order.
  std::string question(2, '\0');
  char16_t q = u'?';
  std::memcpy(question.data(), &q, 2);
  if (!RunIconv(Utf16Name(), IconvName(encoding), bytes ? bytes : "", bytes ? count : 0, question, false, raw))
    return false;
  out.resize(raw.size() / 2);
  std::memcpy(out.data(), raw.data(), out.size() * 2);
  return true;
}

// Characters the encoding lacks become "?" and the result is still true; false means that no
// converter was available, and out is then empty. Null text encodes as empty text.
bool Text_Encode(TextEncoding encoding, const char16_t* text, size_t count, std::string& out) {
  return RunIconv(IconvName(encoding), Utf16Name(), reinterpret_cast<const char*>(text ? text : u""),
                  text ? count * 2 : 0, "?", true, out);
}

// ---- UTF-8 ----

std::string Uni_ToUTF8(std::u16string_view text) { return Utf8_FromUtf16(text); }

std::string Uni_ToUTF8(const char16_t* text) { return text ? Uni_ToUTF8(std::u16string_view(text)) : std::string(); }

std::u16string Uni_FromUTF8(std::string_view text) {
  std::u16string out;
  // A UTF-8 sequence never yields more units than it has bytes (four bytes give two units, a bad
  // byte gives one), so this is enough.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const size_t length = Utf8_Decode(text, i, cp);
    Utf8_AppendUtf16(out, length ? cp : 0xFFFD);  // each bad byte becomes U+FFFD
    i += length ? length : 1;
  }
  return out;
}

// ---- Conversion results ----
//
// Each thread owns its result buffers, so a result stays valid until the same
// thread calls the same function again, however many threads convert.

const char16_t* AnsiToUnicode(const char* text, unsigned windows) {
  // The result is never null: null text and a failed conversion both give empty text. A nonzero
  // windows selects Windows Latin-1 in place of the application's encoding. p2cstrnew calls this
  // function too and so overwrites its last result.
  thread_local std::u16string result;
  result.clear();
  if (text) Text_Decode(windows ? kTextEncodingWindowsLatin1 : CurrentCodePage(), text, std::strlen(text), result);
  return result.c_str();
}

// Gives empty text, never null, for null input or a failed conversion. c2pstrnew calls this too,
// so it replaces the result of an earlier call on the same thread.
const char* UnicodeToAnsi(const char16_t* text) {
  thread_local std::string result;
  result.clear();
  if (text && !Text_Encode(CurrentCodePage(), text, Uni_strlen(text), result)) result.clear();
  return result.c_str();
}

namespace {

// Null tells the caller that there was no text or no converter, while empty text still gives a
// valid pointer to "". The pointer leads into buffer, which therefore has to outlive the call.
const char* EncodeOrNull(const char16_t* text, std::string& buffer) {
  if (!text || !Text_Encode(CurrentCodePage(), text, Uni_strlen(text), buffer)) return nullptr;
  return buffer.c_str();
}

}  // namespace

const char* UnicodeToLocale(const char16_t* text) {
  // Each of these functions has a buffer of its own, so a result from one survives a call to
  // another.
  thread_local std::string result;
  return EncodeOrNull(text, result);
}

const char* UnicodeToAnsiAlways(const char16_t* text) {
  thread_local std::string result;
  return EncodeOrNull(text, result);
}

const char16_t* AnsiToUnicodeAlways(const char* text) {
  thread_local std::u16string result;
  if (!text || !Text_Decode(CurrentCodePage(), text, std::strlen(text), result)) return nullptr;
  return result.c_str();
}

const char16_t* p2cstrnew(const unsigned char* pstr) {
  constexpr size_t kUnits = 256;
  thread_local char16_t tstr[kUnits];
  tstr[0] = 0;
  if (!pstr) return tstr;
  // Bytes after a length byte need not end in zero, and AnsiToUnicode measures with strlen; the
  // copy supplies the terminator. A zero byte inside the text cuts it there.
  std::string bytes(reinterpret_cast<const char*>(pstr + 1), pstr[0]);
  Uni_strncpy(tstr, AnsiToUnicode(bytes.c_str(), 0), kUnits);
  return tstr;
}

const unsigned char* c2pstrnew(const char16_t* text) {
  constexpr size_t kMaxBytes = 255;
  thread_local unsigned char pstr[kMaxBytes + 1];
  const char* bytes = UnicodeToAnsi(text);
  size_t n = std::strlen(bytes);
  // The length has to fit in the first byte, so longer text is cut to 255 bytes. No terminator is
  // added; readers must go by the length byte.
  if (n > kMaxBytes) n = kMaxBytes;
  pstr[0] = static_cast<unsigned char>(n);
  std::memcpy(pstr + 1, bytes, n);
  return pstr;
}

// ---- Small in-place helpers ----

namespace {
// Mac Roman byte for each Windows Latin-1 byte 0xC0 to 0xFF; the eight
// letters Mac Roman lacks become plain letters or signs.
const unsigned char macchars[64] = {
    0xCB, 0xE7, 0xE5, 0xCC, 0x80, 0x81, 0xAE, 0x82, 0xE9, 0x83, 0xE6, 0xE8, 0xED, 0xEA, 0xEB, 0xEC,
    'D',  0x84, 0xF1, 0xEE, 0xEF, 0xCD, 0x85, 'x',  0xAF, 0xF4, 0xF2, 0xF3, 0x86, 'Y',  'P',  0xA7,
    0x88, 0x87, 0x89, 0x8B, 0x8A, 0x8C, 0xBE, 0x8D, 0x8F, 0x8E, 0x90, 0x91, 0x93, 0x92, 0x94, 0x95,
    '8',  0x96, 0x98, 0x97, 0x99, 0x9B, 0x9A, '/',  0xBF, 0x9D, 0x9C, 0x9E, 0x9F, 'y',  'p',  0xD8,
};
}  // namespace

// Works in place and must run just once over a text, because many of the converted bytes are again
// above 0xBF and a second pass would map them anew. Bytes up to 0xBF stay as they are.
void ConvertPCCharsToMac(unsigned char* buf, long len) {
  if (!buf) return;
  for (long i = 0; i < len; i++)
    if (buf[i] > 0xBF) buf[i] = macchars[buf[i] - 0xC0];
}

char16_t* correctUnicodeByteOrder(char16_t* text, unsigned) { return text; }

// Returns a pointer into path, just after the last colon: "a:b:c" gives "c". Without a colon it is
// the whole path, and after a trailing colon it is empty text.
const char16_t* Str_LeafName(const char16_t* path) {
  if (!path) return path;
  const char16_t* leaf = path;
  for (const char16_t* p = path; *p; p++)
    if ((*p & 0xFF) == 0x3A) leaf = p + 1;
  return leaf;
}

char16_t* Str_LeafName(char16_t* path) {
  // The cast to const picks the other overload; without it this function would call itself without
  // end.
  return const_cast<char16_t*>(Str_LeafName(static_cast<const char16_t*>(path)));
}

// dst needs room for kPathMax units. A null path leaves it empty.
void copyFilenameOnlyTo(char16_t* dst, const char16_t* path) {
  Uni_strncpy(dst, Str_LeafName(path), kPathMax);
  const size_t n = Uni_strlen(dst);
  // Looks for a dot among the last five units only, from the end. "song.midi" becomes "song" and
  // "a.b.mid" becomes "a.b", but in "song.music" the dot is sixth from the end and stays.
  for (size_t i = n; i > 0 && n - i < 5; --i)
    if (dst[i - 1] == u'.') {
      dst[i - 1] = 0;
      break;
    }
}

// Rewrites %s and %c as %ls and %lc in place, because wide formatting functions read a plain %s as
// 8-bit text. The capacity counts the terminator, so "%s" needs room for 4 units.
void ConvertToLongStringArgument(char16_t* fmt, unsigned capacity) {
  if (!fmt || capacity == 0) return;
  size_t length = Uni_strlen(fmt);
  for (size_t i = 0; fmt[i] && fmt[i + 1]; i++) {
    if (fmt[i] != u'%' || (fmt[i + 1] != u's' && fmt[i + 1] != u'c')) continue;
    if (length >= capacity - 1) return;  // no room for one more unit
    // Move the rest (with its terminator) one place right.
    for (size_t k = length + 1; k > i + 1; k--) fmt[k] = fmt[k - 1];
    fmt[i + 1] = u'l';
    length++;
    i += 2;  // past the inserted "l" and the letter
  }
}

// Swaps letters that look like digits for those digits, in place: "2O1S" becomes "2015". Other
// letters stay, so the result need not be a number.
void LettToNum(char16_t* text) {
  if (!text) return;
  for (; *text; text++) {
    switch (*text) {
      case u'B': *text = u'8'; break;
      case u'O':
      case u'o': *text = u'0'; break;
      case u'S':
      case u's': *text = u'5'; break;
      case u'Z':
      case u'z': *text = u'2'; break;
      case u'q': *text = u'9'; break;
      default: break;
    }
  }
}

// ---- Character tests ----

bool Uni_isCJKalpha(char16_t ch) {
  // Both ends of a range belong to it. The gap from 0x2FD6 to 0x303F leaves out the ideographic
  // space 0x3000, and surrogates lie in none of the ranges.
  static const struct {
    char16_t from, to;
  } ranges[] = {
      {0x1100, 0x11FF}, {0x2E80, 0x2FD5}, {0x3040, 0x309F}, {0x30A0, 0x30FF}, {0x3100, 0x312F},
      {0x3130, 0x318F}, {0x31A0, 0x31B7}, {0x3200, 0x32FF}, {0x3400, 0x9FFF}, {0xA000, 0xA4CF},
      {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFF00, 0xFFEF},
  };
  for (const auto& r : ranges)
    if (ch >= r.from && ch <= r.to) return true;
  return false;
}

bool Uni_isCJKalnum(char16_t ch) {
  // Hangzhou numerals.
  return Uni_isCJKalpha(ch) || (ch >= 0x3021 && ch <= 0x3029) || (ch >= 0x3038 && ch <= 0x303A);
}

bool Uni_containsCJKalnum(const char16_t* text) {
  if (!text) return false;
  for (; *text; text++)
    if (Uni_isCJKalnum(*text)) return true;
  return false;
}

// These tests see one unit at a time, so a character beyond 16 bits arrives as two surrogates,
// neither of which is a letter. ICU's answers don't depend on the C locale.
bool IsLowerCase(char16_t ch) { return u_islower(ch); }
bool IsUpperCase(char16_t ch) { return u_isupper(ch); }
bool IsAlphabetic(char16_t ch) { return u_isalpha(ch); }
bool IsAlphanumeric(char16_t ch) { return u_isalnum(ch); }
// ICU maps one character to one character here, so text keeps its length; a result that would not
// fit in one unit leaves ch unchanged.
char16_t Uni_toupper(char16_t ch) { return static_cast<char16_t>(u_toupper(ch) <= 0xFFFF ? u_toupper(ch) : ch); }
char16_t Uni_tolower(char16_t ch) { return static_cast<char16_t>(u_tolower(ch) <= 0xFFFF ? u_tolower(ch) : ch); }

bool Uni_isvowel(char16_t ch) {
  switch (ch) {
    case u'a':
    case u'e':
    case u'i':
    case u'o':
    case u'u':
    case u'A':
    case u'E':
    case u'I':
    case u'O':
    case u'U': return true;
    default: break;
  }
  // Accented letters go by range. The gaps matter: 0xE7 (ç) falls between 0xE0 to 0xE6 and 0xE8 to
  // 0xEF, so it is no vowel.
  static const struct {
    char16_t from, to;
  } ranges[] = {
      {0x00C0, 0x00C6}, {0x00C8, 0x00CF}, {0x00D2, 0x00D6}, {0x00D8, 0x00DC}, {0x00E0, 0x00E6},
      {0x00E8, 0x00EF}, {0x00F2, 0x00F6}, {0x00F8, 0x00FC}, {0x0100, 0x0105}, {0x0112, 0x011B},
      {0x0128, 0x0130}, {0x014C, 0x0153}, {0x0168, 0x0173}, {0x01A0, 0x01FF},
  };
  for (const auto& r : ranges)
    if (ch >= r.from && ch <= r.to) return true;
  return false;
}

// ---- Search ----

bool stringContains(const char16_t* text, const char16_t* find, TextMatch match, int* pos) {
  const bool caseSensitive = match.caseSensitive, wholeWord = match.wholeWord;
  if (!text || !find) return false;
  long textLength = static_cast<long>(Uni_strlen(text));
  long findLength = static_cast<long>(Uni_strlen(find));
  // pos is both the index to start from and, on success, the index of the match; a failed search
  // leaves it alone. To find the next match the caller must advance it, or the same one is found
  // again.
  long start = pos && *pos > 0 ? *pos : 0;
  if (findLength > textLength) return false;
  for (long i = start; i <= textLength - findLength; i++) {
    int cmp = caseSensitive ? _Uni_strncmp(text + i, find, findLength) : _Uni_strnicmp(text + i, find, findLength);
    if (cmp != 0) continue;
    if (wholeWord) {
      // Only letters spoil a whole word; digits and punctuation count as borders. Searching "part
      // art" for "art" rejects index 1 because of the p and accepts 5.
      if (i > 0 && IsAlphabetic(text[i - 1])) continue;
      // At the last possible i this reads the terminator, which is not a letter, so the index
      // stays within the text.
      if (IsAlphabetic(text[i + findLength])) continue;
    }
    if (pos) *pos = static_cast<int>(i);
    return true;
  }
  return false;
}

// Collects runs of digits as numbers, at most max of them, and returns how many were stored: "Op.
// 27 No. 2" gives 27 and 2. A minus sign is skipped like any other unit.
int integersInString(const char16_t* text, int* values, int max) {
  constexpr int kMaxDigitsRead = 16;  // digits of one run that are read
  if (!text || !values) return 0;
  int found = 0;
  const char16_t* p = text;
  while (*p && found < max) {
    if (*p < u'0' || *p > u'9') {
      p++;
      continue;
    }
    char digits[kMaxDigitsRead + 1];
    int n = 0;
    while (*p >= u'0' && *p <= u'9') {
      // Sixteen digits can't overflow a long long. Further digits are still consumed, so that the
      // rest of a long run is not taken for another number.
      if (n < kMaxDigitsRead) digits[n++] = static_cast<char>(*p);
      p++;
    }
    digits[n] = 0;
    long long value = std::strtoll(digits, nullptr, 10);
    if (value > INT_MAX) value = INT_MAX;
    values[found++] = static_cast<int>(value);
  }
  return found;
}
