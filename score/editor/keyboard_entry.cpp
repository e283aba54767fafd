// Keyboard entry in the score window (see keyboard_entry.h and
// score_window_input.h). The shell's key routing and the score window's
// Edit menu call outputKey with the shell's key codes; the performance
// mode's playback follower calls it to turn pages. Edits go through the
// record edits (record_edits.h), the cutting block and the undo ring; the
// scroll bars, zoom and keypad through the shell's installed calls
// (editor_calls.h). Main thread only.
#include "score/editor/keyboard_entry.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "FileExporting/score_playback.h"
#include "FileExporting/score_player.h"
#include "runtime/errors.h"
#include "runtime/graphics/sprites.h"
#include "runtime/keyboard.h"
#include "runtime/threads/threads.h"
#include "runtime/windows.h"
#include "score/doc/page_data.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/pointer_tracking.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/editor/attachments.h"
#include "score/editor/cutting_block.h"
#include "score/editor/drawn_records.h"
#include "score/editor/editor_calls.h"
#include "score/editor/object_builders.h"
#include "score/editor/object_visibility.h"
#include "score/editor/performance_mode.h"
#include "score/editor/placing.h"
#include "score/editor/record_edits.h"
#include "score/editor/record_templates.h"
#include "score/editor/rhythm_errors.h"
#include "score/editor/score_window_input.h"
#include "score/editor/selection.h"
#include "score/editor/selection_redraw.h"
#include "score/editor/tuplets.h"
#include "score/editor/undo.h"
#include "score/generate/record_writer.h"
#include "score/render/drawn_objects.h"
#include "score/render/renderer_state.h"

int64_t digitKeyTimer = -1000;

