// The printf-style formatter for 16-bit text (fb_vswprintf and the entry
// points _Uni_sprintf / _Uni_vsprintf through which every message of the
// program is formatted).
//
// A specifier runs from "%" to the first ASCII letter, which is its
// conversion letter (so length modifiers are letters of their own and are
// refused). Numbers go through the C library's wide formatter one
// specifier at a time; "c" and "s" are inserted directly. "n" is refused:
// it would make the formatter write through an argument. A "*" width or
// precision and a "$" argument position are refused too: each conversion
// consumes exactly one argument, and the C library must not read others.
#include "runtime/errors.h"
#include "runtime/text.h"

#include <cwchar>
#include <vector>

namespace {

constexpr char16_t kUnsupportedFormat[] = u"Unsupported Format passed in to fb_swprintf";
constexpr size_t kVsprintfFormatUnits = 512;  // _Uni_vsprintf's working copy of the format

bool IsAsciiLetter(char16_t u) { return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z'); }

class Output {
 public:
  Output(char16_t* dst, unsigned long size) : m_dst(dst), m_limit(size - 1) {}
  void Put(char16_t u) {
    if (m_used < m_limit) m_dst[m_used++] = u;
  }
  void Put(const wchar_t* wide) {
    for (; *wide; wide++) Put(static_cast<char16_t>(*wide & 0xFFFF));
  }
  void Finish() { m_dst[m_used] = 0; }
  int Used() const { return static_cast<int>(m_used); }

 private:
  char16_t* m_dst;
  unsigned long m_limit;
  unsigned long m_used = 0;
};

// Formats one specifier with the C library's wide formatter.
template <typename Value>
void FormatWithLibrary(Output& out, const char16_t* spec, size_t specLength, unsigned long size, Value value) {
  std::vector<wchar_t> format(specLength + 1);
  for (size_t k = 0; k < specLength; k++) format[k] = static_cast<wchar_t>(spec[k]);
  format[specLength] = 0;
  size_t capacity = size < 2 ? 2 : size;
  std::vector<wchar_t> result(capacity, 0);
  std::swprintf(result.data(), capacity, format.data(), value);
  result[capacity - 1] = 0;
  out.Put(result.data());
}

void Unsupported(Output& out, const char16_t* spec, size_t specLength) {
  Error_Report(0, kUnsupportedFormat);
  for (size_t k = 0; k < specLength; k++) out.Put(spec[k]);
}

}  // namespace

int fb_vswprintf(char16_t* dst, unsigned long size, const char16_t* fmt, va_list args) {
  if (!dst || size == 0) return 0;
  Output out(dst, size);
  if (!fmt) {
    out.Finish();
    return 0;
  }
  va_list ap;
  va_copy(ap, args);
  unsigned long i = 0;
  while (i < size && fmt[i]) {
    if (fmt[i] != u'%') {
      out.Put(fmt[i++]);
      continue;
    }
    unsigned long end = i + 1;
    bool star = false;  // a "*" or "$": more than one argument
    while (end < size && fmt[end] && fmt[end] != u'%' && !IsAsciiLetter(fmt[end])) {
      star = star || fmt[end] == u'*' || fmt[end] == u'$';
      end++;
    }
    if (end >= size || !fmt[end]) break;  // cut short before its letter: the format ends here
    if (fmt[end] == u'%') {
      out.Put(u'%');
      i = end + 1;
      continue;
    }
    const char16_t* spec = fmt + i;
    size_t specLength = end - i + 1;
    char16_t letter = fmt[end];
    if (star) {
      (void)va_arg(ap, int);
      Unsupported(out, spec, specLength);
      i = end + 1;
      continue;
    }
    switch (letter) {
      case u'd':
      case u'i':
      case u'o': FormatWithLibrary(out, spec, specLength, size, va_arg(ap, int)); break;
      case u'u':
      case u'x':
      case u'X': FormatWithLibrary(out, spec, specLength, size, va_arg(ap, unsigned)); break;
      case u'e':
      case u'E':
      case u'f':
      case u'F':
      case u'g':
      case u'G': FormatWithLibrary(out, spec, specLength, size, va_arg(ap, double)); break;
      case u'p': FormatWithLibrary(out, spec, specLength, size, va_arg(ap, void*)); break;
      case u'c': out.Put(static_cast<char16_t>(va_arg(ap, int) & 0xFFFF)); break;
      case u's': {
        const char16_t* text = va_arg(ap, const char16_t*);
        if (!text) text = u"(null)";
        for (; *text; text++) out.Put(*text);
        break;
      }
      default:  // "n", length modifiers and every other letter
        (void)va_arg(ap, int);
        Unsupported(out, spec, specLength);
        break;
    }
    i = end + 1;
  }
  va_end(ap);
  out.Finish();
  return out.Used();
}

int fb_swprintf(char16_t* dst, unsigned long size, const char16_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = fb_vswprintf(dst, size, fmt, args);
  va_end(args);
  return n;
}

int _Uni_vsprintf(char16_t* dst, unsigned long size, const char16_t* fmt, va_list args) {
  char16_t format[kVsprintfFormatUnits];
  Uni_strncpy(format, fmt, kVsprintfFormatUnits);
  return fb_vswprintf(dst, size, format, args);
}

int _Uni_sprintf(char16_t* dst, unsigned long size, const char16_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = fb_vswprintf(dst, size, fmt, args);
  va_end(args);
  return n;
}

int fb_vfwprintf(FILE*, const char16_t*, va_list) { return -1; }

int fb_fwprintf(FILE*, const char16_t*, ...) { return -1; }
