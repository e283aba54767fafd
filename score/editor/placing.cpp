// Arming a waiting object, the keypad's keys on the selection and the
// press that places the waiting object (see placing.h and
// keypad_objects.h).
#include "score/editor/placing.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/graphics/sprites.h"
#include "runtime/windows.h"
#include "score/doc/page_data.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/pointer_tracking.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/editor/apply_edits.h"
#include "score/editor/attachments.h"
#include "score/editor/cutting_block.h"
#include "score/editor/drawn_records.h"
#include "score/editor/editor_calls.h"
#include "score/editor/object_builders.h"
#include "score/editor/record_edits.h"
#include "score/editor/record_templates.h"
#include "score/editor/score_window_input.h"
#include "score/editor/selection.h"
#include "score/editor/selection_redraw.h"
#include "score/editor/text_records.h"
#include "score/editor/tuplets.h"
#include "score/editor/undo.h"
#include "score/generate/record_writer.h"
#include "score/render/drawn_objects.h"
#include "score/render/renderer_state.h"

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
  if (selected && recordKind(selected) != kBlockNote && recordKind(selected) != kBlockRest) drawObjectSel();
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
      applyEditing(function, {.amend = true, .applyVoice = voiceKey, .toggle = true});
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
    applyEditing(function, {.amend = true, .applyVoice = voiceKey});
    placeobject = false;
  } else {
    PlaceObject();
    OrvAdjust = true;
    OrvCreate = false;
    OrvMode = layout;
  }
}

// ---- The placing press ----

namespace {
constexpr int kTopLine = 31;  // highest stave position a note byte holds
}  // namespace

int clampedNoteLine(int x, int y, int channel, int staveDisp) {
  const int line = getNoteLine(x, y, channel, staveDisp);
  if (channel < 0 || channel >= kPageTableColumns || TabStave[channel] == 0) return std::clamp(line, 1, kTopLine);
  return std::clamp(line, 0, std::max(StaveNumLines[channel] - 1, 0));
}

bool writeChordWithNote(int position, const char* base, int line, bool storeUndo) {
  const uint8_t* target = drawn_records::recordAt(position);
  if (!target || !base || recordKind(base) != kBlockNote) return false;
  const int channel = drawndata[position].channel;
  const bool tab = tabChannel(channel);
  const int count = NoteRecord(base).headCount();
  if (count >= kMaxChordNotes) return false;
  char record[kNoteTemplateBytes];
  std::memcpy(record, base, static_cast<size_t>(kNoteHeaderBytes + count));
  // On tablature the clicked line is a string, played open.
  const NoteRecordWriter chord(record);
  chord.setHead(count, tab ? makeNotehead(0, line) : static_cast<uint8_t>(line));
  chord.setHeadCount(count + 1);
  selectSingleNoteInChord(count);
  sortNotes(record, 5, count + 5, tab ? 1 : 0, reinterpret_cast<int8_t*>(selectedNote));
  std::memcpy(ednotesBlock, record, static_cast<size_t>(count + 6));
  editBlock = ednotesBlock;
  editMode = kBlockNote;
  editrectn = position;
  editstave = drawndata[position].stave;
  OrigBytes = drawn_records::lengthAt(position);
  if (!updateEditor_Main({.amend = true, .storeUndo = storeUndo, .recalcAttached = true})) return false;
  OrigBytes = getnumbytes(editBlock);
  CScoreRenderer::RedrawStaffFullWidth(editstave);
  return true;
}

