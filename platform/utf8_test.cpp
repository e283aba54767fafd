// Tests of the UTF-8 and UTF-16 converter: what counts as valid UTF-8, and
// that surrogate pairs and lone surrogates cross over correctly.
#include "platform/utf8.h"

#include <gtest/gtest.h>

namespace {

// Checks the converter by tables and by a round trip: single sequences are decoded from offset 0,
// a mixed string goes to UTF-8 and back, and unpaired surrogates are converted in the middle,
// alone and at the end.
TEST(Utf8, DecodesValidSequencesAndRejectsDamagedOnes) {
  struct Case {
    const char* shows;
    std::string bytes;
    std::size_t length;  // 0: not valid
    char32_t cp;
  } cases[] = {
      {"ASCII", "A", 1, U'A'},
      {"two bytes", "\xC3\xA9", 2, U'é'},
      {"three bytes", "\xE2\x99\xAA", 3, U'♪'},
      {"four bytes", "\xF0\x9D\x84\x9E", 4, U'\U0001D11E'},
      {"only the first code point", "\xC3\xA9z", 2, U'é'},
      {"a stray continuation byte", "\x80", 0, 0},
      {"a byte that starts nothing", "\xFF", 0, 0},
      {"cut short at the end", "\xE2\x99", 0, 0},
      {"a missing continuation byte",
       "\xE2"
       "A"
       "\xAA",
       0, 0},
      {"overlong two bytes", "\xC0\xAF", 0, 0},
      {"overlong three bytes", "\xE0\x80\xAF", 0, 0},
      {"a surrogate", "\xED\xA0\x80", 0, 0},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
  };
  for (const Case& c : cases) {
    char32_t cp = 0;
    EXPECT_EQ(Utf8_Decode(c.bytes, 0, cp), c.length) << c.shows;
    // A refused sequence leaves cp without a meaning, so only its length of 0 is checked.
    if (c.length) {
      EXPECT_EQ(cp, c.cp) << c.shows;
    }
  }
}

TEST(Utf8, CrossesToUtf16AndBack) {
  const std::u16string text = u"a é ♪ \U0001D11E";
  std::string utf8 = Utf8_FromUtf16(text);
  EXPECT_EQ(utf8, "a \xC3\xA9 \xE2\x99\xAA \xF0\x9D\x84\x9E");

  std::u16string back;
  // The loop advances by the decoded length, so the assertion on it must end the test at 0, or i
  // would stand still for ever.
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    std::size_t length = Utf8_Decode(utf8, i, cp);
    ASSERT_GT(length, 0u) << "at byte " << i;
    Utf8_AppendUtf16(back, cp);
    i += length;
  }
  EXPECT_EQ(back, text);
}

TEST(Utf8, LoneSurrogatesBecomeTheReplacementCharacter) {
  // The expected text is split before b because a hex escape takes in every hex digit after it,
  // and b is one.
  EXPECT_EQ(Utf8_FromUtf16(std::u16string(u"a") + char16_t(0xD834) + u"b"),
            "a\xEF\xBF\xBD"
            "b");
  // A low surrogate with nothing before it.
  EXPECT_EQ(Utf8_FromUtf16(std::u16string(1, char16_t(0xDD1E))), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf8_FromUtf16(std::u16string(1, char16_t(0xD834))), "\xEF\xBF\xBD") << "a high surrogate at the end";
}

}  // namespace