namespace {

using drawn_records::recordAt;

// ---- Key codes of the shell's translation ----
constexpr int kSelectAll = 1, kMultirest = 2, kCopy = 3, kBackspace = 8, kControlK = 11, kControlL = 12;
constexpr int kPaste = 22, kCut = 24, kRedo = 25, kUndo = 26, kEscape = 27, kHome = 30, kSpace = 32;
constexpr int kDigit0 = 48, kDigit2 = 50, kDigit9 = 57, kStemKey = 88 /* X */, kDelete = 127;
constexpr int kCommandDigit0 = 128, kCommandDigit2 = 130, kCommandDigit9 = 137, kZoomIn = 140;
constexpr int kShiftDigit0 = 180, kShiftDigit2 = 182, kShiftDigit9 = 189;
constexpr int kTab = 394, kEnd = 395, kLeft = 396, kRight = 397, kDown = 398, kUp = 399;
constexpr int kShiftTab = 410, kShiftLeft = 412, kShiftRight = 413, kPageDown = 414, kPageUp = 415;
constexpr int kControlLeft = 428, kControlRight = 429, kControlDown = 430, kControlUp = 431;
constexpr int kControlShiftLeft = 444, kControlShiftRight = 445, kControlShiftDown = 446, kControlShiftUp = 447;
constexpr int kNoteDown = kDown + 2048, kNoteUp = kUp + 2048;  // move notes whatever the stave
constexpr int kPlaybackPageShift = 10000;                       // playback's page turns: 10414, 10415

// Virtual key codes of the modifier keys.
constexpr int kCommandKey = 55, kOptionKey = 58;

// Part codes of the shell's scrolling.
constexpr int kStepBack = 20, kStepOn = 21, kPageBack = 22, kPageOn = 23;

constexpr short kMsgKeyNotAvailable = 553;
constexpr double kDefaultZoomAdjustment = 4.0 / 3.0;  // g_DefaultZoomAdjustment
constexpr int kTopLine = 31, kLowestLine = 1;         // stave positions of notes
constexpr int kMaxFret = 31;
constexpr int kFretDigitGap = 99;  // centiseconds within which digits make one fret number
constexpr uint8_t kStaffPosition = makeMiscKindByte(kMiscStaveStart);  // 0x87

std::string digitStr;  // the fret number being typed, at most two digits

int kindOf(const uint8_t* r) { return recordKind(r); }
int noteCount(const char* r) { return std::min(NoteRecord(r).headCount(), kMaxChordNotes); }
uint8_t noteByte(const char* r, int i) { return NoteRecord(r).head(i); }

int selectedChannel() { return editrectn >= 0 && editrectn < ndrawndata ? drawndata[editrectn].channel : -1; }

// The edit block when the single selection is a note record; null
// otherwise.
char* selectedNoteRecord() {
  if (editrectn < 0 || !editBlock || recordKind(editBlock) != kBlockNote) return nullptr;
  return editBlock;
}

bool nothingSelected() { return editrectn < 0 && nedmults == 0; }

// Stores the edited note record over the selection, with an undo step.
void storeNoteRecord() {
  updateEditor({.amend = true, .storeUndo = true, .recalcAttached = true});
  OrigBytes = getnumbytes(editBlock);
}

// After a move of the selected notes: the object shown and its highlight
// redrawn, unless several objects are being edited one by one.
void showMovedObject() {
  if (nedmults > 1) return;
  ensureObjectVisible(editrectn, false, nullptr);
  drawObjectSel(editcrectx1, editcrecty1, editcrectx2, editcrecty2);
  UpdateWindow(outputWin);
}

// ---- Moving notes ----

// Moves the chord's note selection one note up or down, wrapping round.
void moveNoteSelection(const char* r, bool up) {
  const int count = noteCount(r);
  if (count < 2) return;
  if (up) {
    if (allNotesSelected(r) || selectedNote[count - 1]) {
      selectSingleNoteInChord(0);
      return;
    }
    int highest = 0;
    for (int i = 0; i < count; ++i)
      if (selectedNote[i]) highest = i;
    selectSingleNoteInChord(highest + 1);
  } else {
    if (allNotesSelected(r) || selectedNote[0]) {
      selectSingleNoteInChord(count - 1);
      return;
    }
    int lowest = count - 1;
    for (int i = count - 1; i >= 0; --i)
      if (selectedNote[i]) lowest = i;
    selectSingleNoteInChord(lowest - 1);
  }
}

// Moves the selected notes by `step` lines (or strings on tablature), the
// limit judged on the chord's outer note and every moved note clamped to
// the stave. Nothing moves when the chord would end with two notes on one
// line or string. False when nothing moved.
bool moveSelectedNotes(char* r, int step, bool tab, int strings) {
  const int count = noteCount(r);
  if (count == 0) return false;
  // A note's place: its stave position, or its string on tablature.
  const auto place = [tab](uint8_t b) { return tab ? noteheadString(b) : noteheadStep(b); };
  const auto withPlace = [tab](uint8_t b, int to) { return tab ? withNoteheadString(b, to) : withNoteheadStep(b, to); };
  const int low = tab ? 0 : kLowestLine, high = tab ? std::clamp(strings - 1, 0, 7) : kTopLine;
  const int outer = place(noteByte(r, step > 0 ? count - 1 : 0));
  if (step > 0 ? outer >= high : outer <= low) return false;
  uint8_t moved[kMaxChordNotes];
  for (int i = 0; i < count; ++i) {
    const uint8_t b = noteByte(r, i);
    const int at = place(b);
    const int to = selectedNote[i] ? std::clamp(at + step, low, high) : at;
    moved[i] = withPlace(b, to);
  }
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j)
      if (place(moved[i]) == place(moved[j])) return false;
  std::copy(moved, moved + count, r + 5);
  sortNotes(r, 5, count + 4, tab ? 1 : 0, reinterpret_cast<int8_t*>(selectedNote));
  return true;
}

