// The per-stave cache of instrument abbreviations; see
// instrument_abbreviation_cache.h.
#include "FileExporting/instrument_abbreviation_cache.h"

#include "FileExporting/beat_counter.h"
#include "score/doc/score_calls.h"
#include "score/doc/score_channels.h"

// Keeps each stave's instrument abbreviation beside the name it came from, so that an unchanged
// name costs one comparison. A lookup copies the stave's current name, compares it with the entry
// and derives a new abbreviation only on a mismatch. Returned pointers refer to text inside the
// entry, so replacing that entry invalidates them.
std::vector<CCachedInstrumentName> g_InstrAbbrCache(kPageTableColumns);

namespace {

// A stave's name, never read past its field even when unterminated.
std::u16string staveName(int stave) {
  const char16_t* name = StaveInstrument[stave];
  int n = 0;
  while (n < kInstrumentNameUnits && name[n] != 0) ++n;
  return std::u16string(name, static_cast<size_t>(n));
}

}  // namespace

bool CCachedInstrumentName::HasChanged(const char16_t* name) const {
  // A null name compares as empty text, which still differs from an entry with nothing cached.
  return !m_name || *m_name != std::u16string(name ? name : u"");
}

const char16_t* CCachedInstrumentName::GetCachedAbbreviation() const {
  return m_abbreviation ? m_abbreviation->c_str() : nullptr;
}

const char16_t* CCachedInstrumentName::SetNames(const char16_t* name, const char16_t* abbreviation) {
  // The old texts are released before the new ones are copied, so neither argument may point into
  // this entry.
  DeleteNames();
  m_name.emplace(name ? name : u"");
  m_abbreviation.emplace(abbreviation ? abbreviation : u"");
  return m_abbreviation->c_str();
}

void CCachedInstrumentName::DeleteNames() {
  m_name.reset();
  m_abbreviation.reset();
}

const char16_t* GetInstrumentAbbreviation(int stave) {
  NIFF_ASSERT(stave >= 0 && stave < kPageTableColumns && stave < static_cast<int>(g_InstrAbbrCache.size()),
              CNiffWriterError(0, 0), nullptr);
  CCachedInstrumentName& entry = g_InstrAbbrCache[static_cast<size_t>(stave)];
  const std::u16string name = staveName(stave);
  if (!entry.HasChanged(name.c_str())) return entry.GetCachedAbbreviation();
  char16_t abbreviation[kInstrumentNameUnits] = {};
  Score_Calls().instAbbr(name.c_str(), abbreviation, kInstrumentNameUnits);
  // Guarantees a terminator inside the buffer before SetNames reads it as a string.
  abbreviation[kInstrumentNameUnits - 1] = 0;
  return entry.SetNames(name.c_str(), abbreviation);
}