namespace {

using drawn_records::recordAt;

// Keypad functions that keep the keypad's buttons held after a press in
// its adjust mode: the note values and the grace note without time (which
// also holds the value button 1).
constexpr int kHoldingFunctions[] = {0, 1, 2, 3, 4, 54, 56, 57, 74};
constexpr int kGraceWithoutTime = 87;
constexpr int kRestFunction = 128;
constexpr int kOneBarRestFunction = 134;

uint8_t byte0(const char* r) { return static_cast<uint8_t>(r[0]); }
int kindOf(const char* r) { return recordKind(r); }
int subtypeOf(const char* r) { return miscRecordType(r); }
bool isNoteOrRest(const uint8_t* r) { return r && (recordKind(r) == kBlockNote || recordKind(r) == kBlockRest); }
bool flagOn(int function) { return Editor_Calls().keypadFunctionOn(function); }

uint8_t headLine(uint8_t head, bool tab) { return static_cast<uint8_t>(tab ? noteheadString(head) : noteheadStep(head)); }
uint8_t withLine(uint8_t head, int line, bool tab) {
  return tab ? withNoteheadString(head, line) : withNoteheadStep(head, line);
}

// The waiting object as it was armed: its template and bytes. The press may
// use the template for the record under the pointer; an object that stays
// armed gets its bytes back afterwards.
struct WaitingObject {
  char* block = nullptr;
  int32_t mode = 0;
  std::vector<char> bytes;
};

WaitingObject keepWaiting() {
  WaitingObject w;
  if (!editBlock) return w;
  w.block = editBlock;
  w.mode = editMode;
  const int kind = kindOf(editBlock);
  const int length = std::clamp(getnumbytes(editBlock), 1, templateBytes(kind));
  w.bytes.assign(editBlock, editBlock + length);
  return w;
}

void restoreWaiting(const WaitingObject& w) {
  if (!w.block) return;
  std::memcpy(w.block, w.bytes.data(), w.bytes.size());
  editBlock = w.block;
  editMode = w.mode;
}

// One press: the pointer, the earlier selection, whether it places several
// pasted records, and whether its one undo step has been stored.
struct Press {
  PlacingPress p;
  bool adjust = false;
  bool keepKeypad = false;
  bool several = false;
  bool undoStored = false;
  bool changed = false;
};

void beep(const Press& c) {
  if (!c.several) Sound_SysBeep();
}

// Selects the earlier selection again; without one, nothing stays selected
// and, with endWithout, placing ends.
void selectEarlier(const Press& c, bool endWithout) {
  if (c.p.previousSelection >= 0 && recordAt(c.p.previousSelection)) {
    loadDrawnObject(c.p.previousSelection);
  } else {
    editrectn = -1;
    if (endWithout) placeobject = false;
  }
}

void refuse(const Press& c, bool endWithout) {
  beep(c);
  selectEarlier(c, endWithout);
}

// Whether an undo step is to be stored by the next write: only before the
// first record the press writes.
bool undoForWrite(const Press& c) { return !c.undoStored; }

void afterWrite(Press& c, int undoNextBefore) {
  if (Undo.next != undoNextBefore) c.undoStored = true;
  c.changed = true;
  g_UndoStorageRequired = false;
}

// Makes drawn position s the selection; when it was not selected before,
// its chord notes are chosen as a select click chooses them.
void selectTarget(const Press& c, int s) {
  const bool differs = editrectn != s;
  loadDrawnObject(s);
  editstave = drawndata[s].stave;
  const char* r = reinterpret_cast<const char*>(recordAt(s));
  if (!differs || kindOf(r) != kBlockNote) return;
  const int channel = drawndata[s].channel;
  const int note = getNoteClicked(c.p.x, c.p.y, channel, staffDispForCrossStaffNotes(r, channel), r);
  if (note < 0) selectAllNotesInChord();
  else if (c.p.control) selectNoteInChord(note);
  else selectSingleNoteInChord(note);
}

// Attaches a waiting group to the note or rest s; placing then ends.
void attachGroup(Press& c, int s, char* group) {
  loadDrawnObject(s);
  editstave = drawndata[s].stave;
  std::vector<char> target(editBlock, editBlock + std::max(getnumbytes(editBlock), 1));
  switch (GroupRecord(group).type()) {
    case kGroupSlur: AddSlurToNote(group, target.data()); break;
    case kGroupPedal:
    case kGroupOrnament: AddSymbolToNote(group, target.data()); break;
    case kGroupTuplet: AddTupletToNote(group, target.data()); break;
    default: refuse(c, false); break;
  }
  c.changed = true;
  placeobject = false;
}

// Attaches a waiting misc record to the note or rest s; placing then ends.
void attachMisc(Press& c, int s, char* misc) {
  loadDrawnObject(s);
  editstave = drawndata[s].stave;
  switch (subtypeOf(misc)) {
    case kMiscCoda:
    case kMiscSegno: {
      std::vector<char> target(editBlock, editBlock + std::max(getnumbytes(editBlock), 1));
      AddSymbolToNote(misc, target.data());
      break;
    }
    case kMiscEnding:
    case kMiscCrescendo:
    case kMiscDiminuendo: AddLineToNote(misc); break;
    case kMiscGuitarChord: AddChordDiagramToNote(misc); break;
    case kMiscFingering: AddFingeringToNote(misc); break;
    case kMiscStaffText:
    case kMiscLyric:
    case kMiscRehearsal:
    case kMiscDynamic:
    case kMiscTechnique:
    case kMiscTempo: AddStaffTextToNote(misc); break;
    default: refuse(c, false); break;
  }
  c.changed = true;
  placeobject = false;
}

// Adds a note on the line under the pointer to the chord s (or puts the
// waiting note in place of the rest, clef or key s), or selects the note
// already there. Refused: the chord is full; Failed: the write was refused
// (and beeped).
enum class ChordOutcome { Added, Selected, Refused, Failed };

ChordOutcome addNoteToTarget(Press& c, int s, const WaitingObject& waiting) {
  const uint8_t* r = recordAt(s);
  const int channel = drawndata[s].channel;
  const bool tab = tabChannel(channel);
  const bool onNote = recordKind(r) == kBlockNote;
  const int disp = onNote ? staffDispForCrossStaffNotes(reinterpret_cast<const char*>(r), channel) : 0;
  const int line = clampedNoteLine(c.p.x, c.p.y, channel, disp);
  if (onNote) {
    const int hit = getNoteClickedStrict(c.p.x, c.p.y, channel, disp, reinterpret_cast<const char*>(r));
    if (hit >= 0) {
      if (c.p.control) selectNoteInChord(hit);
      else selectSingleNoteInChord(hit);
      return ChordOutcome::Selected;
    }
    if (tab)
      for (int i = 0; i < NoteRecord(r).headCount(); ++i)
        if (headLine(NoteRecord(r).head(i), true) == line) return ChordOutcome::Selected;
  }
  const char* base = onNote ? reinterpret_cast<const char*>(r) : nullptr;
  char emptied[kNoteTemplateBytes];
  if (!onNote) {
    // The waiting note, without its notes, takes the place of the record.
    std::memcpy(emptied, waiting.bytes.data(), std::min<size_t>(waiting.bytes.size(), kNoteTemplateBytes));
    emptied[0] = static_cast<char>(kBlockNote);
    base = emptied;
  }
  if (NoteRecord(base).headCount() >= kMaxChordNotes) return ChordOutcome::Refused;
  const int undoBefore = Undo.next;
  if (!writeChordWithNote(s, base, line, undoForWrite(c))) return ChordOutcome::Failed;
  afterWrite(c, undoBefore);
  return ChordOutcome::Added;
}

// Until the redraw rebuilds the drawn-object index, a new record is drawn
// where it was pressed, so that the next record of a pasted block finds it
// left of its own place.
void drawnAtPointer(const Press& c, int n) {
  if (n < 0 || n >= ndrawndata) return;
  const int x = static_cast<int>(CScoreRenderer::WindowXToDocX(c.p.x));
  drawndata[n].x1 = drawndata[n].x2 = static_cast<int16_t>(std::clamp(x, 0, 32767));
  drawndata[n].stave = currStave;
}

// The placed record is written at the target: over s, or as a new record
// at the insertion point editrectn when s is -1.
void writePlaced(Press& c, int s) {
  const bool amend = s >= 0;
  const int channel = editrectn >= 0 && editrectn < ndrawndata ? drawndata[editrectn].channel : -1;
  const bool tab = tabChannel(channel);
  if (!c.several) {
    selectAllNotesInChord();
    if (!amend && kindOf(editBlock) == kBlockNote && NoteRecord(editBlock).headCount() == 1) {
      const int line = clampedNoteLine(c.p.x, c.p.y, channel, 0);
      editBlock[5] = static_cast<char>(withLine(static_cast<uint8_t>(editBlock[5]), line, tab));
      const int voice = Editor_Calls().keypadVoice() & 3;
      NoteRecordWriter(editBlock).setStemDown(voice == 1 || voice == 3);
    }
    const uint8_t* target = amend ? recordAt(s) : nullptr;
    if (target && recordKind(target) == kBlockNote && NoteRecord(target).headCount() > 1) {
      const char* t = reinterpret_cast<const char*>(target);
      const int note = getNoteClicked(c.p.x, c.p.y, channel, staffDispForCrossStaffNotes(t, channel), t);
      if (note >= 0) selectSingleNoteInChord(note);
    }
  }
  if (byte0(editBlock) == kBlockGroup || byte0(editBlock) == kBlockMisc) {
    // A tuplet group or a plain text is never written by a press.
    beep(c);
    editrectn = -1;
    nedmults = 0;
    return;
  }
  const int undoBefore = Undo.next;
  if (!c.adjust) {
    editstave = currStave;
    const int drawnBefore = ndrawndata;
    const bool newNote = !amend && kindOf(editBlock) == kBlockNote;
    updateEditor(
        {.amend = amend, .applyVoice = !amend && !c.several, .storeUndo = undoForWrite(c), .recalcAttached = true});
    if (!amend && ndrawndata == drawnBefore) {  // refused (it beeped)
      selectEarlier(c, false);
      return;
    }
    afterWrite(c, undoBefore);
    if (!amend) drawnAtPointer(c, editrectn);
    if (newNote && !c.several) handleNoteVoiceChange_NoteJoining();
    Window_ForceWholeRedraw(outputWin);
    OrigBytes = getnumbytes(editBlock);
    if (!amend) selrectn = editrectn;
    return;
  }
  if (!amend) {
    if (OrvCreate) {
      g_UndoStorageRequired = undoForWrite(c);
      selectAllNotesInChord();
      const int drawnBefore = ndrawndata;
      applyEditing(-1, {.applyVoice = true});
      if (ndrawndata != drawnBefore) afterWrite(c, undoBefore);
      selrectn = editrectn;
    } else {
      beep(c);
      editrectn = -1;
    }
  } else {
    loadDrawnObject(s);
    g_UndoStorageRequired = undoForWrite(c);
    applyEditing(-1, {.amend = true, .applyVoice = true, .toggle = nedmults > 0});
    afterWrite(c, undoBefore);
  }
  if (!c.keepKeypad) Editor_Calls().clearKeypadFunctions();
}

// Places the edit block for the object s under the pointer (-1 for empty
// space); true when it dealt with a misc record.
bool placeOne(Press& c, int s, const WaitingObject& waiting) {
  const int kind = kindOf(editBlock);
  const uint8_t* target = s >= 0 ? recordAt(s) : nullptr;
  if (target && !c.several) {
    const char* t = reinterpret_cast<const char*>(target);
    if (!c.adjust && kind == kBlockGroup) {
      if (isNoteOrRest(target)) attachGroup(c, s, editBlock);
      else refuse(c, false);
      return false;
    }
    if (!c.adjust && kind == kBlockMisc && !compatibleObjects(editBlock, t)) {
      if (isNoteOrRest(target)) attachMisc(c, s, editBlock);
      else refuse(c, true);
      return true;
    }
    const bool noteCase = c.adjust ? recordKind(target) == kBlockNote : kind == kBlockNote;
    if (!noteCase) {
      if (!c.adjust && compatibleObjects(editBlock, t)) {
        if (kind == kBlockMisc && pageTextSubtype(subtypeOf(editBlock)) && pageTextSubtype(subtypeOf(t))) {
          const int v = CurrentScoreVersion >= 3 ? 1 : 0;
          if (drawn_records::lengthAt(s) >= v + 6 && getnumbytes(editBlock) >= v + 6)
            std::memcpy(editBlock + v + 2, t + v + 2, 4);
        }
        editrectn = s;
        editstave = drawndata[s].stave;
        OrigBytes = drawn_records::lengthAt(s);
      } else if (!(c.adjust && recordKind(target) == kBlockRest)) {
        refuse(c, false);
        return false;
      }
      writePlaced(c, s);
      return false;
    }
    if (!c.adjust && !compatibleObjects(editBlock, t)) {
      refuse(c, false);
      return false;
    }
    selectTarget(c, s);
    const ChordOutcome outcome = addNoteToTarget(c, s, waiting);
    if (outcome == ChordOutcome::Refused) refuse(c, false);
    else if (outcome == ChordOutcome::Failed) selectEarlier(c, false);
    else if (c.adjust) writePlaced(c, s);
    return false;
  }
  if (!c.adjust && kind == kBlockMisc) {
    // A page text goes on the page where the pointer is (document units,
    // y measured down from the page's top); any other misc record is
    // refused. Placing ends either way.
    const int subtype = subtypeOf(editBlock);
    if (AbsoluteText(static_cast<unsigned char>(subtype)) && subtype != kMiscPageNumber) {
      setScoreWindowOrigin();
      AddSystemTextToPage(editBlock, static_cast<int>(CScoreRenderer::WindowXToDocX(c.p.x)),
                          static_cast<int>(-CScoreRenderer::WindowYToDocY(c.p.y)));
      c.changed = true;
    } else {
      refuse(c, false);
    }
    placeobject = false;
    return true;
  }
  if (!c.adjust && kind == kBlockGroup) {
    refuse(c, false);
    placeobject = false;
    return false;
  }
  selrectn = -1;
  if (!seteditBlock(c.several) || !OrvCreate) {
    refuse(c, true);
    return false;
  }
  writePlaced(c, -1);
  return false;
}

// Puts the pointer and insertion boxes at window point (x, y).
void pointAt(int x, int y) {
  irectx1 = crectx1 = x;
  crecty1 = y;
  irecty1 = static_cast<int32_t>(CScoreRenderer::WindowYToDocY(y));
  irectx2 = irecty2 = crectx2 = crecty2 = -1;
}

}  // namespace

