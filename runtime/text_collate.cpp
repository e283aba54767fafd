// Comparisons of 16-bit text through the ICU collator of the user's locale.
//
// Three strengths are used:
//   case-insensitive   _Uni_stricmp, _Uni_stricoll, _Uni_strnicmp, _stricmp:
//                      case and width ignored, accents and punctuation count;
//   case-sensitive     _Uni_strcoll, _Uni_strncmp: case and accents count,
//                      punctuation is ignored;
//   default            String::Compare: case, accents and punctuation count.
// Collators are made once per thread and kept (ICU collators are not safe to
// share between threads while in use).
#include "runtime/text.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <cstring>
#include <memory>
#include <string>

namespace {

enum CollatorKind { kCaseInsensitive, kCaseSensitive, kDefault, kCollatorKinds };

struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};

UCollator* MakeCollator(CollatorKind kind) {
  // The POSIX locale has no collation of its own: use the root order.
  const char* locale = uloc_getDefault();
  if (!locale || std::strcmp(locale, "en_US_POSIX") == 0 || std::strcmp(locale, "c") == 0) locale = "";
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = ucol_open(locale, &status);
  if (U_FAILURE(status)) {
    status = U_ZERO_ERROR;
    collator = ucol_open("", &status);
    if (U_FAILURE(status)) return nullptr;
  }
  status = U_ZERO_ERROR;
  ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
  if (kind == kCaseInsensitive) {
    ucol_setStrength(collator, UCOL_SECONDARY);
    ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
  } else if (kind == kDefault) {
    ucol_setStrength(collator, UCOL_TERTIARY);
    ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
  } else {
    ucol_setStrength(collator, UCOL_TERTIARY);
    ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, &status);
  }
  return collator;
}

UCollator* Collator(CollatorKind kind) {
  thread_local std::unique_ptr<UCollator, CollatorCloser> collators[kCollatorKinds];
  if (!collators[kind]) collators[kind].reset(MakeCollator(kind));
  return collators[kind].get();
}

size_t BoundedLength(const char16_t* text, size_t n) {
  size_t length = 0;
  if (text)
    while (length < n && text[length]) length++;
  return length;
}

int CompareWith(CollatorKind kind, const char16_t* a, size_t aLength, const char16_t* b, size_t bLength) {
  UCollator* collator = Collator(kind);
  const UChar* ua = reinterpret_cast<const UChar*>(a ? a : u"");
  const UChar* ub = reinterpret_cast<const UChar*>(b ? b : u"");
  if (!collator) {
    // No collator: plain unit order.
    int cmp = std::u16string_view(a ? a : u"", aLength).compare(std::u16string_view(b ? b : u"", bLength));
    return cmp < 0 ? -1 : cmp > 0 ? 1 : 0;
  }
  UCollationResult result =
      ucol_strcoll(collator, ua, static_cast<int32_t>(aLength), ub, static_cast<int32_t>(bLength));
  return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

}  // namespace

int Uni_CompareDefault(const char16_t* a, size_t aLength, const char16_t* b, size_t bLength) {
  return CompareWith(kDefault, a, aLength, b, bLength);
}

int _Uni_stricmp(const char16_t* a, const char16_t* b) {
  return CompareWith(kCaseInsensitive, a, Uni_strlen(a), b, Uni_strlen(b));
}

int _Uni_stricoll(const char16_t* a, const char16_t* b) { return _Uni_stricmp(a, b); }

int _Uni_strnicmp(const char16_t* a, const char16_t* b, size_t n) {
  return CompareWith(kCaseInsensitive, a, BoundedLength(a, n), b, BoundedLength(b, n));
}

int _Uni_strncmp(const char16_t* a, const char16_t* b, size_t n) {
  return CompareWith(kCaseSensitive, a, BoundedLength(a, n), b, BoundedLength(b, n));
}

int _Uni_strcoll(const char16_t* a, const char16_t* b) {
  return CompareWith(kCaseSensitive, a, Uni_strlen(a), b, Uni_strlen(b));
}

int _stricmp(const char* a, const char* b) {
  // Both decodings use the same per-thread result: keep the first aside.
  std::u16string first = AnsiToUnicode(a, 0);
  return _Uni_stricmp(first.c_str(), AnsiToUnicode(b, 0));
}

int _strnicmp(const char* a, const char* b, size_t n) {
  std::string aa = a ? std::string(a, strnlen(a, n)) : std::string();
  std::string bb = b ? std::string(b, strnlen(b, n)) : std::string();
  return _stricmp(aa.c_str(), bb.c_str());
}
