// The chord diagram dialog (see chord_diagram_dialog.h).
#include "dialogs/chord_diagram_dialog.h"

#include <algorithm>
#include <string>

#include "dialogs/score_dialog_events.h"
#include "dialogs/string_popups.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/qd_region.h"
#include "platform/toolbox/window.h"
#include "runtime/graphics/fonts.h"
#include "runtime/graphics/primitives.h"
#include "runtime/managed_windows.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "score/doc/score_records.h"
#include "score/editor/core/guitar_chord_fields.h"
#include "score/editor/keypad_objects.h"
#include "score/editor/record_edits.h"
#include "score/editor/selection.h"

// Edits the chord symbol and fretboard diagram of the guitar chord held in editBlock. Build loads
// the pop-ups, check boxes and a working guitarframe from that record; clicks on the board and the
// arrows change just the working frame and ask for a redraw. OK writes everything back in one go
// and updates the score, while Cancel drops the frame. Drawing and hit testing take their sizes
// from the same spacing function, so marks and clicks stay aligned.
DialogRef chorddiagramDlg = nullptr;
// Set on each drawing from the current item size, not constants.
int g_CDStringWidth = 0, g_CDFretHeight = 0, g_CDXpos = 0, g_CDYpos = 0;

namespace {

constexpr int16_t kRootItem = 3, kTypeItem = 4, kBassItem = 5, kShowSymbolItem = 6, kShowDiagramItem = 7,
                  kEditorItem = 8, kArrowsItem = 9;
constexpr short kFirstNoteName = 1040, kLastNoteName = 1056;    // C ... B, 17 names
constexpr short kFirstChordType = 1057, kLastChordType = 1105;  // 49 chord types
constexpr int16_t kRootMenuId = 17903, kTypeMenuId = 17904, kBassMenuId = 17905;
constexpr int kMaxBaseFret = 15;
// A string's value is one of these two or the fret row, 1 to 5 when set by a click.
constexpr int kOpenString = 0, kMutedString = kGuitarStringNotPlayed;
// Palette colours: the board, the disabled drawing, the lines.
constexpr int kWhite = 0, kLightGrey = 1, kBlack = 7;
// A Pascal string: the first byte is the length of the name.
constexpr unsigned char kFretFont[] = "\x05Times";

ControlRef rootControl = nullptr;
ControlRef keybox = nullptr, typebox = nullptr, bassbox = nullptr;
ControlRef updownControl = nullptr;
tb::MenuRef rootMenu = nullptr, typeMenu = nullptr, bassMenu = nullptr;
// The working copy. The record is not touched until OK, which is why Cancel has nothing to undo
// here.
guitarframe guitarFrame{};
// A new chord is being placed: Cancel is hidden, and its one undo step was
// stored when the chord went in.
bool placing = false;

tb::Rect editorRect(DialogRef dialog) {
  tb::Rect r;
  GetDialogItemRect(dialog, kEditorItem, &r);
  return r;
}

bool diagramShown() { return IsDlgButtonChecked(chorddiagramDlg, kShowDiagramItem); }

// The frame holds the real base fret; the control only mirrors it.
void syncArrows() {
  if (updownControl) tb::SetControl32BitValue(updownControl, guitarFrame.baseFret);
}

void Build() {
  DialogRef d = chorddiagramDlg;
  rootControl = SetEditTextControls(d, kChordDiagramDialogId);
  MouseDialog(d);
  keybox = GetDlgItem(d, kRootItem);
  typebox = GetDlgItem(d, kTypeItem);
  bassbox = GetDlgItem(d, kBassItem);
  updownControl = GetDlgItem(d, kArrowsItem);
  const char* record = editBlock;
  // The record counts keys, types and basses from 0 but menu items count from 1, so key 3 selects
  // item 4. OK subtracts the 1 again.
  FillStringPopupRange(keybox, &rootMenu, kRootMenuId, kFirstNoteName, kLastNoteName,
                       GuitarChordBlockKey(record) + 1);
  FillStringPopupRange(typebox, &typeMenu, kTypeMenuId, kFirstChordType, kLastChordType,
                       GuitarChordBlockType(record) + 1);
  FillStringPopupRange(bassbox, &bassMenu, kBassMenuId, kFirstNoteName, kLastNoteName,
                       GuitarChordBlockBass(record) + 1);
  tb::WindowRef window = tb::GetDialogWindow(d);
  FW_ShowWindow(window);
  CheckButton(d, kShowSymbolItem, GuitarChordBlockDisplayText(record));
  CheckButton(d, kShowDiagramItem, GuitarChordBlockDisplaySymbol(record));
  for (int item : {kShowSymbolItem, kShowDiagramItem}) SetControlFont(d, item, kSmallDialogFont, 0);
  // Reads the two check boxes, so it must come after they are set.
  setEnabledChordDiagramControls(window);
  guitarFrame = guitarframe{};
  // A record without a diagram starts at base fret 0, which draws no fret label.
  if (!GuitarChordBlockSymbol(record, &guitarFrame)) guitarFrame.baseFret = 0;
  if (updownControl) {
    tb::SetControl32BitMinimum(updownControl, 0);
    tb::SetControl32BitMaximum(updownControl, kMaxBaseFret);
  }
  syncArrows();
  // Copied once, so OK still knows how the dialog was opened if placeobject changes while it is
  // up.
  placing = placeobject;
  if (placing) tb::HideDialogItem(d, kDialogCancelItem);
}

// The control pointers are cleared because the controls end with the dialog; syncArrows tests for
// null.
void Close() {
  keybox = typebox = bassbox = updownControl = nullptr;
  CloseDialog(&chorddiagramDlg, &rootControl);
}

// Items 6 and 7: the check box has toggled itself; it is set again when
// both would be clear.
void DisplayBoxClicked(int16_t item) {
  const int16_t other = item == kShowSymbolItem ? kShowDiagramItem : kShowSymbolItem;
  // At least one part of the chord stays visible: with just the symbol box ticked, a click on it
  // clears both for a moment and then ticks it again.
  if (!IsDlgButtonChecked(chorddiagramDlg, item) && !IsDlgButtonChecked(chorddiagramDlg, other))
    CheckButton(chorddiagramDlg, item, true);
  tb::WindowRef window = tb::GetDialogWindow(chorddiagramDlg);
  setEnabledChordDiagramControls(window);
  redrawChordDiagram(window);
}

// Stops at 0 and 15 without wrapping. At 15, a step up sets the control to 15 again but causes no
// redraw.
void MoveBaseFret(int step) {
  const int fret = std::clamp(guitarFrame.baseFret + step, 0, kMaxBaseFret);
  const bool changed = fret != guitarFrame.baseFret;
  guitarFrame.baseFret = static_cast<uint8_t>(fret);
  syncArrows();
  if (changed) redrawChordDiagram(tb::GetDialogWindow(chorddiagramDlg));
}

tb::OSStatus MouseDown(tb::EventRef event) {
  DialogRef d = chorddiagramDlg;
  tb::WindowRef window = tb::GetDialogWindow(d);
  tb::Point where;
  tb::GetParam(event, tb::kEventParamMouseLocation, tb::typeQDPoint, where);
  tb::SetPort(tb::GetDialogPort(d));
  const tb::Point local = tb::GlobalToLocal(window, where);
  // The board is tested before the ordinary items and takes clicks only while the diagram is
  // shown. The point is passed on relative to the item's corner, which is where the drawing has
  // its origin.
  if (withinChordEditor(window, local.h, local.v) && diagramShown()) {
    const tb::Rect r = editorRect(d);
    handleChordEditorClick(window, local.h - r.left, local.v - r.top, &guitarFrame);
    return tb::noErr;
  }
  // The arrow pressed is known before the click is tracked.
  tb::ControlPartCode arrowPart = tb::kControlNoPart;
  // FindDialogItem counts from 0 and the item constants from 1, hence the added 1.
  if (updownControl && tb::FindDialogItem(d, local) + 1 == kArrowsItem)
    arrowPart = tb::TestControl(updownControl, local);
  bool consumed = false;
  switch (DialogClickedItem(d, event, &consumed)) {
    case kDialogOKItem: ChordDiagramDlgOK(&rootControl, keybox, typebox, bassbox, guitarFrame); break;
    case kDialogCancelItem: ChordDiagramDlgCancel(&rootControl); break;
    case kShowSymbolItem: DisplayBoxClicked(kShowSymbolItem); break;
    case kShowDiagramItem: DisplayBoxClicked(kShowDiagramItem); break;
    case kArrowsItem:
      if (arrowPart == tb::kControlUpButtonPart) MoveBaseFret(1);
      else if (arrowPart == tb::kControlDownButtonPart) MoveBaseFret(-1);
      break;
    default: break;
  }
  return consumed ? tb::noErr : tb::eventNotHandledErr;
}


void DrawBoard() {
  drawChordDiagram(tb::GetDialogWindow(chorddiagramDlg), guitarFrame, diagramShown());
}

}  // namespace

