// Tests of the 16-bit formatter: the format letters it supports, the ones it
// refuses (with their alert), "%%", and the bounds of output and format.
#include "runtime/text.h"

#include "platform/alerts.h"
#include "runtime/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>

namespace {

// Must equal the formatter's own message, which is private to its source file. If the two differ,
// UnsupportedAlerts() stays at 0 and the tests that expect one alert fail.
constexpr char16_t kUnsupported[] = u"Unsupported Format passed in to fb_swprintf";

std::string Utf8Of(const std::u16string& s) { return Uni_ToUTF8(s); }

class FormatTest : public ::testing::Test {
 protected:
  // The alert history lives outside the fixture, so each test empties it first to keep its counts
  // its own.
  void SetUp() override {
    Alert_ClearHistory();
    Alert_ClearAnswers();
  }
  int UnsupportedAlerts() const {
    int n = 0;
    for (const AlertRecord& a : Alert_History())
      if (a.kind == AlertKind::Stop && a.resourceId == 129 && a.params[0] == kUnsupported) n++;
    return n;
  }
};

struct Case {
  const char* what;
  std::u16string result;
  std::u16string expected;
};

TEST_F(FormatTest, FormatsEachLetterAsTheCLibraryDoesAndInsertsTextWhole) {
  char16_t b[256];
  // Each call overwrites b, so the result is returned as a copy. Taking the arguments by value
  // turns literals into pointers, as a variadic call needs.
  auto f = [&](auto... args) {
    _Uni_sprintf(b, 256, args...);
    return std::u16string(b);
  };
  const char16_t* cat = u"cat";
  // The whole table is formatted before the first check, so one alert count at the end covers
  // every row. In "a%5%b" the second "%" ends the specifier and the 5 is dropped; 0x10041 masked
  // to 16 bits is 0x41, "A".
  const Case cases[] = {
      {"two integers", f(u"%d of %d", 3, 7), u"3 of 7"},
      {"i and negative", f(u"%i", -42), u"-42"},
      {"octal", f(u"%o", 8), u"10"},
      {"unsigned of -1", f(u"%u", -1), u"4294967295"},
      {"hex lower and upper", f(u"%x %X", 255, 255), u"ff FF"},
      {"flags and width", f(u"[%+05d|%-4d]", 42, 7), u"[+0042|7   ]"},
      {"fixed with width", f(u"%5.2f", 3.14159), u" 3.14"},
      {"exponent", f(u"%e", 1234.5), u"1.234500e+03"},
      {"upper exponent", f(u"%.1E", 0.5), u"5.0E-01"},
      {"general", f(u"%g %G", 0.0001, 1e20), u"0.0001 1E+20"},
      {"upper fixed", f(u"%.0F", 2.0), u"2"},
      {"text inserted whole", f(u"<%s>", cat), u"<cat>"},
      {"text width ignored", f(u"<%10s>", cat), u"<cat>"},
      {"text precision ignored", f(u"<%.1s>", cat), u"<cat>"},
      {"non-Latin text", f(u"%s!", u"日本"), u"日本!"},
      {"one unit", f(u"%c%c", u'é', 0x10041), u"éA"},
      {"unit width ignored", f(u"[%5c]", u'x'), u"[x]"},
      {"percent", f(u"100%%"), u"100%"},
      {"percent after flags", f(u"a%5%b"), u"a%b"},
      {"lone percent at the end", f(u"abc%"), u"abc"},
      {"specifier cut by the end", f(u"abc%5"), u"abc"},
      {"no arguments", f(u"plain"), u"plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8Of(c.result), Utf8Of(c.expected)) << c.what;
  EXPECT_EQ(UnsupportedAlerts(), 0);
}

TEST_F(FormatTest, PointerIsFormattedByTheCLibrary) {
  char16_t b[64];
  int x = 0;
  _Uni_sprintf(b, 64, u"%p", static_cast<void*>(&x));
  std::u16string s(b);
  // The address differs between runs, so only the "0x" prefix and at least one digit after it can
  // be checked.
  ASSERT_GE(s.size(), 3u);
  EXPECT_EQ(s.substr(0, 2), u"0x");
}

TEST_F(FormatTest, RefusesUnsupportedLettersKeepingTheirTextAndSkippingOneArgument) {
  char16_t b[256];
  // Formats, then counts the alerts that formatting raised.
  auto f = [&](auto... args) {
    // Cleared on each call, so the count returned belongs to this format alone.
    Alert_ClearHistory();
    _Uni_sprintf(b, 256, args...);
    return std::make_pair(std::u16string(b), UnsupportedAlerts());
  };
  struct Refused {
    const char* what;
    std::pair<std::u16string, int> result;
    std::u16string expected;
  };
  // In "%hd|%d" the specifier ends at "h": "%h" is kept and the 1 skipped, "d|" is plain text, and
  // "%d" takes the 2. "%*d" is refused whole and skips just the 5, leaving 9 for the next
  // specifier.
  const Refused cases[] = {
      {"length modifier l", f(u"%ld", 5), u"%ld"},
      {"length modifier h then a number", f(u"%hd|%d", 1, 2), u"%hd|2"},
      {"unknown letter skips its argument", f(u"%z %d", 1, 2), u"%z 2"},
      {"star width", f(u"%*d|%d", 5, 9), u"%*d|9"},
      {"argument position", f(u"%2$d|%d", 5, 9), u"%2$d|9"},
      {"upper S", f(u"%S", 1), u"%S"},
  };
  for (const Refused& c : cases) {
    EXPECT_EQ(Utf8Of(c.result.first), Utf8Of(c.expected)) << c.what;
    EXPECT_EQ(c.result.second, 1) << c.what;
  }
}

TEST_F(FormatTest, PercentNNeverWritesThroughItsArgument) {
  char16_t b[64];
  int target = 12345;
  _Uni_sprintf(b, 64, u"ab%ncd", &target);
  EXPECT_EQ(target, 12345);
  EXPECT_EQ(Utf8Of(b), "ab%ncd");
  EXPECT_EQ(UnsupportedAlerts(), 1);
}

TEST_F(FormatTest, UnsupportedLetterOffTheMainThreadFormatsButShowsNothing) {
  char16_t b[64];
  std::thread worker([&] { _Uni_sprintf(b, 64, u"%q%d", 1, 2); });
  // The worker writes b by reference, so it must finish before b is read.
  worker.join();
  EXPECT_EQ(Utf8Of(b), "%q2");
  EXPECT_EQ(UnsupportedAlerts(), 0);
}

TEST_F(FormatTest, OutputIsCutAtSizeAndAlwaysTerminated) {
  char16_t b[16];
  // Filled with a nonzero unit so that a missing terminator cannot pass unnoticed.
  for (char16_t& u : b) u = u'#';
  _Uni_sprintf(b, 6, u"%s", u"abcdefgh");
  EXPECT_EQ(Utf8Of(b), "abcde");

  // The return value of swprintf is ignored, so this relies on the C library leaving the leading
  // digits in its 4-unit buffer when 123456 does not fit.
  _Uni_sprintf(b, 4, u"%d", 123456);
  EXPECT_EQ(Utf8Of(b), "123");

  _Uni_sprintf(b, 1, u"abc");
  EXPECT_EQ(b[0], 0);

  // Size 0 returns before the output limit, size - 1, is computed; that subtraction would wrap
  // around.
  b[0] = u'#';
  _Uni_sprintf(b, 0, u"abc");
  EXPECT_EQ(b[0], u'#') << "size 0 writes nothing";
}

TEST_F(FormatTest, FormatIsReadOnlyUpToSizeUnits) {
  // A 300-unit format with size 256: reading stops at unit 256, output at 255.
  std::u16string format(300, u'x');
  // Index 255 is the last unit read. The search for a letter then reaches 256, equal to size, so
  // formatting ends and the 7 is not consumed.
  format[255] = u'%';  // a specifier cut off by the size limit
  format[256] = u'd';
  char16_t b[300];
  _Uni_sprintf(b, 256, format.c_str(), 7);
  EXPECT_EQ(std::u16string(b), std::u16string(255, u'x'));
}

TEST_F(FormatTest, VsprintfCutsItsFormatAt511Units) {
  std::u16string format(600, u'y');
  format[520] = u'%';
  format[521] = u'd';
  // Larger than the format, so the cut at 511 can come only from the 512-unit working copy; the
  // "%d" at 520 lies beyond it and the 9 is never read.
  std::u16string out(700, u'\0');
  auto call = [&](const char16_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    _Uni_vsprintf(out.data(), 700, fmt, args);
    va_end(args);
  };
  call(format.c_str(), 9);
  EXPECT_EQ(std::u16string(out.c_str()), std::u16string(511, u'y'));
}

TEST_F(FormatTest, FileFormattersWriteNothing) { EXPECT_EQ(fb_fwprintf(stdout, u"%d", 1), -1); }

}  // namespace
