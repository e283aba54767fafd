// The cutting block: its entries, which records may take each other's
// place, filling it from the selection and pasting it (see
// cutting_block.h).
#include "score/editor/cutting_block.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "runtime/graphics/sprites.h"
#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_records.h"
#include "score/editor/drawn_records.h"
#include "score/editor/keypad_objects.h"
#include "score/editor/object_builders.h"
#include "score/editor/record_edits.h"
#include "score/editor/record_templates.h"
#include "score/editor/selection.h"
#include "score/editor/text_records.h"
#include "score/editor/tuplets.h"
#include "score/editor/undo.h"
#include "score/render/drawn_objects.h"

std::vector<char> cuttingBlock[kCuttingBlockEntries];
// Counts the valid entries. The three arrays share one index, and appendEntry raises the count
// only once all of them are filled, so slots from the count upward hold nothing to rely on.
int32_t nCuttingBlockEntries = 0;
CuttingBlockOffset cuttingBlockRelPos[kCuttingBlockEntries];
int16_t cuttingBlockOrigBlockN[kCuttingBlockEntries];

namespace {

int kindOf(const char* r) { return recordKind(r); }
int subtypeOf(const char* r) { return miscRecordType(r); }

// The subtype must lie in 0 to 31, as a set is a single 32-bit word.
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

// The range test comes before the shift, because shifting a 32-bit value by a negative amount or
// by 32 and more is undefined. Such a subtype simply belongs to no set.
bool inSet(uint32_t set, int subtype) { return subtype >= 0 && subtype < 32 && ((set >> subtype) & 1) != 0; }

}  // namespace

bool pageTextSubtype(int subtype) { return inSet(kPageTexts, subtype); }

// The answer depends on the order of the arguments: a is the record that comes in and b the one
// that gives way. A null on either side is compatible with nothing.
bool compatibleObjects(const char* a, const char* b) {
  if (!a || !b) return false;
  const int ka = kindOf(a), kb = kindOf(b);
  switch (ka) {
    case kBlockBarline: return kb == kBlockBarline;
    case kBlockClef:
    case kBlockKeySig:
    case kBlockNote:
    // These four kinds form one group in which each may replace any other, so a rest can be pasted
    // over a clef.
    case kBlockRest: return kb == kBlockClef || kb == kBlockKeySig || kb == kBlockNote || kb == kBlockRest;
    case kBlockTimeSig: return kb == kBlockTimeSig;
    case kBlockGroup:
      // The low four bits of the subtype hold the group type. Only slur against slur passes, so a
      // tuplet is refused even against another tuplet.
      return kb == kBlockGroup && ((subtypeOf(a) & 15) == kGroupSlur) && ((subtypeOf(b) & 15) == kGroupSlur);
    default: break;
  }
  if (kb != kBlockMisc) return false;
  const int sa = subtypeOf(a), sb = subtypeOf(b);
  // The ending is in the set for a but not in the one for b: an ending over a lyric passes, while
  // a lyric over an ending, or an ending over an ending, does not.
  if (inSet(kAttachedTexts | bit(kMiscEnding), sa)) return inSet(kAttachedTexts, sb);
  if (inSet(kPageTexts, sa)) return inSet(kPageTexts, sb);
  if (inSet(kHairpins, sa)) return inSet(kHairpins, sb);
  return false;
}

bool loadCuttingBlockEntry(int i) {
  if (i < 0 || i >= nCuttingBlockEntries || i >= kCuttingBlockEntries || cuttingBlock[i].empty()) return false;
  const std::vector<char>& entry = cuttingBlock[i];
  const int kind = kindOf(entry.data());
  // The template is a buffer of fixed size, so the length is tested before the copy, and before
  // editBlock and editMode change. An entry shorter than its template leaves the template's
  // remaining bytes as they were.
  if (static_cast<int>(entry.size()) > templateBytes(kind)) return false;
  editBlock = templateForKind(kind);
  editMode = kind;
  std::memcpy(editBlock, entry.data(), entry.size());
  return true;
}

