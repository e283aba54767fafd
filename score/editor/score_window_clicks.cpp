// Presses in the score window (outputClicked, score_window_input.h): a
// press on the sub-toolbar goes there, one on an instrument button shows
// its stave pop-up, a menu click or double click shows a context menu or
// opens the object's dialog; otherwise the press picks up the object
// under the pointer, then places a waiting
// object (placing.h), adds a note to a chord on a double click, copies the
// selection to the pointer on an adjust click, or changes the single or
// multiple selection on a select click. The shell's pointer routing hands
// every press, double click and drag start over. Main thread only.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "runtime/graphics/sprites.h"
#include "runtime/keyboard.h"
#include "runtime/not_available.h"
#include "runtime/windows.h"
#include "score/doc/record_fields.h"
#include "score/render/instrument_buttons.h"
#include "score/doc/page_state.h"
#include "score/doc/pointer_tracking.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/editor/apply_edits.h"
#include "score/editor/cutting_block.h"
#include "score/editor/drawn_records.h"
#include "score/editor/editor_calls.h"
#include "score/editor/performance_mode.h"
#include "score/editor/placing.h"
#include "score/editor/record_edits.h"
#include "score/editor/record_templates.h"
#include "score/editor/score_menus.h"
#include "score/editor/score_window_drags.h"
#include "score/editor/score_window_input.h"
#include "score/editor/selection.h"
#include "score/editor/selection_redraw.h"
#include "score/editor/stave_instrument_menu.h"
#include "score/render/drawn_objects.h"
#include "score/render/renderer_state.h"

