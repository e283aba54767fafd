// instrument_abbreviations.cpp - instrument abbreviations (see
// instrument_abbreviations.h): a search of the instrument-name lists for the
// longest word the name holds, else every word of the name cut short.
#include "score/editor/core/instrument_abbreviations.h"

#include <cwctype>
#include <vector>

#include "FileExporting/midi_programs.h"
#include "runtime/text.h"
#include "score/doc/ql_doc_interface.h"

namespace {

constexpr std::size_t kKeptLetters = 3;  // letters of a word an abbreviation keeps

bool isSpace(char16_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }

// Every word of the name cut to its first three characters, with a full
// stop where a word was cut ("Alto Saxophone": "Alt. Sax.", "Bass-Drum":
// "Bas.-Dru."); whitespace and hyphens stay and start a new word.
std::u16string shortenEveryWord(const std::u16string& name) {
  std::u16string out;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (isSpace(c) || c == u'-') {
      out += c;
      kept = 0;
      continue;
    }
    if (kept >= kKeptLetters) continue;
    out += c;
    if (++kept == kKeptLetters && i + 1 < name.size() && !isSpace(name[i + 1])) out += u'.';
  }
  return out;
}

std::u16string lowerCase(std::u16string text) {
  BigToSmall(text.data());
  return text;
}

}  // namespace

std::u16string instAbbr(const char16_t* name) {
  const std::u16string full = name ? name : u"";
  const std::u16string lower = lowerCase(full);
  // The longest list word in the name; a later word must be strictly
  // longer to take the place of an earlier one.
  std::size_t best = 0, at = 0;
  std::u16string abbreviation;
  for (int list = 0; list < kInstrumentNameLists; ++list) {
    for (const InstrumentNameEntry& entry : readInstrumentNameList(MIDIPrograms_Calls().instrumentNameList(list))) {
      // A word without an abbreviation never counts, wherever it stands.
      if (!entry.hasAbbreviation) continue;
      const std::u16string word = lowerCase(AnsiToUnicode(std::string(entry.word).c_str(), 0));
      if (word.size() <= best) continue;
      const int found = findInstrumentWord(lower, word);
      if (found < 0) continue;
      abbreviation = AnsiToUnicode(std::string(entry.abbreviation).c_str(), 0);
      best = word.size();
      at = static_cast<std::size_t>(found);
    }
  }
  if (best == 0) return shortenEveryWord(full);
  // The rest of the name as the user typed it around the abbreviation.
  return full.substr(0, at) + abbreviation + (at + best < full.size() ? full.substr(at + best) : u"");
}