namespace {

using drawn_records::recordAt;

// Byte 0 of a tuplet group as the builders make it.
constexpr uint8_t kBuiltTuplet = 0x86;

// Drops every entry.
void emptyCuttingBlock() {
  for (int i = 0; i < std::clamp<int>(nCuttingBlockEntries, 0, kCuttingBlockEntries); ++i) {
    cuttingBlock[i].clear();
    // clear alone keeps the capacity, so this asks for the memory back as well.
    cuttingBlock[i].shrink_to_fit();
  }
  nCuttingBlockEntries = 0;
}

// Appends a copy of a record; false when it cannot be had.
bool appendEntry(const char* record, int length, int x, int y, int origin) {
  if (nCuttingBlockEntries >= kCuttingBlockEntries || length <= 0) return false;
  std::vector<char>& entry = cuttingBlock[nCuttingBlockEntries];
  try {
    entry.assign(record, record + length);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // A tuplet keeps, in place of its unit, how many units its span holds,
  // as much as the byte holds.
  if (static_cast<uint8_t>(entry[0]) == kBuiltTuplet && length >= kGroupRecordLength) {
    const GroupRecord tuplet(entry.data());
    // The quotient is worked out before byte 4 is overwritten. An extent of 1024 with a unit of
    // 256 stores 4; anything above 255 is stored as 255.
    entry[4] = static_cast<char>(std::min(tuplet.extent() / tuplet.tupletUnit(), 255));
  }
  cuttingBlockRelPos[nCuttingBlockEntries] = {x, y};
  cuttingBlockOrigBlockN[nCuttingBlockEntries] = static_cast<int16_t>(origin);
  ++nCuttingBlockEntries;
  return true;
}

// A record other than a note is copied whole. For a chord, a smaller record is built on the stack,
// so the edit block itself stays untouched.
void fillFromSingleSelection() {
  if (!editBlock) return;
  if (kindOf(editBlock) != kBlockNote) {
    appendEntry(editBlock, getnumbytes(editBlock), 0, 0, editrectn);
    return;
  }
  const NoteRecord chord(editBlock);
  const int count = std::min(chord.headCount(), kMaxChordNotes);
  char record[kNoteTemplateBytes];
  std::memcpy(record, editBlock, kNoteHeaderBytes);
  const NoteRecordWriter selected(record);
  int kept = 0;
  for (int i = 0; i < count; ++i)
    if (selectedNote[i]) selected.setHead(kept++, chord.head(i));
  selected.setHeadCount(kept);
  appendEntry(record, kNoteHeaderBytes + kept, 0, 0, editrectn);
}

// Works in two passes, since the top-left corner must be known before any offset can be taken. The
// corner covers all selected objects, also those the second pass leaves out, so the smallest
// copied offset can be above 0.
void fillFromMultipleSelection() {
  const int count = std::clamp(nedmults, 0, kMaxMultSelection);
  int left = 65536, top = 65536;
  for (int i = 0; i < count; ++i) {
    const int n = editmultn[i];
    if (n < 0 || n >= ndrawndata) continue;
    left = std::min<int>(left, drawndata[n].x1);
    top = std::min<int>(top, drawndata[n].y1);
  }
  bool first = true;
  int stave = -1;
  for (int i = 0; i < count; ++i) {
    const int n = editmultn[i];
    const uint8_t* r = recordAt(n);
    if (!r) continue;
    if (first) {
      // The first object with a record fixes the stave even when it is, say, a clef that the kind
      // test below then skips.
      stave = drawndata[n].stave;
      first = false;
    } else if (drawndata[n].stave != stave) {
      continue;
    }
    if (recordKind(r) != kBlockNote && recordKind(r) != kBlockRest) continue;
    // A failed append, from a full cutting block or lack of memory, ends the copy but keeps the
    // entries already made.
    if (!appendEntry(reinterpret_cast<const char*>(r), drawn_records::lengthAt(n), drawndata[n].x1 - left,
                     drawndata[n].y1 - top, n))
      break;
  }
}

// Attaches the entry in its template to the selected note or rest; false
// when the entry is no kind that attaches.
bool attachToSelection(char* entry, char* selected) {
  // Groups attach to notes only; a slur or tuplet aimed at a rest falls through to false, and the
  // caller then tries writeOverSelection.
  const bool onNote = recordKind(selected) == kBlockNote;
  const int subtype = subtypeOf(entry);
  if (kindOf(entry) == kBlockMisc) {
    // Coda and segno are left out and end at false, so they can only replace a compatible record.
    // The guitar chord has its own builder below.
    constexpr uint32_t kStaffTexts = kAttachedTexts & ~(bit(kMiscCoda) | bit(kMiscSegno) | bit(kMiscGuitarChord));
    if (inSet(kStaffTexts, subtype)) {
      AddStaffTextToNote(entry);
      return true;
    }
    switch (subtype) {
      case kMiscGuitarChord: AddChordDiagramToNote(entry); return true;
      case kMiscFingering: AddFingeringToNote(entry); return true;
      case kMiscCrescendo:
      case kMiscDiminuendo: AddLineToNote(entry); return true;
      default: return false;
    }
  }
  if (kindOf(entry) == kBlockGroup && onNote) {
    if ((subtype & 15) == kGroupSlur) {
      AddSlurToNote(entry, selected);
      return true;
    }
    if ((subtype & 15) == kGroupTuplet) {
      AddTupletToNote(entry, selected);
      return true;
    }
  }
  return false;
}

// Writes the entry over the selected record when the two are compatible;
// the undo step is stored first either way.
void writeOverSelection(int selected) {
  updateUndoBuffer();
  const std::vector<char>& entry = cuttingBlock[0];
  const bool tuplet = kindOf(entry.data()) == kBlockGroup && (subtypeOf(entry.data()) & 15) == kGroupTuplet;
  const uint8_t* target = recordAt(selected);
  if (tuplet || !target || !compatibleObjects(entry.data(), reinterpret_cast<const char*>(target))) return;
  const DrawnEntry& d = drawndata[selected];
  editcrectx1 = d.x1;
  editcrectx2 = d.x2;
  editcrecty1 = d.y1;
  editcrecty2 = d.y2;
  editstave = d.stave;
  OrigBytes = drawn_records::lengthAt(selected);
  // The old bytes are copied because the page position is still needed from them once the entry
  // has been loaded.
  std::vector<char> old(target, target + OrigBytes);
  if (!loadCuttingBlockEntry(0)) return;
  // From score version 3 the fields sit one byte further on. There v is 1, bytes 3 to 6 are copied
  // and both records need at least 7 bytes; in older scores it is bytes 2 to 5 and 6 bytes. A
  // pasted page text thus takes the position of the one it replaces.
  const int v = CurrentScoreVersion >= 3 ? 1 : 0;
  if (kindOf(editBlock) == kBlockMisc && pageTextSubtype(subtypeOf(editBlock)) &&
      pageTextSubtype(subtypeOf(old.data())) && static_cast<int>(old.size()) >= v + 6 &&
      getnumbytes(editBlock) >= v + 6)
    std::memcpy(editBlock + v + 2, old.data() + v + 2, 4);
  editrectn = selected;
  updateEditor({.amend = true, .recalcAttached = true, .singleStave = true});
  // While updateEditor runs, OrigBytes is the length of the replaced record; from here on it is
  // that of the new one.
  OrigBytes = getnumbytes(editBlock);
  currUndoStored = false;
}

}  // namespace

void fillCuttingBlock() {
  if (editrectn == -1 && nedmults <= 0) return;
  emptyCuttingBlock();
  // A multiple selection takes precedence over the single one in editrectn.
  if (nedmults > 0) fillFromMultipleSelection();
  else fillFromSingleSelection();
}

void pasteCuttingBlock() {
  if (nCuttingBlockEntries <= 0 || cuttingBlock[0].empty()) return;
  const int origin = cuttingBlockOrigBlockN[0];
  const bool nothingSelected = editrectn < 0 && nedmults <= 0;
  // Compares drawn positions, not contents. Copy followed at once by Paste therefore arms a second
  // copy for placing instead of writing the object over itself.
  const bool originSelected = nedmults <= 0 && editrectn >= 0 && editrectn == origin;
  if (nCuttingBlockEntries >= 2 || nothingSelected || originSelected) {
    if (!loadCuttingBlockEntry(0)) return;
    PlaceObject();
    g_PastingObject = true;
    OrvAdjust = OrvCreate = false;
    return;
  }
  const int multipleBefore = nedmults;
  // Narrows a multiple selection to its first object. With one object, that object must differ
  // from the origin; with more, editrectn must be set and differ from it. For origin 5, three
  // objects and editrectn 7, the target becomes editmultn[0].
  if (nedmults > 0 && (nedmults == 1 ? editmultn[0] != origin : editrectn >= 0 && editrectn != origin)) {
    editrectn = editmultn[0];
    nedmults = 0;
  }
  const int selected = editrectn;
  const uint8_t* target = recordAt(selected);
  if (!target) return;
  const std::vector<char>& entry = cuttingBlock[0];
  const bool tuplet = kindOf(entry.data()) == kBlockGroup && GroupRecord(entry.data()).type() == kGroupTuplet;
  if (recordKind(target) == kBlockNote || recordKind(target) == kBlockRest) {
    // The builders get a copy of the selected record, not a pointer into the score they edit. The
    // minimum of one byte keeps the kind byte readable.
    std::vector<char> selectedBytes(target, target + std::max(drawn_records::lengthAt(selected), 1));
    // Loading the entry redirects editBlock and editMode to a template, so both are kept and put
    // back when the entry does not attach.
    char* const previousBlock = editBlock;
    const int32_t previousMode = editMode;
    if (loadCuttingBlockEntry(0)) {
      g_PastingObject = true;
      editstave = drawndata[selected].stave;
      if (attachToSelection(editBlock, selectedBytes.data())) {
        // The multiple selection count returns to its earlier value, except for a tuplet, where it
        // stays as AddTupletToNote left it.
        if (!tuplet) nedmults = multipleBefore;
        return;
      }
      editBlock = previousBlock;
      editMode = previousMode;
    }
  }
  writeOverSelection(selected);
  if (!tuplet) nedmults = multipleBefore;
}