namespace {

using drawn_records::recordAt;

// Button codes of the shell's event block.
constexpr int kSelectClick = 1024;
constexpr int kAdjustClick = 256;
constexpr int kDoubleClick = 4;
constexpr int kAdjustDoubleClick = 1;
constexpr int kDragStart = 64;
constexpr int kAdjustDragStart = 16;  // with Option
constexpr int kMenuFlag = 2;  // added to a code by the secondary button or Control

// Virtual key codes of the modifier keys.
constexpr int kKeyCommand = 55, kKeyShift = 56, kKeyControl = 59;

constexpr short kMsgAdjustWithSeveral = 436;  // an adjust click cannot copy several objects

uint8_t byte0(const char* r) { return static_cast<uint8_t>(r[0]); }
int kindOf(const char* r) { return byte0(r) & 7; }
bool isGroupOrMisc(const char* r) { return r && (kindOf(r) == kBlockGroup || kindOf(r) == kBlockMisc); }

// Misc subtypes edited in the text dialog: texts, lyrics, rehearsal marks,
// titles, symbols, lines, page numbers, dynamics and the like.
bool textSubtype(int subtype) {
  return subtype == 0 || subtype == 1 || (subtype >= 4 && subtype <= 10) || subtype == 12 || subtype == 17 ||
         (subtype >= 20 && subtype <= 25);
}
constexpr int kChordDiagram = 14, kFingering = 15;  // misc subtypes with dialogs of their own

// menuicon counts the instrument buttons from this number.

bool editingPossible() { return openScan.nBoxes != 0 && !uneditable && !g_PerformanceMode; }

// The press as read from the event block.
struct Click {
  int x, y, buttons, icon;
  bool command, shift, control;
  bool outsideStave = false;
  int previous = -1;  // editrectn before the press
};

// Makes the object under the pointer the single selection.
bool selectUnderPointer() {
  if (editrectn >= 0) drawObjectSel(editcrectx1, editcrecty1, editcrectx2, editcrecty2);
  const bool ok = seteditBlock(false);
  if (ok && editrectn >= 0 && editrectn < ndrawndata) {
    const DrawnEntry& e = drawndata[editrectn];
    editcrectx1 = e.x1;
    editcrectx2 = e.x2;
    editcrecty1 = e.y1;
    editcrecty2 = e.y2;
  }
  return ok;
}

// Opens the dialog of that name on the edit block.
// A menu click or double click: the object under the pointer is selected
// and its own dialog opened (g_QuickEdit), or the context menu to show is
// chosen: the barline menu over a barline, the insert menu elsewhere. 0
// when a dialog was opened.
int16_t contextMenuFor() {
  const char* under = reinterpret_cast<const char*>(recordAt(selrectn));
  if (!under) {
    g_QuickEdit = false;
    return kInsertMenu;
  }
  if (editrectn >= 0) drawObjectSel(editcrectx1, editcrecty1, editcrectx2, editcrecty2);
  seteditBlock(false);
  nedmults = 0;
  drawObjectSel(hloutputx1, hloutputy1, hloutputx2, hloutputy2);
  const char* dialog = nullptr;
  switch (kindOf(under)) {
    case kBlockBarline: g_QuickEdit = true; return kBarlineMenu;
    case kBlockClef: dialog = "OpenClefDlg"; break;
    case kBlockKeySig: dialog = "OpenKeysigDlg"; break;
    case kBlockTimeSig: dialog = "OpenTimesigDlg"; break;
    case kBlockRest:
      if (RestRecord(under).multiBar()) dialog = "OpenMultirestDlg";
      break;
    case kBlockMisc: {
      const int subtype = miscRecordType(under);
      if (subtype == kChordDiagram) dialog = "OpenChordDiagramDlg";
      else if (subtype == kFingering) dialog = "OpenFingeringDlg";
      else if (textSubtype(subtype)) dialog = "OpenTextEditDlg";
      break;
    }
    default: break;
  }
  if (!dialog) {
    g_QuickEdit = false;
    return kInsertMenu;
  }
  if (!Editor_Calls().openScoreDialog(dialog)) NotAvailable(dialog);
  g_QuickEdit = true;
  return 0;
}

// A double click: all notes of the chord hit, or a note added beside it.
void doubleClick(const Click& c) {
  const char* r = reinterpret_cast<const char*>(recordAt(editrectn));
  if (!editingPossible() || !r || kindOf(r) != kBlockNote) return;
  const int channel = drawndata[editrectn].channel;
  const int disp = staffDispForCrossStaffNotes(r, channel);
  if (getNoteClickedStrict(c.x, c.y, channel, disp, r) >= 0) {
    selectAllNotesInChord();
    drawObjectSel(hloutputx1, hloutputy1, hloutputx2, hloutputy2);
    return;
  }
  const std::vector<char> chord(r, r + std::max(drawn_records::lengthAt(editrectn), 5));
  if (!writeChordWithNote(editrectn, chord.data(), clampedNoteLine(c.x, c.y, channel, disp), g_UndoStorageRequired))
    return;
  g_UndoStorageRequired = false;
}

// The notes of a note record copy that are not selected are dropped.
void keepSelectedNotes(char* record) {
  const NoteRecordWriter chord(record);
  const int count = std::min(chord.headCount(), kMaxChordNotes);
  int kept = 0;
  for (int i = 0; i < count; ++i)
    if (selectedNote[i]) chord.setHead(kept++, chord.head(i));
  chord.setHeadCount(kept);
}

// An adjust click: a copy of the selection goes to the pointer.
void adjustClick(const Click& c) {
  if (!editingPossible()) return;
  if (nedmults > 0) {
    Msgs_Report(0, kMsgAdjustWithSeveral);
    return;
  }
  if (c.previous < 0 || !editBlock) return;
  if (currStave < 0 && currStave != -2) {
    Sound_SysBeep();
    return;
  }
  if (c.outsideStave) {
    Sound_SysBeep();
    return;
  }
  const int s = recordAt(selrectn) ? selrectn : -1;
  if (isGroupOrMisc(editBlock)) {
    if (s < 0) return;
    // A text or line: attached to the object under the pointer by way of
    // the cutting block, whose contents are kept.
    std::vector<std::vector<char>> kept(cuttingBlock, cuttingBlock + std::clamp(nCuttingBlockEntries, 0, 4));
    const int keptCount = nCuttingBlockEntries;
    const CuttingBlockOffset keptOffset = cuttingBlockRelPos[0];
    const int16_t keptOrigin = cuttingBlockOrigBlockN[0];
    editrectn = c.previous;
    fillCuttingBlock();
    selectUnderPointer();
    editstave = currStave;
    pasteCuttingBlock();
    const int again = editrectn;
    selrectn = again;
    if (recordAt(again)) loadDrawnObject(again);
    for (size_t i = 0; i < kept.size(); ++i) cuttingBlock[i] = kept[i];
    nCuttingBlockEntries = keptCount;
    cuttingBlockRelPos[0] = keptOffset;
    cuttingBlockOrigBlockN[0] = keptOrigin;
    return;
  }
  char copy[kNoteTemplateBytes];
  const int length = std::min(getnumbytes(editBlock), kNoteTemplateBytes);
  std::memcpy(copy, editBlock, static_cast<size_t>(length));
  const bool allSelected = allNotesSelected(copy);
  const bool partOfChord = kindOf(copy) == kBlockNote && (NoteRecord(copy).headCount() == 1 || !allSelected);
  if (s >= 0) {
    const char* target = reinterpret_cast<const char*>(recordAt(s));
    const int channel = drawndata[s].channel;
    if (kindOf(copy) == kBlockNote && kindOf(target) == kBlockNote && partOfChord) {
      loadDrawnObject(s);
      const int disp = staffDispForCrossStaffNotes(target, channel);
      const int hit = getNoteClickedStrict(c.x, c.y, channel, disp, target);
      if (hit >= 0) {
        selectSingleNoteInChord(hit);
        return;
      }
      const std::vector<char> chord(target, target + std::max(drawn_records::lengthAt(s), 5));
      if (writeChordWithNote(s, chord.data(), clampedNoteLine(c.x, c.y, channel, disp), g_UndoStorageRequired))
        g_UndoStorageRequired = false;
      return;
    }
    if (!compatibleObjects(copy, target)) {
      loadDrawnObject(s);
      Sound_SysBeep();
      return;
    }
    if (kindOf(copy) == kBlockNote && !allSelected) keepSelectedNotes(copy);
    const int32_t targetLength = drawn_records::lengthAt(s);
    editBlock = templateForKind(kindOf(copy));
    editMode = kindOf(copy);
    std::memcpy(editBlock, copy, static_cast<size_t>(getnumbytes(copy)));
    editrectn = s;
    editstave = drawndata[s].stave;
    OrigBytes = targetLength;
    updateEditor({.amend = true, .storeUndo = g_UndoStorageRequired, .recalcAttached = true});
    g_UndoStorageRequired = false;
    OrigBytes = getnumbytes(editBlock);
    return;
  }
  // Empty space: a copy is inserted at the pointer.
  const int channelHint = c.previous >= 0 && c.previous < ndrawndata ? drawndata[c.previous].channel : -1;
  if (kindOf(copy) == kBlockNote && partOfChord) {
    keepSelectedNotes(copy);
    if (!c.command && NoteRecord(copy).headCount() > 0) {
      const bool tab = tabChannel(channelHint);
      const int line = clampedNoteLine(c.x, c.y, channelHint, 0);
      // The template's first head moves to the clicked line (its string on
      // tablature), keeping its accidental (its fret).
      const NoteRecordWriter note(copy);
      const uint8_t head = note.head(0);
      note.setHead(0, tab ? makeNotehead(noteheadFret(head), line) : makeNotehead(line, noteheadAccidental(head)));
      selectAllNotesInChord();
      if (!tab && (!note.beamed() || note.durationCode() > 4)) {
        const int voice = note.voice();
        note.setStemDown((voice == 0 && line >= 16) || voice == 1 || voice == 3);
      }
    }
  }
  selrectn = -1;
  if (!seteditBlock(false)) {
    Sound_SysBeep();
    return;
  }
  editBlock = templateForKind(kindOf(copy));
  editMode = kindOf(copy);
  std::memcpy(editBlock, copy, static_cast<size_t>(getnumbytes(copy)));
  OrigBytes = 0;
  editstave = currStave;
  const int drawnBefore = ndrawndata;
  updateEditor({.applyVoice = true, .storeUndo = g_UndoStorageRequired, .recalcAttached = true});
  if (ndrawndata == drawnBefore) return;
  g_UndoStorageRequired = false;
  if (kindOf(copy) == kBlockNote) handleNoteVoiceChange_NoteJoining();
  selrectn = editrectn;
}

// Appends drawn position n to the multiple selection when there is room.
void appendToMultiple(int n) {
  if (nedmults < kMaxMultSelection) editmultn[nedmults++] = static_cast<int16_t>(n);
}

// Shift or Command with a select click: extends or toggles the multiple
// selection.
void extendSelection(const Click& c) {
  if (currStave == -1) return;
  if (nedmults == 0 && editrectn >= 0 && eligibleForMultiple(editrectn)) {
    editmultn[0] = static_cast<int16_t>(editrectn);
    nedmults = 1;
  }
  const int under = selrectn;
  if (c.shift && !c.command) {
    const bool selected = nedmults > 0 || editrectn >= 0;
    const int low = selected ? firstSelectedObject() : under, high = selected ? lastSelectedObject() : under;
    int from = under, to = under;
    if (under < low) to = low - 1;
    else if (under > high) from = high + 1;
    else from = to + 1;  // inside the range: nothing is added
    for (int n = from; n <= to && nedmults < kMaxMultSelection; ++n)
      if (eligibleForMultiple(n) && std::find(editmultn, editmultn + nedmults, n) == editmultn + nedmults)
        appendToMultiple(n);
  } else if (c.command) {
    int16_t* at = std::find(editmultn, editmultn + nedmults, under);
    if (at != editmultn + nedmults) {
      std::copy(at + 1, editmultn + nedmults, at);
      --nedmults;
    } else if (nedmults == 0 || eligibleForMultiple(under)) {
      appendToMultiple(under);
    }
  }
  if (nedmults == 1) {
    redrawMultStaves();
    selrectn = editmultn[0];
    selectAllNotesInChord();
  }
  if (nedmults <= 1) {
    nedmults = 0;
    if (selectUnderPointer()) {
      drawObjectSel(hloutputx1, hloutputy1, hloutputx2, hloutputy2);
      editstave = drawndata[editrectn].stave;
    }
    return;
  }
  editrectn = -1;
  selectAllNotesInChord();
  showMultSelection();
}

// A select click: the object under the pointer becomes the selection.
void selectClick(const Click& c) {
  if (!editingPossible() || selrectn < 0) return;
  if ((c.command || c.shift) && (nedmults > 0 || (c.previous >= 0 && selrectn != c.previous))) {
    editrectn = c.previous;
    extendSelection(c);
    return;
  }
  editrectn = c.previous;
  const uint8_t* previous = recordAt(c.previous);
  if (!c.command) drawObjectSel();
  if (!(c.command && previous && recordKind(previous) == kBlockNote)) deselectAllNotesInChord();
  if (!seteditBlock(false) || currStave == -1) return;
  const char* r = reinterpret_cast<const char*>(recordAt(editrectn));
  if (r && kindOf(r) == kBlockNote) {
    const int channel = drawndata[editrectn].channel;
    const int disp = staffDispForCrossStaffNotes(r, channel);
    const int note = getNoteClicked(c.x, c.y, channel, disp, r);
    if (note < 0) {
      selectAllNotesInChord();
    } else {
      const uint8_t head = NoteRecord(r).head(note);
      DragClickLine = tabChannel(channel) ? noteheadString(head) : noteheadStep(head);
      if (c.command) toggleNoteInChord(note, r);
      else if (!selectedNote[note]) selectSingleNoteInChord(note);
    }
  }
  editcrectx1 = crectx1;
  editcrectx2 = crectx2;
  editcrecty1 = crecty1;
  editcrecty2 = crecty2;
  drawObjectSel(hloutputx1, hloutputy1, hloutputx2, hloutputy2);
  editstave = currStave;
}

// A drag start: an object drag, a page drag or a selection rectangle, by
// the drag mode preference and Command.
void dragStart(const Click& c) {
  const bool editing = editingPossible();
  const bool overSelected = selrectn >= 0 && selrectn == c.previous;
  if (Editor_Calls().outputDragMode() == 0) {
    if (!c.command) {
      if (editing && recordAt(selrectn) && editrectn >= 0) startObjectDrag(c.x, c.y);
      else startPageDrag(c.x, c.y);
    } else if (editing) {
      if (overSelected) startObjectDrag(c.x, c.y);
      else startSelectionDrag(c.x, c.y);
    }
    return;
  }
  if (c.command) startPageDrag(c.x, c.y);
  else if (editing && overSelected) startObjectDrag(c.x, c.y);
  else if (editing) startSelectionDrag(c.x, c.y);
}

// The edit block as it was before the press picked up the object under the
// pointer.
struct KeptEditBlock {
  char* block = nullptr;
  int32_t mode = 0, origBytes = 0;
  std::vector<char> bytes;
};

}  // namespace