// Up, Down, their Control forms and the free note moves.
bool moveNotesKey(int key) {
  char* r = selectedNoteRecord();
  if (!r) return key == kUp || key == kDown;
  const int channel = selectedChannel();
  const bool tab = tabChannel(channel);
  const bool up = key == kUp || key == kControlUp || key == kNoteUp;
  if ((tab && (key == kUp || key == kDown)) || Kbd_KeyDown(kOptionKey)) {
    moveNoteSelection(r, up);
    showMovedObject();
    return true;
  }
  const int lines = key == kControlUp || key == kControlDown ? 7 : 1;
  const int strings = channel >= 0 && channel < kPageTableColumns ? StaveNumLines[channel] : 0;
  if (moveSelectedNotes(r, tab ? (up ? 1 : -1) : (up ? lines : -lines), tab, strings)) {
    storeNoteRecord();
    showMovedObject();
  }
  return true;
}

// Digits 2 to 9 add the note a second to a ninth above the highest
// selected note; with Shift, below the lowest one.
void addNoteByInterval(int interval, bool below) {
  char* r = selectedNoteRecord();
  if (!r || interval < 2) return;
  const int count = noteCount(r);
  if (count == 0 || count >= kMaxChordNotes) return;
  int lowest = kTopLine + 1, highest = 0;
  for (int i = 0; i < count; ++i) {
    if (!selectedNote[i]) continue;
    lowest = std::min(lowest, noteheadStep(noteByte(r, i)));
    highest = std::max(highest, noteheadStep(noteByte(r, i)));
  }
  if (highest == 0) return;
  const int line = below ? lowest - (interval - 1) : highest + (interval - 1);
  if (line < kLowestLine || line > kTopLine) return;
  for (int i = 0; i < count; ++i)
    if (noteheadStep(noteByte(r, i)) == line) return;
  NoteRecordWriter(r).setHead(count, static_cast<uint8_t>(line));
  NoteRecordWriter(r).setHeadCount(count + 1);
  deselectAllNotesInChord();
  selectedNote[count] = 1;
  sortNotes(r, 5, count + 5, 0, reinterpret_cast<int8_t*>(selectedNote));
  storeNoteRecord();
  showMovedObject();
}

// A digit on a tablature note: the fret of every selected note. Two digits
// less than a second apart make one number, unless it would pass 31.
void typeFretDigit(int digit) {
  char* r = selectedNoteRecord();
  if (!r || noteCount(r) == 0) return;
  const int64_t now = Time_Monotonic();
  const char typed = static_cast<char>('0' + digit);
  if (now - digitKeyTimer <= kFretDigitGap) {
    const int first = std::max(firstSelectedNoteInChord(r), 0);
    digitStr = std::to_string(noteheadFret(noteByte(r, first)));
    if (digitStr.size() == 2) digitStr.erase(0, 1);
    digitStr += typed;
  } else {
    digitStr = typed;
  }
  int fret = std::stoi(digitStr);
  if (fret > kMaxFret) {
    digitStr = typed;
    fret = digit;
  }
  digitKeyTimer = now;
  for (int i = 0; i < noteCount(r); ++i)
    if (selectedNote[i]) NoteRecordWriter(r).setHead(i, makeNotehead(fret, noteheadString(noteByte(r, i))));
  storeNoteRecord();
}

bool digitKey(int key) {
  char* r = selectedNoteRecord();
  if (!r) return false;
  const int digit = key - kDigit0;
  if (tabChannel(selectedChannel())) typeFretDigit(digit);
  else addNoteByInterval(digit, false);
  return false;
}

// ---- Selecting by keys ----

bool staffPosition(const uint8_t* r) { return r[0] == kStaffPosition; }

// Records a walk over the drawn objects passes without selecting them.
bool skipped(int n) {
  const uint8_t* r = recordAt(n);
  if (!r) return true;
  const uint8_t b = r[0];
  if (b == kEndOfSegment || b == kEndOfPage || b == kEndOfScore || b == kStaffPosition) return true;
  const int channel = drawndata[n].channel;
  if (channel < kPageTableColumns && InvisibleStave[channel] != 0) return true;
  if (isSkippedGroup(r)) return true;  // a deleted group
  return objectDeleted(reinterpret_cast<const char*>(r));
}

