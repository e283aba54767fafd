// Arming a waiting object and the keypad's keys on the selection (see
// placing.h and keypad_objects.h).
#include "score/editor/placing.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "runtime/windows.h"
#include "score/doc/page_data.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/pointer_tracking.h"
#include "score/doc/score_records.h"
#include "score/editor/apply_edits.h"
#include "score/editor/attachments.h"
#include "score/editor/drawn_records.h"
#include "score/editor/editor_calls.h"
#include "score/editor/score_window_input.h"
#include "score/editor/selection.h"
#include "score/editor/undo.h"
#include "score/render/drawn_objects.h"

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

void PlaceObject() {
  menuicon = 0;
  caret_block caret;
  Wimp_GetCaretPosition(&caret);
  if (caret.window && caret.window == outputWin && caret.item >= 0) {
    caret.item = -1;
    caret.x = -100;
    caret.y = 100;
    Wimp_SetCaretPosition(&caret);
  }
  const uint8_t* selected = drawn_records::recordAt(editrectn);
  if (selected && (selected[0] & 7) != kBlockNote && (selected[0] & 7) != kBlockRest) drawObjectSel();
  placeobject = true;
  placestave = currStave;
  g_PastingObject = false;
}

void DoOrvEdit(int layout, int index) {
  if (index <= 4 || index == 10) return;
  const bool voiceKey = index <= 9;
  const int function = voiceKey ? -2 : Editor_Calls().keypadKeyFunction(layout, index);
  if (nedmults > 0) {
    const int32_t savedPointer = selrectn;
    updateUndoBuffer();
    for (int i = 0; i < std::min(nedmults, kMaxMultSelection); ++i) {
      if (editmultn[i] < 0 || !loadDrawnObject(editmultn[i])) continue;
      selrectn = editmultn[i];
      selectAllNotesInChord();
      applyEditing(true, voiceKey, function, true);
      if (i + 1 < nedmults && editmultn[i + 1] != selrectn) {
        i += MultSelAdjustment;
        MultSelAdjustment = 0;
      }
    }
    for (int i = 0; i < std::min(nedmults, kMaxMultSelection); ++i) {
      const int n = editmultn[i];
      if (n >= 0 && n < ndrawndata) recalcSlursTiesText(drawndata[n].channel, drawndata[n].stave);
    }
    editrectn = -1;
    menuicon = 0;
    selrectn = savedPointer;
    if (nedmults == 1) {
      editrectn = editmultn[0];
      nedmults = 0;
    }
    updateOutImage(false, true);
    storePageData(false, true);
    setSaved(false);
    placeobject = false;
    currUndoStored = false;
    Window_ForceWholeRedraw(outputWin);
  } else if (editrectn >= 0) {
    g_UndoStorageRequired = true;
    applyEditing(true, voiceKey, function, false);
    placeobject = false;
  } else {
    PlaceObject();
    OrvAdjust = true;
    OrvCreate = false;
    OrvMode = layout;
  }
}
