// Tests of the string classes: sharing and reference counts (also across
// threads), equality, search, building, numbers and the conversions.
#include "runtime/strings.h"

#include "runtime/text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Turns 16-bit text into a std::string, so expected values can be plain UTF-8 literals and a
// failed check prints readable text.
std::string Utf8(const String& s) { return Uni_ToUTF8(s.c_str()); }

TEST(Strings, CopiesShareOneBodyAndStayIndependent) {
  String a(u"tune");
  EXPECT_EQ(a.RefCount(), 1);
  {
    String b = a;
    EXPECT_TRUE(b.SharesBodyWith(a));
    EXPECT_EQ(a.RefCount(), 2);
    // Appending gives b a new body and drops its hold on the shared one, so a's count falls from 2
    // to 1 while b is still alive.
    b += u'!';
    EXPECT_EQ(Utf8(b), "tune!");
    EXPECT_EQ(Utf8(a), "tune");
    EXPECT_EQ(a.RefCount(), 1);
  }
  // Both sides are the same object here. An assignment that released its own body before taking
  // the other's would bring the count from 1 to 0 and free the text it is about to keep.
  String& self = a;
  a = self;
  EXPECT_EQ(a.RefCount(), 1) << "self-assignment leaves the count unchanged";
}

TEST(Strings, EmptyStringsShareTheBlankBody) {
  // The cast selects the constructor that takes text, since a bare nullptr would match the one
  // that takes a body equally well. A count of 0 gives empty text whatever the pointer holds.
  String a, b(u""), c(static_cast<const char16_t*>(nullptr)), d(u"xyz", 0);
  EXPECT_TRUE(a.SharesBodyWith(b));
  EXPECT_TRUE(a.SharesBodyWith(c));
  EXPECT_TRUE(a.SharesBodyWith(d));
  // Start 5 lies past the length of 4, which yields the blank body and not an error.
  EXPECT_TRUE(String(u"abcd").Substr(5, 3).SharesBodyWith(String::Empty()));
  EXPECT_EQ(a.Length(), 0u);
  EXPECT_EQ(a.At(0), 0);
}

TEST(Strings, ReferenceCountsSurviveSharingAcrossThreads) {
  // Copies made and dropped on many threads at once must leave the count
  // exact: a lost update would free the body under its holders.
  String shared(u"shared between threads");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++) {
    threads.emplace_back([&shared] {
      // Each pass takes two references and drops both at the end of its scope. With eight threads
      // the count moves between 1 and 17, through 320000 increments and as many decrements.
      for (int i = 0; i < 20000; i++) {
        String copy = shared;
        String another(copy);
        (void)another.Length();
      }
    });
  }
  // The count is exact only once every thread has finished, and a std::thread destroyed while
  // still joinable ends the process.
  for (auto& th : threads) th.join();
  EXPECT_EQ(shared.RefCount(), 1);
  EXPECT_EQ(Utf8(shared), "shared between threads");
}

TEST(Strings, EqualityUsesHashLengthAndCollation) {
  // Building both strings from one array gives equal text in two separate bodies, so equality has
  // to compare contents and can't rest on the body pointer.
  const char16_t units[] = u"Flute";
  String a(units), b(units);
  EXPECT_FALSE(a.SharesBodyWith(b));
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == u"Flute");
  EXPECT_TRUE(a != u"flute");
  EXPECT_TRUE(a.CaseInsensitiveEquals(u"FLUTE"));
  EXPECT_TRUE(String(u"a-b") != String(u"ab")) << "punctuation counts in equality";
  EXPECT_TRUE(String(u"a-b") != u"ab");
  EXPECT_LT(String(u"apple"), String(u"banana"));
  // The hash is an xor of units, here 0x78 ^ 0x79 = 1. "yx" would give the same value, so equal
  // hashes alone don't prove equal text.
  EXPECT_EQ(String(u"xy").Hash(), static_cast<uint32_t>(u'x' ^ u'y'));
  EXPECT_EQ(AnsiString("\xFF").Hash(), 0xFFFFFFFFu) << "8-bit units are sign-extended";
}

TEST(Strings, EmbeddedZeroCutsTheText) {
  const char16_t units[] = {u'a', 0, u'b'};
  // The count of 3 is only an upper limit: copying stops at the zero in second place, which keeps
  // Length() in step with the terminator.
  String s(units, 3);
  EXPECT_EQ(s.Length(), 1u);
}

