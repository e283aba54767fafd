// The abbreviations of the staves' instrument names, kept so that they are
// derived only when a name changes. The score renderer asks for a stave's
// abbreviation whenever it draws stave names and instrument buttons, the
// editor when it measures stave borders, the MusicXML export for its part
// list; deriving it (the instrument-word table search of the score editor's
// instAbbr, reached through Score_Calls()) each time would repeat the
// search.
//
// g_InstrAbbrCache holds one CCachedInstrumentName per stave channel (0 to
// 14), empty at start-up and filled on first use. An entry is replaced only
// when its stave is asked for under a different name; nothing clears the
// cache when a score closes, so a stave of the same name in the next score
// reuses the abbreviation. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The name an abbreviation was derived from, and the abbreviation.
class CCachedInstrumentName {
 public:
  CCachedInstrumentName() = default;

  // True when no name is cached or the cached one differs (exact
  // comparison).
  bool HasChanged(const char16_t* name) const;
  // The cached abbreviation; null when none is cached.
  const char16_t* GetCachedAbbreviation() const;
  // Replaces both texts by copies and returns the stored abbreviation.
  const char16_t* SetNames(const char16_t* name, const char16_t* abbreviation);
  // Forgets both texts.
  void DeleteNames();

 private:
  std::optional<std::u16string> m_name;
  std::optional<std::u16string> m_abbreviation;
};

// One entry per stave channel.
extern std::vector<CCachedInstrumentName> g_InstrAbbrCache;

// The abbreviation of the instrument name of stave (0 to 14), owned by the
// cache and valid until the stave's name changes and is asked for again.
// A stave outside 0 to 14 is the export error (CNiffWriterError 0/0).
const char16_t* GetInstrumentAbbreviation(int stave);