bool placeWaitingObject(const PlacingPress& press) {
  if (!placeobject || (!editBlock && !OrvAdjust)) return false;
  const WaitingObject waiting = keepWaiting();
  Press c;
  c.p = press;
  c.adjust = OrvAdjust;
  OrvCreate = false;
  if (c.adjust) {
    c.keepKeypad = std::any_of(std::begin(kHoldingFunctions), std::end(kHoldingFunctions), flagOn) ||
                   flagOn(kGraceWithoutTime);
    if (flagOn(kGraceWithoutTime)) Editor_Calls().setKeypadFunction(1, true);
  }
  const int s = recordAt(selrectn) ? selrectn : -1;
  if (s < 0) {
    if (!c.adjust) {
      OrvCreate = true;
    } else if (flagOn(kOneBarRestFunction) || c.keepKeypad) {
      OrvCreate = true;
      if (flagOn(kOneBarRestFunction) || flagOn(kRestFunction)) {
        const char rest[] = {static_cast<char>(kBlockRest), static_cast<char>(0xC0)};
        std::memcpy(edrestBlock, rest, sizeof rest);
        editBlock = edrestBlock;
        editMode = kBlockRest;
      } else {
        const char note[] = {static_cast<char>(0x0C), 0, 0, 0, 0x18, 0};
        std::memcpy(ednotesBlock, note, sizeof note);
        editBlock = ednotesBlock;
        editMode = kBlockNote;
      }
    }
  }
  if (press.outsideStave || !editBlock) {
    Sound_SysBeep();
    return false;
  }
  c.several = g_PastingObject && nCuttingBlockEntries >= 2;
  bool result = false;
  if (c.several) {
    const int stave = currStave;
    for (int i = 0; i < std::min(nCuttingBlockEntries, kCuttingBlockEntries); ++i) {
      if (!loadCuttingBlockEntry(i)) continue;
      c.p.x = press.x + static_cast<int>(CScoreRenderer::DocDToWindowD(cuttingBlockRelPos[i].x));
      c.p.y = press.y - static_cast<int>(CScoreRenderer::DocDToWindowD(cuttingBlockRelPos[i].y));
      if (stave >= 0 && stave < kDrawnStaveSlots && CScoreRenderer::WindowXToDocX(c.p.x) > dstavexen[stave]) continue;
      pointAt(c.p.x, c.p.y);
      selrectn = editrectn = -1;
      currStave = stave;
      placeOne(c, -1, waiting);
    }
  } else {
    result = placeOne(c, s, waiting);
  }
  if (c.changed) currUndoStored = false;
  if (g_PastingObject) placeobject = false;
  if (placeobject && !c.adjust) restoreWaiting(waiting);
  Editor_Calls().setOrvKeypad();
  return result;
}