// The unit for the whole board: string distance and fret height alike. An item 120 high with six
// strings gives 120 * 13 / 96 = 16. Multiplying before dividing keeps the rounding loss small.
int ChordDiagramSpacing(int itemHeight) { return itemHeight * 13 / (16 * g_CDNStrings); }

void OpenChordDiagramDlg() {
  if (chorddiagramDlg) {
    BringDialogForward(chorddiagramDlg);
    return;
  }
  // Tested only for a new dialog, since Build reads the record as a guitar chord.
  if (!isGuitarChordBlock(editBlock)) return;
  MakeDialog(&chorddiagramDlg, kChordDiagramDialogId, false, ChordDiagramDlgProc, kModelessDialogKinds,
             kDialogCancelItem);
}

void drawChordDiagram(tb::WindowRef window, const guitarframe& frame, bool enabled) {
  DialogRef d = tb::GetDialogFromWindow(window);
  if (!d) return;
  const tb::Rect r = editorRect(d);
  const int w = r.right - r.left, h = r.bottom - r.top;
  tb::GrafPtr port = tb::GetDialogPort(d);
  tb::PortSaver saver(port);
  const tb::Rect bounds = tb::GetPortBounds(port);
  tb::RgnHandle clip = tb::NewRgn();
  tb::GetClip(clip);
  // The item's top left corner becomes the origin; the drawing layer's y
  // grows upward from it.
  tb::SetOrigin(bounds.left - r.left, bounds.top - r.top);
  // One pixel larger than the item on each side, so the frame drawn just outside it is not cut
  // off.
  tb::ClipRect(tb::Rect{-1, -1, static_cast<int16_t>(h + 1), static_cast<int16_t>(w + 1)});
  MacStorePenState();
  if (enabled) {
    Wimp_SetColour(kWhite);
    // The height is negative because y grows upward here and the board hangs down from its top
    // edge.
    GFX_RectangleFill(0, 0, w, -h);
  }
  Wimp_SetColour(kBlack);
  GFX_Rectangle(-1, 1, w + 2, -(h + 2), 1);
  // A disabled board keeps its black frame but has no white fill, and everything inside it is
  // grey.
  if (!enabled) Wimp_SetColour(kLightGrey);

  const int s = ChordDiagramSpacing(h);
  g_CDStringWidth = g_CDFretHeight = g_CDXpos = s;
  // Leaves room above the first fret line for the open and muted marks: with a spacing of 16 the
  // line lies at -28.
  g_CDYpos = -7 * s / 4;
  const int top = g_CDYpos;
  // A negative height runs downward from the given y.
  for (int i = 0; i < g_CDNFrets; ++i) GFX_RectangleFill(s, top - i * s, (g_CDNStrings - 1) * s + 4, -4);
  for (int j = 0; j < g_CDNStrings; ++j) GFX_RectangleFill(s + j * s, top, 4, -(g_CDNFrets - 1) * s);
  // One mark for each string: a ring above the board for open, a cross for muted, or a dot in the
  // middle of its fret space. At spacing 16, fret 3 puts the dot at -28 - 32 - 8 - 2 = -70,
  // between the lines at -60 and -76.
  for (int j = 0; j < g_CDNStrings; ++j) {
    const int v = frame.frets[j], x = s + j * s;
    if (v == kOpenString) {
      GFX_Circle(x + 2, top + 3 * s / 4 + 4, 2 * s / 5, 2);
    } else if (v > 6) {
      const int size = 4 * s / 5, y = top + s / 2;
      // Both strokes rise from the lower corners of the same square, so they cross over the
      // string.
      GFX_Move(x - 2 * s / 5 + 2, y);
      GFX_DrawBy(size, size, 2);
      GFX_Move(x + 2 * s / 5 + 2, y);
      GFX_DrawBy(-size, size, 2);
    } else {
      GFX_CircleFill(x + 2, top - (v - 1) * s - s / 2 - 2, s / 3);
    }
  }
  const int font = GetFontFromPString(kFretFont);
  // The label appears only above base fret 0 and when the font is found; base fret 5 reads 5fr.
  if (frame.baseFret > 0 && font != 0) {
    Font_SetFont(font, 0, h / 6);
    Wimp_SetColour(enabled ? kBlack : kLightGrey);
    const std::u16string text = std::u16string(u"") + Uni_FromUTF8(std::to_string(frame.baseFret)) + u"fr";
    // The text goes straight to the port, where y grows downward, so its position is positive: 44
    // at spacing 16, level with the second fret line.
    UniTextOut(port, (g_CDNStrings - 1) * s + s + s / 2 + 1, 11 * s / 4, text.c_str(),
               static_cast<int>(text.size()));
  }
  MacRestorePenState();
  // The clip was read under the old origin, so the origin goes back first and the saved region
  // then fits its coordinates again.
  tb::SetOrigin(bounds.left, bounds.top);
  tb::SetClip(clip);
  tb::DisposeRgn(clip);
}

