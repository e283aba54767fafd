// Tests of the NIFF string table: offsets handed out while collecting, the
// same offsets after the strings are written (also for texts whose 8-bit
// form is shorter than their 16-bit form), the read position, and the
// comparison of strings.
#include "FileExporting/Niff/niff_strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>


namespace niff_strings_test {

char16_t* owned(const std::u16string& text) {
  char16_t* t = new char16_t[text.size() + 1];
  std::memcpy(t, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return t;
}

TEST(NiffStringTable, OffsetsCountTheBytesOfTheStoredTexts) {
  struct Case {
    const char* what;
    std::vector<std::u16string> texts;
    std::vector<long> offsets;
  };
  const Case cases[] = {
      {"six and four characters", {u"Violin", u"Vln."}, {0, 7}},
      // The G clef is one character outside the 16-bit plane (two units),
      // stored as one substitute byte; the u circumflex is one byte in the
      // system code page.
      {"texts whose 8-bit form is shorter", {u"\U0001D11E clef", u"Fl\u00FBte", u"Oboe"}, {0, 7, 13}},
      {"an empty text still takes its zero", {u"", u"x"}, {0, 1}},
  };
  for (const Case& c : cases) {
    CNiffStringTable table;
    for (const std::u16string& t : c.texts) table.Add(new CNiffString(owned(t), -1));
    niffapiStringTable entries = table;
    ASSERT_EQ(entries.entries.size(), c.offsets.size());
    for (size_t i = 0; i < c.offsets.size(); ++i) {
      EXPECT_EQ(table.GetCurrentOffset(), c.offsets[i]) << c.what;
      EXPECT_EQ(entries.entries[i].offset, c.offsets[i]) << c.what;
      table.GetNextString();
    }
  }
}

TEST(NiffStringTable, TheReadPositionRunsOutAndCanBeSavedAndRestored) {
  CNiffStringTable table;
  table.Add(new CNiffString(owned(u"Title"), 0));
  table.Add(new CNiffString(owned(u"Piano"), 0));
  table.PrepareToRead();
  EXPECT_EQ(table.GetNextString()->GetText(), std::u16string(u"Title"));
  CNiffStringListEntry* saved = table.GetCurrentString();
  EXPECT_EQ(table.GetCurrentOffset(), 6);
  EXPECT_EQ(table.GetNextString()->GetText(), std::u16string(u"Piano"));
  EXPECT_EQ(table.GetNextString(), nullptr);
  EXPECT_EQ(table.GetCurrentOffset(), 0) << "an exhausted table gives offset 0";
  table.SetCurrentString(saved);
  EXPECT_EQ(table.GetNextString()->GetText(), std::u16string(u"Piano"));
}

TEST(NiffString, ComparesTextsOnlyAndCopiesOwnTheirText) {
  CNiffString a(owned(u"Allegro"), 0), b(owned(u"Allegro"), 40), c(owned(u"Allegr"), 0);
  EXPECT_TRUE(a == b) << "offsets are ignored";
  EXPECT_TRUE(a != c);
  EXPECT_TRUE(c != a);
  CNiffString none(nullptr, 0), empty(owned(u""), 0);
  EXPECT_TRUE(none == empty);

  CNiffString* copy = b.CreateCopy();
  EXPECT_EQ(copy->GetOffset(), 40);
  EXPECT_NE(copy->GetText(), b.GetText()) << "its own copy";
  b.Delete();
  EXPECT_EQ(b.GetText(), nullptr);
  EXPECT_EQ(copy->GetText(), std::u16string(u"Allegro"));
  delete copy;

  char16_t* kept = owned(u"kept");
  CNiffString handedOn(kept, 0);
  handedOn.Forget();
  EXPECT_EQ(handedOn.GetText(), nullptr);
  delete[] kept;  // Forget left it to its new owner
}

}  // namespace niff_strings_test
