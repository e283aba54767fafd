// Tests of the instrument abbreviation cache: an abbreviation is derived
// once per name of a stave, again after a rename, and a stave outside the
// page table is refused.
#include "FileExporting/instrument_abbreviation_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileExporting/beat_counter.h"
#include "runtime/files.h"
#include "score/doc/score_calls_null.h"
#include "score/doc/score_channels.h"

namespace instrument_abbreviation_cache_test {

// Abbreviates to the first three units and a full stop, counting calls.
class CountingCalls : public NullScoreCalls {
 public:
  // "Violin" comes out as "Vio."; a name of fewer than three units is kept whole before the full
  // stop, since substr stops at the end of the string.
  void instAbbr(const char16_t* name, char16_t* out, int size) override {
    asked.emplace_back(name);
    std::u16string a = std::u16string(name).substr(0, 3);
    // An empty name must stay empty rather than become a lone full stop.
    if (!a.empty()) a += u".";
    Uni_strncpy(out, a.c_str(), static_cast<size_t>(size));
  }
  std::vector<std::u16string> asked;
};

class InstrumentAbbreviationCache : public ::testing::Test {
 protected:
  // The stave names and the cache are globals shared with other tests. The names are saved for
  // TearDown, and the entries are emptied because one left by an earlier test could answer without
  // a derivation and upset the call counts.
  void SetUp() override {
    Score_InstallCalls(&calls);
    for (int s = 0; s < kPageTableColumns; ++s) {
      Uni_strncpy(saved[s], StaveInstrument[s], kInstrumentNameUnits);
      g_InstrAbbrCache[static_cast<size_t>(s)].DeleteNames();
    }
  }
  // The calls object is a member of the fixture, so it is uninstalled before it goes away. Entries
  // are dropped as well, or later tests could be handed abbreviations made by CountingCalls.
  void TearDown() override {
    Score_InstallCalls(nullptr);
    for (int s = 0; s < kPageTableColumns; ++s) {
      Uni_strncpy(StaveInstrument[s], saved[s], kInstrumentNameUnits);
      g_InstrAbbrCache[static_cast<size_t>(s)].DeleteNames();
    }
  }
  // Writes only the stave's name and leaves the cache alone, so the cache has to notice a rename
  // by itself.
  void Name(int stave, const char16_t* name) { Uni_strncpy(StaveInstrument[stave], name, kInstrumentNameUnits); }

  CountingCalls calls;
  char16_t saved[kPageTableColumns][kInstrumentNameUnits];
};

TEST_F(InstrumentAbbreviationCache, DerivedOncePerName) {
  Name(1, u"Violin");
  Name(2, u"Violin");
  EXPECT_EQ(std::u16string(GetInstrumentAbbreviation(1)), u"Vio.");
  // Kept as a pointer so that the later check compares the buffer's address, not just its text.
  const char16_t* first = GetInstrumentAbbreviation(1);
  EXPECT_EQ(calls.asked.size(), 1u) << "asking again does not derive again";
  EXPECT_EQ(GetInstrumentAbbreviation(1), first) << "the cached text is handed out";
  EXPECT_EQ(std::u16string(GetInstrumentAbbreviation(2)), u"Vio.");
  EXPECT_EQ(calls.asked.size(), 2u) << "each stave keeps its own entry";

  Name(1, u"Cello");
  EXPECT_EQ(std::u16string(GetInstrumentAbbreviation(1)), u"Cel.");
  EXPECT_EQ(calls.asked.size(), 3u) << "a renamed stave derives anew";
  // "Violin" was derived at the start, but "Cello" has since replaced it in the entry, so this is
  // the fourth derivation.
  Name(1, u"Violin");
  EXPECT_EQ(std::u16string(GetInstrumentAbbreviation(1)), u"Vio.");
  EXPECT_EQ(calls.asked.size(), 4u) << "only the last name is kept";
  Name(1, u"Violin ");
  GetInstrumentAbbreviation(1);
  EXPECT_EQ(calls.asked.size(), 5u) << "names are compared exactly";
}

TEST_F(InstrumentAbbreviationCache, EmptyAndUnterminatedNames) {
  Name(0, u"");
  EXPECT_EQ(std::u16string(GetInstrumentAbbreviation(0)), u"");
  GetInstrumentAbbreviation(0);
  EXPECT_EQ(calls.asked.size(), 1u) << "an empty name is cached like any other";

  // A name filling its whole field is read to the field's end only.
  for (int i = 0; i < kInstrumentNameUnits; ++i) StaveInstrument[14][i] = u'x';
  // No terminator was written to stave 14, so the text passed on must be bounded by the field's
  // length.
  EXPECT_EQ(std::u16string(GetInstrumentAbbreviation(14)), u"xxx.");
  // Stops the test here on a wrong count, as the next line indexes the second call.
  ASSERT_EQ(calls.asked.size(), 2u);
  EXPECT_EQ(calls.asked[1].size(), static_cast<size_t>(kInstrumentNameUnits));
}

TEST_F(InstrumentAbbreviationCache, StaveOutsideThePageTableIsTheExportError) {
  // Takes the values just below and just past the valid range, and one far beyond it.
  for (int stave : {-1, kPageTableColumns, 1000}) {
    EXPECT_THROW(GetInstrumentAbbreviation(stave), CNiffWriterError) << stave;
  }
  EXPECT_TRUE(calls.asked.empty());
}

TEST(CachedInstrumentName, Entry) {
  CCachedInstrumentName e;
  EXPECT_TRUE(e.HasChanged(u"Flute"));
  // An unused entry must differ from one caching an empty name, or an empty name would look
  // unchanged while the abbreviation is still null.
  EXPECT_TRUE(e.HasChanged(u"")) << "nothing cached";
  EXPECT_EQ(e.GetCachedAbbreviation(), nullptr);
  EXPECT_EQ(std::u16string(e.SetNames(u"Flute", u"Fl.")), u"Fl.");
  EXPECT_FALSE(e.HasChanged(u"Flute"));
  EXPECT_TRUE(e.HasChanged(u"flute"));
  e.DeleteNames();
  EXPECT_TRUE(e.HasChanged(u"Flute"));
  EXPECT_EQ(e.GetCachedAbbreviation(), nullptr);
}

}  // namespace instrument_abbreviation_cache_test