bool barlineOrTimeSig(const uint8_t* r) { return kindOf(r) == kBlockBarline || kindOf(r) == kBlockTimeSig; }
bool joinsRange(int n) { return !skipped(n) && !barlineOrTimeSig(recordAt(n)); }

// Loads drawn position n as the selection's edit block.
bool load(int n) {
  selrectn = n;
  return seteditBlock(false);
}

// The scanned-page strip follows the stave of the selection.
void followStave() {
  if (editstave == currStave) return;
  currStave = editstave;
  if (editstave >= 0 && editstave < ndstaves && editstave < pagenstaves && editstave < kMaxPageStaves) {
    outimageDispx = pagestaves[editstave].x1;
    outimageDispy = (pagestaves[editstave].y1 + pagestaves[editstave].y2) / 2;
    Window_ForceWholeRedraw(outimageWin);
  }
}

// Makes drawn position n the single selection.
void finishSingle(int n, int staveStep) {
  if (editrectn >= 0) drawObjectSel(editcrectx1, editcrecty1, editcrectx2, editcrecty2);
  load(n);
  editrectn = n;
  nedmults = 0;
  const uint8_t* r = recordAt(n);
  const char* block = reinterpret_cast<const char*>(r);
  if (kindOf(r) == kBlockNote && noteCount(block) > 0) {
    const int top = noteCount(block) - 1;
    selectSingleNoteInChord(top);
    DragClickLine = tabChannel(drawndata[n].channel) ? noteheadString(noteByte(block, top)) : noteheadStep(noteByte(block, top));
  } else {
    selectAllNotesInChord();
  }
  const DrawnEntry& e = drawndata[n];
  editcrectx1 = e.x1;
  editcrectx2 = e.x2;
  editcrecty1 = e.y1;
  editcrecty2 = e.y2;
  drawObjectSel(editcrectx1, editcrecty1, editcrectx2, editcrecty2);
  if (e.stave >= 0 && e.stave < kDrawnStaveSlots) editstave = e.stave;
  else editstave += staveStep;
  switch (kindOf(r)) {
    case kBlockNote: Editor_Calls().setKeypadVoice(NoteRecord(r).voice()); break;
    case kBlockRest: Editor_Calls().setKeypadVoice(RestRecord(r).voice()); break;
    case kBlockGroup: Editor_Calls().setKeypadVoice(GroupRecord(r).voice()); break;
    default: break;
  }
  ensureObjectVisible(n, false, nullptr);
}

// Makes low..high the selection: the objects in it that may join a
// multiple selection, or the one position as the single selection.
void finishRange(int low, int high, bool backward, int staveStep) {
  if (low == high) {
    finishSingle(low, staveStep);
    return;
  }
  if (editrectn >= 0) drawObjectSel(editcrectx1, editcrecty1, editcrectx2, editcrecty2);
  nedmults = 0;
  for (int n = low; n <= high && nedmults < kMaxMultSelection; ++n) {
    if (!recordAt(n)) break;
    if (joinsRange(n)) editmultn[nedmults++] = static_cast<int16_t>(n);
  }
  if (nedmults == 1) {
    const int only = editmultn[0];
    nedmults = 0;
    finishSingle(only, staveStep);
    return;
  }
  editrectn = -1;
  selectAllNotesInChord();
  ensureObjectVisible(backward ? low : high, false, nullptr);
}

bool isBackwardKey(int key) {
  return key == kShiftTab || key == kLeft || key == kShiftLeft || key == kControlLeft || key == kControlShiftLeft;
}
bool isExtendingKey(int key) {
  return key == kShiftLeft || key == kShiftRight || key == kControlShiftLeft || key == kControlShiftRight;
}