TEST(Strings, SearchReturnsIndicesOrMinusOne) {
  String abab(u"abab");
  // The result counts from the beginning of the text, not from the start argument: the b found
  // from index 2 is at 3.
  EXPECT_EQ(abab.Find(2, u'b'), 3);
  EXPECT_EQ(abab.Find(String(u"ba")), 1);
  EXPECT_EQ(abab.FindFinal(u'a'), 2);
  EXPECT_EQ(abab.Find(u'z'), -1);
  String nine(u"123456789");
  // A start equal to the length, or a negative one, finds nothing; it is not moved into range.
  EXPECT_EQ(nine.Find(9, u'1'), -1);
  EXPECT_EQ(nine.Find(-1, u'1'), -1);
  String spaced(u"ab c\td");
  EXPECT_EQ(spaced.FindWhitespace(0), 2);
  // The space is at 2 and the tab at 4. The start index itself is tested too, so going on past a
  // match means starting one further.
  EXPECT_EQ(spaced.FindWhitespace(3), 4);
  EXPECT_EQ(spaced.FindNonWhitespace(2), 3);
  EXPECT_EQ(*String::FindString(u"hello", u"ll"), u'l');
  EXPECT_EQ(String::FindString(u"hello", u"lo!"), nullptr);
  EXPECT_EQ(AnsiString::FindLastChar("a/b/c", '/') - "a/b/c", 3);
}

// One row of a table-driven test. The text in what is printed on failure, and expected is UTF-8.
struct BuildCase {
  const char* what;
  String result;
  const char* expected;
};

TEST(Strings, BuildingOperations) {
  String abc(u"abc");
  const BuildCase cases[] = {
      {"concatenation", abc + u"de" + u'f', "abcdef"},
      {"substring clipped", abc.Substr(1, 100), "bc"},
      {"substring to the end", abc.Substr(2), "c"},
      {"replace unit", String(u"a.b.c").Replace(u'.', u'/'), "a/b/c"},
      {"replace %1 is not a number match", String(u"%1 and %10").Replace(String(u"%1"), String(u"X")), "X and X0"},
      {"replace does not overlap", String(u"aaaa").Replace(String(u"aa"), String(u"b")), "bb"},
      {"replace to nothing", String(u"xx").Replace(String(u"x"), String()), ""},
      {"carriage returns removed", String(u"a\rb\r\n").RemoveCarriageReturns(), "ab\n"},
      {"whitespace stripped", String(u" a\tb\nc ").StripWhiteSpace(), "abc"},
      {"trim", String(u" a b ").Trim(), "a b"},
      {"trim of only whitespace", String(u" \t\r\n").Trim(), ""},
      {"upper", String(u"Noël").ToUpper(), "NOËL"},
      {"lower", String(u"ÉCOLE").ToLower(), "école"},
      {"repeated unit", String(u'-', 3), "---"},
  };
  for (const BuildCase& c : cases) EXPECT_EQ(Utf8(c.result), c.expected) << c.what;

  String unchanged(u"abc");
  // When nothing is replaced the result shares the original body, so no new text is built. An
  // empty search text counts as not found.
  EXPECT_TRUE(unchanged.Replace(u'z', u'y').SharesBodyWith(unchanged));
  EXPECT_TRUE(unchanged.Replace(String(u"zz"), String(u"y")).SharesBodyWith(unchanged));
  EXPECT_TRUE(unchanged.Replace(String(), String(u"y")).SharesBodyWith(unchanged));
  EXPECT_EQ(std::string(AnsiString("  ab  ").Trim().c_str()), "ab");
}

TEST(Strings, NumbersToAndFromText) {
  // Stripping works on the formatted digits: 2.500 becomes 2.5, and 2.000 loses its zeros and then
  // the point. With no decimals, 20 has no point, so its zero must stay.
  const BuildCase cases[] = {
      {"int", String::From(-12), "-12"},
      {"unsigned", String::From(4000000000u), "4000000000"},
      {"strip trailing zeros", String::From(2.5, 3, true), "2.5"},
      {"strip the point too", String::From(2.0, 3, true), "2"},
      {"no point: nothing stripped", String::From(20.0, 0, true), "20"},
      {"kept without strip", String::From(2.0, 2, false), "2.00"},
      {"float", String::From(0.25f, 2, false), "0.25"},
      {"bool", String::From(true) + String::From(false), "10"},
  };
  for (const BuildCase& c : cases) EXPECT_EQ(Utf8(c.result), c.expected) << c.what;

  // Leading blanks are skipped and reading stops at the first unit that can't belong to the
  // number. Text without a number gives 0, and a value too large for an int stops at 2147483647.
  EXPECT_EQ(String(u"  -42xyz").To(), -42);
  EXPECT_EQ(String(u"abc").To(), 0);
  EXPECT_EQ(String(u"99999999999").To(), 2147483647);
  EXPECT_FLOAT_EQ(String(u" 3.5e1 beats").ToFloat(), 35.0f);

  // Reading stops at the first unit that is not a hex digit, so 1G gives 1. Nine digits exceed 32
  // bits and give -1. 1a2b is 4096 + 2560 + 32 + 11 = 6699.
  struct Hex {
    const char16_t* text;
    int value;
  } hex[] = {{u"ff", 255}, {u"1G", 1}, {u"123456789", -1}, {u"1a2b", 6699}, {u"", 0}};
  for (const Hex& h : hex) EXPECT_EQ(String(h.text).HexToDec(), h.value) << Uni_ToUTF8(h.text);
  // The 2 is no binary digit, so only 101 is read, which is 5.
  EXPECT_EQ(String(u"1012").BinToDec(), 5);
  EXPECT_TRUE(String(u"0123").Numeric());
  EXPECT_FALSE(String(u"01a").Numeric());
}