// Only marks the area as dirty; the drawing follows with the next update event. The extra pixel
// takes in the frame.
void redrawChordDiagram(tb::WindowRef window) {
  DialogRef d = tb::GetDialogFromWindow(window);
  if (!d) return;
  tb::Rect r = editorRect(d);
  tb::InsetRect(r, -1, -1);
  tb::InvalWindowRect(window, r);
}

// The item's own edge does not count as inside.
bool withinChordEditor(tb::WindowRef window, int x, int y) {
  DialogRef d = tb::GetDialogFromWindow(window);
  if (!d) return false;
  const tb::Rect r = editorRect(d);
  return x > r.left && x < r.right && y > r.top && y < r.bottom;
}

bool chordEditorClick(int s, int x, int y, guitarframe* frame) {
  if (s <= 0 || !frame) return false;
  // Half a spacing is added so that the nearest string is taken: at spacing 16, x from 10 to 25
  // gives string 0 and 26 gives string 1. Division truncates toward zero, so a click further left,
  // up to the item's edge, also counts as string 0.
  const int string = (x - 2 - s + s / 2) / s;
  // Row 0 is the strip above the board and rows 1 to 5 are the fret spaces: at spacing 16, y 26 is
  // the first pixel of row 1.
  const int row = (y + 2 - 3 * s / 4) / s;
  if (string < 0 || string >= g_CDNStrings || row < 0 || row > 5) return false;
  uint8_t& v = frame->frets[string];
  // Above the board a muted string becomes open and any other value becomes muted, so a fretted
  // string needs two clicks to become open. A click in a fret space replaces whatever was there.
  if (row == 0) v = v == kMutedString ? kOpenString : kMutedString;
  else v = static_cast<uint8_t>(row);
  return true;
}