// The walk of a selecting key from the current selection.
struct Walk {
  int low, high;
  bool backward;
  bool crossedStaffPosition = false;
  // The next position in the walk's direction; false at the first or last
  // drawn object. The range grows to it.
  bool step(int* n) {
    const int next = backward ? low - 1 : high + 1;
    if (next < 0 || next >= ndrawndata) return false;
    (backward ? low : high) = next;
    *n = next;
    const uint8_t* r = recordAt(next);
    if (r && staffPosition(r)) crossedStaffPosition = true;
    return true;
  }
};

// How a walk ended.
enum class WalkEnd { Found, Edge, Unreadable };

// Steps until an object that is not skipped (and, for joinRange, may join
// a multiple selection).
WalkEnd stepToSelectable(Walk& w, int* n, bool joinRange) {
  while (w.step(n)) {
    if (!recordAt(*n)) return WalkEnd::Unreadable;
    if (joinRange ? joinsRange(*n) : !skipped(*n)) return WalkEnd::Found;
  }
  return WalkEnd::Edge;
}

// Steps until a bar's boundary: a record of kind 0 or a staff-position
// record.
WalkEnd stepToBarBoundary(Walk& w, int* n) {
  while (w.step(n)) {
    const uint8_t* r = recordAt(*n);
    if (!r) return WalkEnd::Unreadable;
    if (kindOf(r) == kBlockBarline || staffPosition(r)) return WalkEnd::Found;
  }
  return WalkEnd::Edge;
}

// Control+Shift: once past the first object that is not a barline, time
// signature or staff position, on to the next staff position or barline.
WalkEnd stepToBarEnd(Walk& w, int* n) {
  bool started = false;
  while (w.step(n)) {
    const uint8_t* r = recordAt(*n);
    if (!r) return WalkEnd::Unreadable;
    if (!started) {
      started = !skipped(*n) && !barlineOrTimeSig(r);
      continue;
    }
    if (staffPosition(r) || (kindOf(r) == kBlockBarline && !skipped(*n))) return WalkEnd::Found;
  }
  return WalkEnd::Edge;
}

// The single selection is put back as it was before the walk.
void restoreSelection(int remembered) {
  if (nedmults > 0) return;
  if (remembered >= 0 && recordAt(remembered)) load(remembered);
  editrectn = remembered;
}

bool selectByKey(int key) {
  if (Kbd_KeyDown(kCommandKey)) {
    if (key == kLeft) key = kControlLeft;
    else if (key == kRight) key = kControlRight;
    else if (key == kShiftLeft) key = kControlShiftLeft;
    else if (key == kShiftRight) key = kControlShiftRight;
  }
  if (uneditable || g_PerformanceMode) return false;
  const bool backward = isBackwardKey(key), extending = isExtendingKey(key);
  const int remembered = editrectn, pointer = selrectn;
  Walk w{0, 0, backward};
  if (nedmults > 0) {
    w.low = ndrawndata;
    w.high = -1;
    for (int i = 0; i < nedmults && i < kMaxMultSelection; ++i) {
      if (editmultn[i] < 0) continue;
      w.low = std::min<int>(w.low, editmultn[i]);
      w.high = std::max<int>(w.high, editmultn[i]);
    }
    if (w.high < 0) w.low = w.high = backward ? ndrawndata : 0;
  } else if (editrectn >= 0) {
    w.low = w.high = editrectn;
  } else {
    w.low = w.high = backward ? ndrawndata : 0;
  }

  int n = -1;
  WalkEnd end = WalkEnd::Edge;
  switch (key) {
    case kControlRight:
      end = stepToBarBoundary(w, &n);
      if (end == WalkEnd::Found) end = stepToSelectable(w, &n, false);
      break;
    case kControlLeft:
      end = stepToSelectable(w, &n, false);
      if (end != WalkEnd::Found) break;
      end = stepToBarBoundary(w, &n);
      if (end != WalkEnd::Unreadable) {
        // From the bar's boundary (or the page's start) forward to its
        // first object.
        Walk forward{n, end == WalkEnd::Found ? n : -1, false};
        w = forward;
        end = stepToSelectable(w, &n, false);
      }
      break;
    case kShiftLeft:
    case kShiftRight: end = stepToSelectable(w, &n, true); break;
    case kControlShiftLeft:
    case kControlShiftRight: end = stepToBarEnd(w, &n); break;
    default: end = stepToSelectable(w, &n, false); break;
  }
  selrectn = pointer;
  const int staveStep = w.crossedStaffPosition ? (key == kShiftTab || key == kLeft ? -1 : 1) : 0;
  if (end == WalkEnd::Unreadable) {
    restoreSelection(remembered);
    return true;
  }
  if (extending) {
    // The range reached so far, the walk's own end left out when it found
    // nothing.
    if (end == WalkEnd::Edge && nedmults == 0 && remembered < 0) return true;
    finishRange(w.low, w.high, backward, staveStep);
  } else if (end == WalkEnd::Found) {
    finishSingle(n, staveStep);
  } else {
    restoreSelection(remembered);
    return true;
  }
  selrectn = pointer;
  followStave();
  Window_ForceWholeRedraw(outputWin);
  return true;
}

