// Tests of the text layer: code-page round trips, the per-thread conversion
// results, the widening buffers, comparisons, character tests and searches.
#include "runtime/text.h"

#include "runtime/strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

namespace {

// Gives two uppercase digits per byte, so a failed comparison prints readable codes instead of raw
// non-ASCII bytes; 0xE9 becomes "E9". The loop variable is unsigned because a negative char would
// index before the start of digits.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// ---- Code pages ----

struct CodePageCase {
  // Printed with a failed check, since the cases share one loop.
  const char* what;
  int codePage;
  std::u16string text;
  std::string bytes;
};

TEST(CodePages, TextRoundTripsThroughEachCodePage) {
  const CodePageCase cases[] = {
      {"Windows 1252 accents, dash, quotes, euro", kCodePageWindows1252, u"Café – “q” €",
       "Caf\xE9 \x96 \x93q\x94 \x80"},
      {"Mac Roman accents and sharp s", kCodePageMacRoman, u"Noël à ß ©", "No\x91l \x88 \xA7 \xA9"},
      {"application encoding is Mac Roman", kCodePageApplication, u"é", "\x8E"},
      {"Windows 932 kanji and kana", kCodePageWindows932, u"日本語かなｱ",
       "\x93\xFA\x96\x7B\x8C\xEA\x82\xA9\x82\xC8\xB1"},
      {"Mac Japanese kanji and kana", kCodePageMacJapanese, u"日本語かな", "\x93\xFA\x96\x7B\x8C\xEA\x82\xA9\x82\xC8"},
      {"plain ASCII everywhere", kCodePageWindows932, u"abc 123", "abc 123"},
  };
  for (const CodePageCase& c : cases) {
    String s(c.text.c_str());
    int needed = 0;
    // With a null buffer the call only measures: needed goes in as 0 and comes back as the encoded
    // byte count. The Windows 932 kanji row has 6 characters but needs 11 bytes, five pairs and
    // one single-byte kana.
    s.CopyToBuffer(nullptr, needed, c.codePage);
    EXPECT_EQ(needed, static_cast<int>(c.bytes.size())) << c.what;
    // Eight spare bytes make the buffer larger than the text, so length has to be lowered by the
    // call for the resize below to give the exact bytes.
    std::string bytes(c.bytes.size() + 8, '\0');
    int length = static_cast<int>(bytes.size());
    s.CopyToBuffer(bytes.data(), length, c.codePage);
    bytes.resize(length);
    EXPECT_EQ(Hex(bytes), Hex(c.bytes)) << c.what;

    String back;
    // Decoding is checked by two routes: here from a counted buffer, and below from a terminated
    // string through the constructor.
    back.CopyFromBuffer(bytes.data(), static_cast<int>(bytes.size()), c.codePage);
    EXPECT_EQ(std::u16string(back.c_str()), c.text) << c.what;
    EXPECT_EQ(std::u16string(String(c.bytes.c_str(), c.codePage).c_str()), c.text) << c.what;
  }
}

TEST(CodePages, UnconvertibleCharactersBecomeQuestionMarks) {
  std::string bytes;
  ASSERT_TRUE(Text_Encode(kTextEncodingMacRoman, u"a日b", 3, bytes));
  EXPECT_EQ(bytes, "a?b");
  // The count is in UTF-16 units, not characters: x, two surrogates and y make 4.
  ASSERT_TRUE(Text_Encode(kTextEncodingWindowsLatin1, u"x\U0001F600y", 4, bytes));
  EXPECT_EQ(bytes, "x?y") << "a surrogate pair is one character";

  std::u16string text;
  ASSERT_TRUE(Text_Decode(kTextEncodingWindowsLatin1, "a\x81z", 3, text));
  EXPECT_EQ(text, u"a?z") << "0x81 is undefined in Windows 1252";
  ASSERT_TRUE(Text_Decode(kTextEncodingShiftJIS, "x\x82", 2, text));
  EXPECT_EQ(text, u"x?") << "a lead byte cut off at the end";
}

TEST(CodePages, SymbolFontUnitsAreWrittenAsTheirLowByte) {
  // 0xF041 and 0xF042 keep only their low bytes, 0x41 and 0x42, which are A and B. The final 0
  // ends the text.
  const char16_t units[] = {u'a', u'b', 0xF041, 0xF042, u'c', u'd', 0};
  AnsiString a(units, kCodePageMacRoman);
  EXPECT_EQ(std::string(a.c_str()), "abABcd");
  // One length byte plus the 255 bytes it can count at most.
  unsigned char p[256];
  EXPECT_EQ(String(units).ToMultibyte(p), 6);
  // p[0] holds the length and the text starts at p + 1, so the string is built from that count and
  // needs no terminator.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p + 1), p[0]), "abABcd");
}

TEST(CodePages, WindowsLatinBytesTurnIntoMacRoman) {
  // Every byte 0xC0-0xFF becomes the Mac Roman byte of the same letter,
  // except eight letters Mac Roman lacks.
  const std::string plain = "DxYP8/yp";
  // Runs parallel to plain: the byte at index i is expected to become plain[i], so 0xD0 gives D
  // and 0xF0 gives 8. Keep both in the same order and length.
  const unsigned char replaced[] = {0xD0, 0xD7, 0xDD, 0xDE, 0xF0, 0xF7, 0xFD, 0xFE};
  for (int b = 0xC0; b <= 0xFF; b++) {
    unsigned char byte = static_cast<unsigned char>(b);
    ConvertPCCharsToMac(&byte, 1);
    const unsigned char* r = std::find(std::begin(replaced), std::end(replaced), b);
    if (r != std::end(replaced)) {
      EXPECT_EQ(byte, static_cast<unsigned char>(plain[r - replaced])) << b;
      continue;
    }
    std::u16string text;
    char c = static_cast<char>(byte);
    ASSERT_TRUE(Text_Decode(kTextEncodingMacRoman, &c, 1, text));
    // In this range a Windows 1252 byte equals its Unicode code point, so b itself is the expected
    // character once the converted byte is decoded as Mac Roman.
    EXPECT_EQ(text, std::u16string(1, static_cast<char16_t>(b))) << "byte " << b;
  }
  // Bytes below 0xC0 are left alone; 0xBF is the last one before the converted range.
  unsigned char low[] = {0x41, 0x80, 0xBF};
  ConvertPCCharsToMac(low, 3);
  EXPECT_EQ(low[1], 0x80);
  EXPECT_EQ(low[2], 0xBF);
}

TEST(CodePages, Utf8BridgeKeepsEveryCharacter) {
  std::u16string text = u"Dossier/日本/\U0001F3B5.ttw";
  EXPECT_EQ(Uni_FromUTF8(Uni_ToUTF8(text)), text);
  // The literal is split because a hex escape takes in as many hex digits as follow, and b is one.
  // The invalid byte 0xFF decodes to U+FFFD.
  EXPECT_EQ(Uni_FromUTF8("a\xFF"
                         "b"),
            u"a\uFFFDb");
}

// ---- Conversion results ----

TEST(Conversions, NullTextsGiveEmptyOrNullAsDocumented) {
  ASSERT_NE(AnsiToUnicode(nullptr, 0), nullptr);
  EXPECT_EQ(AnsiToUnicode(nullptr, 0)[0], 0);
  EXPECT_STREQ(UnicodeToAnsi(nullptr), "");
  EXPECT_EQ(UnicodeToLocale(nullptr), nullptr);
  EXPECT_EQ(UnicodeToAnsiAlways(nullptr), nullptr);
  EXPECT_EQ(AnsiToUnicodeAlways(nullptr), nullptr);
}

TEST(Conversions, WindowsFlagChoosesLatin1) {
  // The same letter is 0xE9 in Windows Latin and 0x8E in Mac Roman, so each flag value is tested
  // with its own byte.
  EXPECT_EQ(std::u16string(AnsiToUnicode("\xE9", 1)), u"é");
  EXPECT_EQ(std::u16string(AnsiToUnicode("\x8E", 0)), u"é");
  EXPECT_STREQ(UnicodeToAnsi(u"é"), "\x8E");
}

TEST(Conversions, LengthPrefixedBridgesRoundTrip) {
  const unsigned char* p = c2pstrnew(u"Noël");
  ASSERT_EQ(p[0], 4);
  EXPECT_EQ(std::u16string(p2cstrnew(p)), u"Noël");

  // 300 characters are more than a one-byte length can state, so the result has to be cut.
  std::u16string longText(300, u'z');
  EXPECT_EQ(c2pstrnew(longText.c_str())[0], 255) << "at most 255 bytes";
}

TEST(Conversions, EveryThreadKeepsItsOwnResultAlive) {
  // More threads than the old sixteen slots, all converting at once: each
  // result stays intact until its own thread converts again.
  constexpr int kThreads = 24;
  std::atomic<int> ready{0};
  // Workers only count mismatches; the one assertion runs on the test's thread after the joins.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    // t is captured by value because the loop goes on changing it. The counters are captured by
    // reference, which holds because all threads are joined before they go out of scope.
    threads.emplace_back([&, t] {
      std::string mine = "thread " + std::to_string(t) + " \xE9";
      const char16_t* result = AnsiToUnicode(mine.c_str(), 1);
      // A conversion in the other direction must leave result intact, so both pointers are checked
      // after the wait.
      const char* back = UnicodeToAnsi(u"ok");
      // Together with the loop below this is a barrier: no thread compares until all 24 have
      // converted, so a shared result would already be overwritten.
      ready++;
      while (ready.load() < kThreads) std::this_thread::yield();
      std::u16string expected = Uni_FromUTF8("thread " + std::to_string(t) + " é");
      if (result == nullptr || std::u16string(result) != expected || std::strcmp(back, "ok") != 0) failures++;
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

// ---- Widening buffers ----

TEST(WideningBuffers, CarryTextToTheCLibraryAndBack) {
  const char16_t* text = u"héllo";
  {
    FourByteWcharInput in(text);
    EXPECT_EQ(std::wcslen(in), 5u);
    EXPECT_EQ(static_cast<const wchar_t*>(in)[1], L'é');
  }
  // Filled with x so that the text read afterwards can only have come from the copy back.
  char16_t target[8] = u"xxxxxxx";
  {
    // The copy back happens when out is destroyed, so the inner braces must close before target is
    // checked.
    FourByteWcharOutput out(target, 8);
    std::wcscpy(out, L"ab");
  }
  EXPECT_EQ(std::u16string(target), u"ab");

  char16_t grow[16] = u"num";
  {
    // Unlike the output-only form, this one starts with the existing text, which wcscat needs to
    // find the end of "num".
    FourByteWcharInputOutput io(grow, 16);
    std::wcscat(io, L"=7");
  }
  EXPECT_EQ(std::u16string(grow), u"num=7");

  // The copy back stops at the capacity even without a terminator.
  char16_t small[4] = {u'1', u'2', u'3', u'4'};
  {
    // The stated capacity is 2 although the array holds 4, so small[2] must still be 3 afterwards.
    FourByteWcharOutput out(small, 2);
    static_cast<wchar_t*>(out)[0] = L'a';
    static_cast<wchar_t*>(out)[1] = L'b';
  }
  EXPECT_EQ(small[0], u'a');
  EXPECT_EQ(small[1], u'b');
  EXPECT_EQ(small[2], u'3');
}

// ---- Comparisons ----

TEST(Comparisons, CaseInsensitiveFormsIgnoreCaseButNotAccents) {
  EXPECT_EQ(_Uni_stricmp(u"Piano", u"PIANO"), 0);
  EXPECT_NE(_Uni_stricmp(u"resume", u"résumé"), 0);
  // By raw code units a (0x61) would sort after B (0x42); ignoring case puts apple first.
  EXPECT_LT(_Uni_stricmp(u"apple", u"Banana"), 0);
  EXPECT_GT(_Uni_stricmp(u"b", u"A"), 0);
  EXPECT_EQ(_Uni_strnicmp(u"FLUTE one", u"flute two", 5), 0);
  // Seven units reach index 6, where o meets t; the five above stop at the end of the first word.
  EXPECT_NE(_Uni_strnicmp(u"FLUTE one", u"flute two", 7), 0);
  EXPECT_EQ(_stricmp("Caf\x8E", "CAF\x83"), 0) << "Mac Roman é and É";
  EXPECT_EQ(_strnicmp("abcX", "ABCy", 3), 0);
}

TEST(Comparisons, CaseSensitiveFormsCountCaseAndIgnorePunctuation) {
  EXPECT_NE(_Uni_strcoll(u"Piano", u"piano"), 0);
  EXPECT_EQ(_Uni_strcoll(u"re-do", u"redo"), 0);
  EXPECT_EQ(_Uni_strncmp(u"abcd", u"abce", 3), 0);
  EXPECT_LT(_Uni_strcoll(u"a", u"b"), 0);
}

// ---- Character tests and small helpers ----

TEST(CharacterTests, RangesFromTheirTables) {
  EXPECT_TRUE(Uni_isCJKalpha(0xAC00));
  // Hangul syllables run from 0xAC00 to 0xD7A3, so this is the first value past the end.
  EXPECT_FALSE(Uni_isCJKalpha(0xD7A4));
  // 0x3021 is a numeral: it counts as alphanumeric but not as a letter.
  EXPECT_TRUE(Uni_isCJKalnum(0x3021));
  EXPECT_FALSE(Uni_isCJKalpha(0x3021));
  EXPECT_TRUE(Uni_containsCJKalnum(u"ab日"));
  EXPECT_FALSE(Uni_containsCJKalnum(u"abc"));
  EXPECT_TRUE(Uni_isvowel(u'É'));
  EXPECT_FALSE(Uni_isvowel(u'y'));
  EXPECT_FALSE(Uni_isvowel(0x00D0));
  EXPECT_TRUE(IsAlphabetic(u'ß'));
  EXPECT_TRUE(IsUpperCase(u'É'));
  EXPECT_TRUE(IsLowerCase(u'é'));
  EXPECT_FALSE(IsAlphanumeric(u'-'));
}

TEST(SmallHelpers, LeafNameLongArgumentsAndLookalikeDigits) {
  const char16_t* path = u"Disk:Folder:File";
  EXPECT_EQ(std::u16string(Str_LeafName(path)), u"File");
  const char16_t* whole = u"File";
  // Pointers are compared, not text: without a colon the argument itself comes back.
  EXPECT_EQ(Str_LeafName(whole), whole);
  const char16_t* disk = u"Disk:";
  // A trailing colon gives the address of the terminator, an empty name within the same string.
  EXPECT_EQ(Str_LeafName(disk), disk + 5);

  // The text grows in place by one unit per converted argument, so the array is larger than the
  // literal.
  char16_t fmt[32] = u"%s and %c, %d%%s";
  ConvertToLongStringArgument(fmt, 32);
  EXPECT_EQ(std::u16string(fmt), u"%ls and %lc, %d%%ls");
  char16_t tight[8] = u"%s%s";  // room for two insertions up to 7 units
  // Two insertions take 4 units to 6, and with the terminator that fills the capacity of 7
  // exactly.
  ConvertToLongStringArgument(tight, 7);
  EXPECT_EQ(std::u16string(tight), u"%ls%ls");
  char16_t full[6] = u"%s%s";
  // The first insertion takes the text from 4 units to 5, which is capacity - 1, so the second %s
  // stays.
  ConvertToLongStringArgument(full, 6);
  EXPECT_EQ(std::u16string(full), u"%ls%s") << "stops when the text reaches capacity-1";

  char16_t letters[] = u"BOoSsZzqx";
  LettToNum(letters);
  EXPECT_EQ(std::u16string(letters), u"80055229x");
}

TEST(Search, StringContainsHonoursCaseWholeWordsAndStart) {
  int pos = 0;
  // pos is both the index where the search starts and, on a match, the index found.
  EXPECT_TRUE(stringContains(u"the cat", u"CAT", {.wholeWord = true}, &pos));
  EXPECT_EQ(pos, 4);
  pos = 0;
  EXPECT_FALSE(stringContains(u"the cat", u"ca", {.wholeWord = true}, &pos));
  EXPECT_FALSE(stringContains(u"the cat", u"CAT", {.caseSensitive = true}, nullptr));
  // The second cat starts at 4, so a search from 5 sees only "at".
  pos = 5;
  EXPECT_FALSE(stringContains(u"cat cat", u"cat", {.caseSensitive = true}, &pos));
  // From 2 the match at 0 is out of reach and the one at 4 is found.
  pos = 2;
  EXPECT_TRUE(stringContains(u"cat cat", u"cat", {.caseSensitive = true}, &pos));
  EXPECT_EQ(pos, 4);
  EXPECT_FALSE(stringContains(u"ab", u"abc", {}, nullptr));
}

TEST(Search, IntegersInStringReadsRunsOfDigits) {
  int values[5] = {};
  // The last argument limits how many numbers are stored, so reading stops after 12.
  EXPECT_EQ(integersInString(u"x12y345z", values, 1), 1);
  EXPECT_EQ(values[0], 12);
  EXPECT_EQ(integersInString(u"x12y345z", values, 5), 2);
  EXPECT_EQ(values[1], 345);
  // The oversized number is clamped but still consumed as one run, so 7 lands in the next slot.
  EXPECT_EQ(integersInString(u"99999999999999999999 7", values, 5), 2);
  EXPECT_EQ(values[0], 2147483647) << "clamped at the 32-bit limit";
  EXPECT_EQ(values[1], 7);
}

}  // namespace
