// Tests of instrument abbreviations: names cut word by word when no list
// word is found, and the longest list word replaced by its abbreviation.
#include "score/editor/core/instrument_abbreviations.h"

#include <gtest/gtest.h>

#include "FileExporting/midi_programs_calls_null.h"
#include "runtime/text.h"

namespace {

using namespace std::string_literals;

// Instrument-name lists given by the test.
class AbbrTestLists : public NullMIDIProgramCalls {
 public:
  std::string lists[kInstrumentNameLists];
  std::string_view instrumentNameList(int list) override { return lists[list]; }
};

class InstrumentAbbreviations : public ::testing::Test {
 protected:
  void SetUp() override { MIDIPrograms_InstallCalls(&lists); }
  void TearDown() override { MIDIPrograms_InstallCalls(nullptr); }
  void ExpectAbbreviations(const std::vector<std::pair<const char16_t*, const char16_t*>>& cases) {
    for (const auto& [name, abbreviation] : cases)
      EXPECT_EQ(instAbbr(name), abbreviation) << (name ? Uni_ToUTF8(name) : "null");
  }
  AbbrTestLists lists;
};

TEST_F(InstrumentAbbreviations, WithoutListWordsEveryWordIsCutToThreeCharacters) {
  ExpectAbbreviations({
      {u"Violoncello", u"Vio."},
      {u"Alto Saxophone", u"Alt. Sax."},
      {u"Sax", u"Sax"},  // nothing cut: no full stop
      {u"Cor anglais", u"Cor ang."},
      {u"Bass-Drum", u"Bas.-Dru."},
      {u"Oboe  d'amore", u"Obo.  d'a."},
      {u"", u""},
      {nullptr, u""},
  });
}

TEST_F(InstrumentAbbreviations, TheLongestListWordIsReplacedByItsAbbreviation) {
  lists.lists[kInstrumentNamesEnglish] =
      "Violin\0Vln.\0\x01\x29"s
      "Alto Saxophone\0A. Sax.\0\x01\x42\x03\x01"s  // the last of a section
      "Voice\0\x01\0\x01\x36"s                      // no abbreviation
      "Solo\0\0\x01\x01"s                           // an empty one: the word goes
      "Tuba\0Tba.\0\x01\x3b"s
      "\0"s;
  lists.lists[kInstrumentNamesGerman] =
      "Violine\0Vl.\0\x01\x29"s
      "Fl\x9Ate\0Fl.\0\x01\x4a"s  // Mac Roman o-umlaut
      "\0"s;
  lists.lists[kInstrumentNamesItalian] = "Tuba\0Tb.\0\x01\x3b\0"s;
  ExpectAbbreviations({
      {u"Violin", u"Vln."},
      {u"VIOLIN I", u"Vln. I"},      // the rest of the name as typed
      {u"2nd Violin", u"2nd Vln."},  // other words kept whole
      {u"Violins", u"Vln.s"},        // a list word may begin a longer word
      {u"Violine", u"Vl."},          // the longer German word wins over Violin
      {u"Tuba", u"Tba."},            // equal lengths: the first list's word
      {u"Alto Saxophone", u"A. Sax."},
      {u"Solo Violin", u"Solo Vln."},  // only the longest word is replaced
      {u"Tuba Solo", u"Tuba "},        // Solo and Tuba are as long: Solo came first
      {u"Solo", u""},                  // an empty abbreviation removes the word
      {u"Voice", u"Voi."},             // a word without abbreviation is never used
      {u"Xviolin", u"Xvi."},           // list words only at word starts
      {u"Fl\u00F6te 1", u"Fl. 1"},
  });
}

}  // namespace