// ---- Select All and Esc ----

bool selectAll() {
  if (uneditable || g_PerformanceMode) return false;
  menuicon = 0;
  nedmults = 0;
  for (int n = 0; n < ndrawndata && nedmults < kMaxMultSelection; ++n) {
    const uint8_t* r = recordAt(n);
    if (!r || barlineOrTimeSig(r) || staffPosition(r)) continue;
    editmultn[nedmults++] = static_cast<int16_t>(n);
  }
  if (nedmults == 1) {
    const int only = editmultn[0];
    redrawMultStaves();
    nedmults = 0;
    selrectn = only;
    selectAllNotesInChord();
    highlightDrawnBox(only);
    seteditBlock(false);
    return false;
  }
  editrectn = -1;
  selectAllNotesInChord();
  showMultSelection();
  return false;
}

bool escapeKey() {
  if (PlayingMIDI(true)) {
    StopMIDI();
    return true;
  }
  if (cancelObjectDrag()) return true;
  if (g_PerformanceMode) {
    performanceModeOff();
    return true;
  }
  if (placeobject) return false;
  if (g_CurrentBadBar >= 0) {
    g_CurrentBadBar = -1;
    Window_ForceWholeRedraw(rhythmerrorWin);
  } else {
    nedmults = 0;
    menuicon = 0;
    editrectn = -1;
  }
  Window_ForceWholeRedraw(outputWin);
  return true;
}

// ---- Performance mode ----

// Arrows, Tab and Space turn pages in performance mode.
int performanceKey(int key) {
  switch (key) {
    case kRight:
    case kDown:
    case kTab:
    case kSpace: return kPageDown;
    case kUp:
    case kLeft:
    case kShiftTab: return kPageUp;
    case kControlRight:
    case kControlDown:
    case kControlShiftDown: return kEnd;
    case kControlUp:
    case kControlLeft:
    case kControlShiftUp: return kHome;
    default: return key;
  }
}

// Page Down, Page Up, End and Home in performance mode: the next section of
// the page, else the next, previous, last or first page.
bool turnPerformancePage(int key) {
  if (key == kPageDown && setUpPerformanceParametersForCurrentPage(2)) return true;
  if (key == kPageUp && setUpPerformanceParametersForCurrentPage(-2)) return true;
  if (NumPages <= 0) return true;
  int page = 1, direction = 1;
  switch (key) {
    case kPageDown: page = CurrentPage + 1; break;
    case kPageUp:
      page = CurrentPage - 1;
      direction = -1;
      break;
    case kEnd:
      page = NumPages;
      direction = -1;
      break;
    default: break;
  }
  if (page < 1 || page > NumPages) return true;
  if (DisplayPageInScore(page, false, false)) setupNewPageForPerformance(direction);
  return true;
}