void handleChordEditorClick(tb::WindowRef window, int x, int y, guitarframe* frame) {
  DialogRef d = tb::GetDialogFromWindow(window);
  if (!d) return;
  const tb::Rect r = editorRect(d);
  if (chordEditorClick(ChordDiagramSpacing(r.bottom - r.top), x, y, frame)) redrawChordDiagram(window);
}

// The symbol box governs the three pop-ups, the diagram box the board and its arrows.
void setEnabledChordDiagramControls(tb::WindowRef window) {
  DialogRef d = tb::GetDialogFromWindow(window);
  if (!d) return;
  const bool symbol = IsDlgButtonChecked(d, kShowSymbolItem), diagram = IsDlgButtonChecked(d, kShowDiagramItem);
  for (int item : {kRootItem, kTypeItem, kBassItem}) EnableControlYesNo(GetDlgItem(d, item), symbol);
  for (int item : {kEditorItem, kArrowsItem}) EnableControlYesNo(GetDlgItem(d, item), diagram);
}

void ChordDiagramDlgOK(ControlRef* root, ControlRef keyboxControl, ControlRef typeboxControl,
                       ControlRef bassboxControl, const guitarframe& frame) {
  DialogRef d = chorddiagramDlg;
  if (!d) return;
  // Asked again because the dialog is modeless and editBlock may hold another object by now; then
  // nothing is written and the dialog just closes.
  if (isGuitarChordBlock(editBlock)) {
    SetGuitarChordBlockText(editBlock, IsDlgButtonChecked(d, kShowSymbolItem),
                            tb::GetControl32BitValue(keyboxControl) - 1, tb::GetControl32BitValue(typeboxControl) - 1,
                            tb::GetControl32BitValue(bassboxControl) - 1);
    SetGuitarChordBlockSymbol(editBlock, IsDlgButtonChecked(d, kShowDiagramItem), &frame);
    // A chord still being placed already has its undo step, so a second one is stored only when an
    // existing chord is edited.
    updateEditor({.amend = true, .storeUndo = !placing, .recalcAttached = true});
    // The edit may have changed the record's length, so the remembered size is taken anew.
    OrigBytes = getnumbytes(editBlock);
    Window_ForceWholeRedraw(outputWin);
  }
  // Closing works on the file's own root, so the caller's is copied in first and cleared
  // afterwards.
  rootControl = *root;
  Close();
  *root = nullptr;
}

void ChordDiagramDlgCancel(ControlRef* root) {
  rootControl = *root;
  Close();
  *root = nullptr;
}

tb::OSStatus ChordDiagramDlgProc(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  if (!chorddiagramDlg) return tb::eventNotHandledErr;
  const uint32_t cls = tb::GetEventClass(event);
  if (cls == tb::kEventClassKeyboard)
    return DialogStandardKey(chorddiagramDlg, event,
                             {[] { ChordDiagramDlgOK(&rootControl, keybox, typebox, bassbox, guitarFrame); },
                              [] { ChordDiagramDlgCancel(&rootControl); },
                              {}});
  if (cls == tb::kEventClassMouse) return MouseDown(event);
  // Window events come last: the shared handler calls Build, Close or DrawBoard as the event
  // requires.
  return ScoreDialogWindowEvent(chorddiagramDlg, event, Build, Close, DrawBoard);
}
