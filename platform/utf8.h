// UTF-8 and UTF-16, the two encodings the program's text meets on Linux:
// 16-bit text inside the program, UTF-8 in files, paths and the libraries
// (GLib, Pango, the resource files). The one converter that the platform
// layer and runtime/text.h (Uni_ToUTF8, Uni_FromUTF8) both use.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Decodes the code point that starts at text[at] into cp and returns its
// length in bytes; 0 when the bytes there are not valid UTF-8 (a stray or
// missing continuation byte, an overlong form, a surrogate, or a value past
// U+10FFFF). at must be less than text.size().
std::size_t Utf8_Decode(std::string_view text, std::size_t at, char32_t& cp);

// Appends cp as one unit or a surrogate pair.
void Utf8_AppendUtf16(std::u16string& out, char32_t cp);

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8_FromUtf16(std::u16string_view text);