// Home and End outside performance mode: the top or bottom of the page.
bool scrollToEnd(bool bottom) {
  Editor_Calls().scrollScoreWindow(outputHScroll, bottom ? outputVMax : 0);
  return true;
}

// ---- Deleting ----

// Removes the selected notes from the chord in the edit block and stores
// it; the first note is selected afterwards.
void deleteSelectedNotes(char* r) {
  if (!updateUndoBuffer()) {
    Sound_SysBeep();
    return;
  }
  int count = noteCount(r);
  for (int i = count - 1; i >= 0; --i) {
    if (!selectedNote[i]) continue;
    std::copy(r + 6 + i, r + 5 + count, r + 5 + i);
    std::copy(selectedNote + i + 1, selectedNote + count, selectedNote + i);
    selectedNote[--count] = 0;
  }
  NoteRecordWriter(r).setHeadCount(count);
  updateEditor({.amend = true, .recalcAttached = nedmults == 0});
  OrigBytes = getnumbytes(editBlock);
  selectSingleNoteInChord(0);
  CScoreRenderer::RedrawStaff(editstave);
}

}  // namespace

bool outputKeyed(int key) {
  if (scoreIsBeingDragged() || openScan.nBoxes == 0) return false;
  if (key != kDelete && key != kBackspace && key != kCut) return false;
  if (editrectn >= 0 || nedmults > 0) {
    if (key == kCut) fillCuttingBlock();
    char* r = selectedNoteRecord();
    if (r && noteCount(r) > 0 && !allNotesSelected(r) && firstSelectedNoteInChord(r) >= 0) deleteSelectedNotes(r);
    else if (editrectn >= 0) updateEditorDel({.storeUndo = true, .recalcAttached = nedmults == 0, .reselect = true});
  }
  if (editBlock) OrigBytes = getnumbytes(editBlock);
  return true;
}

bool outputKey2(int key) {
  if (scoreIsBeingDragged() && key != kEscape) return false;
  if (g_PerformanceMode) {
    if (PlayingMIDI(true)) {
      if (key == kPageDown + kPlaybackPageShift || key == kPageUp + kPlaybackPageShift) key -= kPlaybackPageShift;
      else if (key != kEscape) return false;
    }
    key = performanceKey(key);
  }
  if (editBlock) OrigBytes = getnumbytes(editBlock);

  if (key >= kDigit0 && key <= kDigit9) return digitKey(key);
  if (key >= kShiftDigit2 && key <= kShiftDigit9) {
    if (selectedNoteRecord() && !tabChannel(selectedChannel())) addNoteByInterval(key - kShiftDigit0, true);
    return false;
  }
  if (key >= kCommandDigit2 && key <= kCommandDigit9) {
    CreateQuickTuplet(key - kCommandDigit0, 0, Editor_Calls().bracketTuplet());
    return false;
  }
  switch (key) {
    case kSelectAll: return selectAll();
    case kMultirest: CreateRest(1); return true;
    case kCopy: fillCuttingBlock(); return false;
    case kControlK:
    case kControlL: Msgs_Report(0, kMsgKeyNotAvailable); return false;
    case kPaste: pasteCuttingBlock(); return false;
    case kRedo: redoUndoBuffer(); return false;
    case kUndo: undoUndoBuffer(); return false;
    case kEscape: return escapeKey();
    case kHome: return g_PerformanceMode ? turnPerformancePage(key) : scrollToEnd(false);
    case kEnd: return g_PerformanceMode ? turnPerformancePage(key) : scrollToEnd(true);
    case kSpace: PlayMIDI(); return false;
    case kStemKey:
      if (char* r = selectedNoteRecord()) {
        NoteRecordWriter(r).setStemDown(!NoteRecord(r).stemDown());
        storeNoteRecord();
      }
      return false;
    case kZoomIn: Editor_Calls().zoomScoreWindow(kDefaultZoomAdjustment); return false;
    case kLeft:
    case kRight:
      if (nothingSelected()) {
        Editor_Calls().scrollScoreWindowPart(true, key == kLeft ? kStepBack : kStepOn);
        return true;
      }
      return selectByKey(key);
    case kDown:
    case kUp:
      if (nothingSelected()) {
        Editor_Calls().scrollScoreWindowPart(false, key == kUp ? kStepBack : kStepOn);
        return true;
      }
      return moveNotesKey(key);
    case kControlDown:
    case kControlUp:
    case kNoteDown:
    case kNoteUp: return nothingSelected() ? false : moveNotesKey(key);
    case kPageDown:
    case kPageUp:
      if (g_PerformanceMode) return turnPerformancePage(key);
      Editor_Calls().scrollScoreWindowPart(false, key == kPageUp ? kPageBack : kPageOn);
      return true;
    case kTab:
    case kShiftTab:
    case kShiftLeft:
    case kShiftRight:
    case kControlLeft:
    case kControlRight:
    case kControlShiftLeft:
    case kControlShiftRight: return selectByKey(key);
    default: return outputKeyed(key);
  }
}