TEST(Strings, CharacterClassesFollowTheApplicationEncoding) {
  EXPECT_TRUE(String::Alpha(u'é'));
  EXPECT_FALSE(String::Alpha(u'日')) << "not in Mac Roman";
  EXPECT_TRUE(String::IsSpace(u'\t'));
  EXPECT_TRUE(AnsiString::Alpha('\x8E')) << "Mac Roman é";
  EXPECT_EQ(AnsiString::ElementToUpper('\x8E'), '\x83');
  EXPECT_TRUE(AnsiString::Numeric('7'));
  EXPECT_FALSE(AnsiString::AlphaNumeric('-'));
}

TEST(Strings, LengthPrefixedAndCStringsRespectTheirBuffers) {
  String s(u"Garçon");
  unsigned char p[4];
  EXPECT_EQ(s.GetPString(p, 1), nullptr);
  // Of the four bytes one holds the length, which leaves three for text.
  ASSERT_EQ(s.GetPString(p, 4), p);
  EXPECT_EQ(p[0], 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p + 1), 3), "Gar");

  char c[5];
  EXPECT_EQ(s.GetCString(c, 0), nullptr);
  // One of the five bytes is for the terminator, so four characters fit.
  ASSERT_EQ(s.GetCString(c, 5), c);
  EXPECT_STREQ(c, "Gar\x8D") << "ç in Mac Roman";

  std::u16string longText(400, u'q');
  unsigned char big[256];
  // ToMultibyte takes no buffer size, so the caller provides 256 bytes. The 400 units are cut to
  // 254, a count that still fits the length byte.
  EXPECT_EQ(String(longText.c_str()).ToMultibyte(big), 254);
  EXPECT_EQ(big[0], 254);
  String back;
  back.FromMultibyte(big);
  EXPECT_EQ(back.Length(), 254u);

  // The length goes in as the room available and comes back as the bytes written. All three bytes
  // are used here, so there is no terminator.
  int len = 3;
  char three[3];
  s.CopyToBuffer(three, len, kCodePageMacRoman);
  EXPECT_EQ(len, 3);
}

TEST(Strings, FourCharacterCodes) {
  // The first character lands in the highest byte: T is 0x54, Q is 0x51, and two pad spaces of
  // 0x20 fill the rest. Longer text is cut after four characters.
  EXPECT_EQ(String(u"TQ").GetAsOSType(' '), 0x54512020u);
  EXPECT_EQ(String(u"MooVies").GetAsOSType(' '), 0x4D6F6F56u);
  String s;
  // The zero byte at the end of the code is read as the pad character, which gives a trailing
  // space.
  s.SetFromOSType(0x4D696400u, ' ');
  EXPECT_EQ(Utf8(s), "Mid ");
}

TEST(Strings, LocalConversionsOwnTheirResults) {
  int n = -1;
  char* local = String(u"été").ConvertToLocal(&n);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(n, 3);
  EXPECT_STREQ(local, "\x8Et\x8E");
  delete[] local;
  EXPECT_EQ(String().ConvertToLocal(nullptr), nullptr);

  String s(u"keep");
  s.ConvertFromLocal(nullptr);
  EXPECT_EQ(Utf8(s), "keep");
  s.ConvertFromLocal("\x8E");
  EXPECT_EQ(Utf8(s), "é");
}

TEST(StringList, GrowsAndAnswersInvalidIndices) {
  StringList list;
  EXPECT_EQ(list.Entries(), 0);
  // Indexing an empty list allocates its first slot but adds no entry, which is why the capacity
  // is 1 afterwards.
  EXPECT_EQ(list[3].Length(), 0u) << "an empty list answers its first slot";
  EXPECT_EQ(list.Capacity(), 1);
  list.Append(String(u"one"));
  list.Append(String(u"two"));
  list.Append(String(u"three"));
  // Doubling takes the capacity from 1 to 2 to 4; the third entry forces the last step.
  EXPECT_EQ(list.Capacity(), 4);
  EXPECT_EQ(Utf8(list[1]), "two");
  EXPECT_EQ(Utf8(list[7]), "three") << "an invalid index answers the last entry";

  StringList stepped(5);
  stepped.Grow();
  stepped.Grow();
  EXPECT_EQ(stepped.Capacity(), 10);
}

}  // namespace
