// Tests of the NIFF string table: offsets handed out while collecting, the
// same offsets after the strings are written (also for texts whose 8-bit
// form is shorter than their 16-bit form), the read position, and the
// comparison of strings.
#include "FileExporting/Niff/niff_strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FileExporting/Niff/niff_api.h"
#include "FileExporting/Niff/niff_test_walker.h"

namespace niff_strings_test {

char16_t* owned(const std::u16string& text) {
  char16_t* t = new char16_t[text.size() + 1];
  std::memcpy(t, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return t;
}

// Writes the table as the export does (collect, convert, write, take the
// offsets back) and returns the `stbl` chunk's data.
std::vector<uint8_t> writeTable(CNiffStringTable& table) {
  niff_test::MemoryStream out;
  NiffApi_WriteSetupSection(out.file);
  niffapiStringTable entries = table;
  NiffApi_WriteStringSection(entries);
  table.SetOffsets(entries);
  EXPECT_TRUE(NiffApi_EndNiffFile());
  std::string error;
  const niff_test::Node form = niff_test::readForm(out.bytes(), error);
  EXPECT_EQ(error, "");
  for (const niff_test::Node& list : form.children)
    if (list.type == "setp")
      for (const niff_test::Node& c : list.children)
        if (c.id == "stbl") return c.data;
  ADD_FAILURE() << "no stbl chunk";
  return {};
}

TEST(NiffStringTable, OffsetsCountTheBytesOfTheStoredTexts) {
  struct Case {
    const char* what;
    std::vector<std::u16string> texts;
    std::vector<long> offsets;
    std::string stored;  // the stbl chunk's data
  };
  const Case cases[] = {
      {"six and four characters", {u"Violin", u"Vln."}, {0, 7}, std::string("Violin\0Vln.\0", 12)},
      // The G clef is one character outside the 16-bit plane (two units),
      // stored as one substitute byte; the u circumflex is one byte in the
      // system code page.
      {"texts whose 8-bit form is shorter",
       {u"\U0001D11E clef", u"Fl\u00FBte", u"Oboe"},
       {0, 7, 13},
       std::string("? clef\0Fl\x9Ete\0Oboe\0", 18)},
      {"an empty text still takes its zero", {u"", u"x"}, {0, 1}, std::string("\0x\0", 3)},
  };
  for (const Case& c : cases) {
    CNiffStringTable table;
    for (const std::u16string& t : c.texts) table.Add(new CNiffString(owned(t), -1));
    table.PrepareToRead();
    for (long expected : c.offsets) {
      EXPECT_EQ(table.GetCurrentOffset(), expected) << c.what << ": while collecting";
      table.GetNextString();
    }
    const std::vector<uint8_t> stored = writeTable(table);
    EXPECT_EQ(std::string(stored.begin(), stored.end()), c.stored) << c.what;
    table.PrepareToRead();
    for (long expected : c.offsets) EXPECT_EQ(table.GetNextString()->GetOffset(), expected) << c.what << ": written";
  }
}

TEST(NiffStringTable, AnEmptyTableWritesAnEmptyChunk) {
  CNiffStringTable table;
  niffapiStringTable entries = table;
  EXPECT_TRUE(entries.entries.empty());
  EXPECT_TRUE(writeTable(table).empty());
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