namespace {

// Keys applied to each object of a multiple selection in turn.
bool eachObjectKey(int key) {
  return (key >= kDigit0 && key <= kDigit9) || key == kStemKey || (key >= kShiftDigit2 && key <= kShiftDigit9) ||
         key == kDown || key == kUp || key == kBackspace || key == kDelete;
}

// Applies a key to every object of the multiple selection, as one undo
// step.
void keyOnEachObject(int key) {
  if (!updateUndoBuffer()) {
    Sound_SysBeep();
    return;
  }
  const int pointer = selrectn;
  showMultSelection();
  // Every object sees the same fret-digit timing.
  const int64_t fretTimer = digitKeyTimer;
  int64_t lastFret = fretTimer;
  for (int i = 0; i < nedmults && i < kMaxMultSelection; ++i) {
    if (editmultn[i] < 0) continue;
    selectAllNotesInChord();
    selrectn = editmultn[i];
    if (!seteditBlock(false)) continue;
    digitKeyTimer = fretTimer;
    outputKey2(key);
    lastFret = std::max(lastFret, digitKeyTimer);
  }
  digitKeyTimer = lastFret;
  for (int i = 0; i < nedmults && i < kMaxMultSelection; ++i) {
    const int n = editmultn[i];
    if (n >= 0 && n < ndrawndata) recalcSlursTiesText(drawndata[n].channel, drawndata[n].stave);
  }
  removeDeletedSelections();
  currUndoStored = false;
  if (key == kBackspace || key == kDelete) nedmults = 0;
  menuicon = 0;
  editrectn = -1;
  selrectn = pointer;
  updateOutImage(false, true);
  storePageData(false, true, nullptr);
  setSaved(false);
  Window_ForceWholeImmediateRedraw(outputWin);
  Editor_Calls().setOrvKeypad();
}

}  // namespace

bool outputKey(int key) {
  if (scoreIsBeingDragged() && key != kEscape) return false;
  if (nedmults > 0) {
    if ((key == kBackspace || key == kDelete) && (uneditable || g_PerformanceMode)) return true;
    if (eachObjectKey(key)) {
      keyOnEachObject(key);
      return true;
    }
    if (key >= kCommandDigit2 && key <= kCommandDigit9) {
      Msgs_Report(0, kMsgKeyNotAvailable);
      return false;
    }
  }
  const bool several = nedmults > 1;
  const bool taken = outputKey2(key);
  if (key == kCut && several) outputKey(kDelete);
  if (!taken) return false;
  Editor_Calls().setOrvKeypad();
  return true;
}