bool outputClicked(event_pollblock* block) {
  if (!block) return false;
  if (g_PerformanceMode) return true;
  if (DragSel) return false;
  Click c{};
  c.x = static_cast<int>(block->word[1]);
  c.y = static_cast<int>(block->word[2]);
  c.buttons = static_cast<int>(block->word[3]);
  c.icon = static_cast<int>(block->word[5]);
  c.command = Kbd_KeyDown(kKeyCommand);
  c.shift = Kbd_KeyDown(kKeyShift);
  c.control = Kbd_KeyDown(kKeyControl);
  const bool adjust = c.buttons == kAdjustClick;
  if (nedmults > 0 && !adjust && selrectn >= 0 && !c.command && !c.shift) redrawMultStaves();
  if (draggingObject || NumPages <= 0) return false;

  // The block holds the pointer's y negated.
  if (Editor_Calls().subToolbarPress(c.x + outputHScroll, -c.y)) return false;

  g_UndoStorageRequired = true;
  setScoreWindowOrigin();
  const bool menuClick = (c.buttons & kMenuFlag) != 0 && c.buttons != kAdjustClick;
  const bool doubled = c.buttons == kDoubleClick || c.buttons == kAdjustDoubleClick;
  menuicon = 0;
  if (c.icon >= 0 && c.icon == currStave + kFirstInstrumentIcon && editingPossible() && !placeobject) {
    menuicon = c.icon;
    if (doubled) {
      Editor_Calls().openInstrumentSetup(buttstave[c.icon - kFirstInstrumentIcon]);
      return false;
    }
    if (!menuClick) return false;
    popUpStaveInstrumentMenu(c.icon - kFirstInstrumentIcon, c.x, -c.y);
    return true;
  }
  if ((menuClick || doubled) && editingPossible()) {
    const int16_t menu = contextMenuFor();
    if (menu != 0 && (menuClick || g_QuickEdit)) {
      popUpContextMenu(menu, c.x, -c.y);
      return true;
    }
  }
  if (!inoutput) enterOutput();

  c.previous = editrectn;
  if ((selrectn >= 0 || placeobject || adjust) && (!isGroupOrMisc(editBlock) || OrvAdjust)) {
    KeptEditBlock kept;
    if (editBlock) {
      kept.block = editBlock;
      kept.mode = editMode;
      kept.origBytes = OrigBytes;
      kept.bytes.assign(editBlock, editBlock + std::clamp(getnumbytes(editBlock), 1, templateBytes(kindOf(editBlock))));
    }
    const bool overObject = recordAt(selrectn) != nullptr;
    if (overObject) seteditBlock(false);
    const char* under = reinterpret_cast<const char*>(recordAt(selrectn));
    if (under && isGroupOrMisc(under)) {
      // A press on a group or text counts as a press on empty space.
      selrectn = -1;
      irectx1 = crectx1 = c.x;
      irecty1 = static_cast<int32_t>(CScoreRenderer::WindowYToDocY(c.y));
      crecty1 = c.y;
      irectx2 = irecty2 = crectx2 = crecty2 = -1;
    }
    if (!OrvAdjust && kept.block) {
      std::memcpy(kept.block, kept.bytes.data(), kept.bytes.size());
      editBlock = kept.block;
      editMode = kept.mode;
      OrigBytes = kept.origBytes;
    }
  }
  if (currStave >= 0 && currStave < kDrawnStaveSlots) {
    const double docX = CScoreRenderer::WindowXToDocX(c.x);
    c.outsideStave = docX < dstavexst[currStave] - 2 || docX > dstavexen[currStave] + 4;
  }
  if ((c.buttons & ~kMenuFlag) == kSelectClick && placeobject && editingPossible()) {
    PlacingPress p;
    p.x = c.x;
    p.y = c.y;
    p.previousSelection = c.previous;
    p.control = c.control;
    p.outsideStave = c.outsideStave;
    return placeWaitingObject(p);
  }
  switch (c.buttons) {
    case kDoubleClick:
    case kAdjustDoubleClick: doubleClick(c); break;
    case kDragStart:
    case kAdjustDragStart: dragStart(c); break;
    case kAdjustClick: adjustClick(c); break;
    case kSelectClick:
      selectClick(c);
      Editor_Calls().setOrvKeypad();
      break;
    default: break;
  }
  return false;
}
