// The cutting block's entries, which records may take each other's place,
// and loading an entry into the edit block (see cutting_block.h).
#include "score/editor/cutting_block.h"

#include <cstring>

#include "score/doc/score_records.h"
#include "score/editor/record_templates.h"
#include "score/editor/selection.h"

std::vector<char> cuttingBlock[kCuttingBlockEntries];
int32_t nCuttingBlockEntries = 0;
CuttingBlockOffset cuttingBlockRelPos[kCuttingBlockEntries];
int16_t cuttingBlockOrigBlockN[kCuttingBlockEntries];

namespace {

int kindOf(const char* r) { return static_cast<uint8_t>(r[0]) & 7; }
int subtypeOf(const char* r) { return static_cast<uint8_t>(r[0]) >> 3; }

constexpr uint32_t bit(int subtype) { return 1u << subtype; }

// Misc subtypes that may take each other's place: page texts, texts
// attached to a note (an ending may replace one, not the other way round)
// and hairpins.
constexpr uint32_t kPageTexts = bit(kMiscTitle) | bit(kMiscComposer) | bit(kMiscLyricist) | bit(kMiscCopyright) |
                                bit(kMiscGeneralText) | bit(kMiscPageNumber) | bit(kMiscSubtitle);
constexpr uint32_t kAttachedTexts = bit(kMiscStaffText) | bit(kMiscLyric) | bit(kMiscRehearsal) | bit(kMiscCoda) |
                                    bit(kMiscSegno) | bit(kMiscGuitarChord) | bit(kMiscDynamic) |
                                    bit(kMiscTechnique) | bit(kMiscTempo) | bit(kMiscItalicText);
constexpr uint32_t kHairpins = bit(kMiscCrescendo) | bit(kMiscDiminuendo);

bool inSet(uint32_t set, int subtype) { return subtype >= 0 && subtype < 32 && ((set >> subtype) & 1) != 0; }

}  // namespace

bool pageTextSubtype(int subtype) { return inSet(kPageTexts, subtype); }

bool compatibleObjects(const char* a, const char* b) {
  if (!a || !b) return false;
  const int ka = kindOf(a), kb = kindOf(b);
  switch (ka) {
    case kBlockBarline: return kb == kBlockBarline;
    case kBlockClef:
    case kBlockKeySig:
    case kBlockNote:
    case kBlockRest: return kb == kBlockClef || kb == kBlockKeySig || kb == kBlockNote || kb == kBlockRest;
    case kBlockTimeSig: return kb == kBlockTimeSig;
    case kBlockGroup:
      return kb == kBlockGroup && ((subtypeOf(a) & 15) == kGroupSlur) && ((subtypeOf(b) & 15) == kGroupSlur);
    default: break;
  }
  if (kb != kBlockMisc) return false;
  const int sa = subtypeOf(a), sb = subtypeOf(b);
  if (inSet(kAttachedTexts | bit(kMiscEnding), sa)) return inSet(kAttachedTexts, sb);
  if (inSet(kPageTexts, sa)) return inSet(kPageTexts, sb);
  if (inSet(kHairpins, sa)) return inSet(kHairpins, sb);
  return false;
}

bool loadCuttingBlockEntry(int i) {
  if (i < 0 || i >= nCuttingBlockEntries || i >= kCuttingBlockEntries || cuttingBlock[i].empty()) return false;
  const std::vector<char>& entry = cuttingBlock[i];
  const int kind = kindOf(entry.data());
  if (static_cast<int>(entry.size()) > templateBytes(kind)) return false;
  editBlock = templateForKind(kind);
  editMode = kind;
  std::memcpy(editBlock, entry.data(), entry.size());
  return true;
}
