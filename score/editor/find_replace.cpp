// Find and replace over the score's texts (see find_replace.h).
#include "score/doc/record_fields.h"
#include "score/editor/find_replace.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/alerts.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/window.h"
#include "runtime/errors.h"
#include "runtime/keyboard.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/editor/attaching.h"
#include "score/editor/drawn_records.h"
#include "score/editor/object_visibility.h"
#include "score/editor/record_edits.h"
#include "score/editor/record_templates.h"
#include "score/editor/selection.h"
#include "score/editor/text_records.h"
#include "score/editor/undo.h"
#include "score/render/drawn_objects.h"

// True once the search has started at, or gone back to, the first object of page 1. The end of the
// score then ends the search instead of asking whether to go on from the start.
bool g_FindAndReplace_SearchedFromBeginning = false;

namespace {

using drawn_records::lengthAt;
using drawn_records::recordAt;

// The dialog's item number of the Replace button, the same 9 that FindAndReplace handles as a
// replacement.
constexpr int16_t kReplaceButton = 9;

// The last match lies in the text at g_FindAndReplace_EditRectN: a search
// goes on after it there (an empty search string, which takes a text
// whole, goes on at the next text).
bool g_continuing = false;
// Replace All is under way: each replacement leaves the window to be
// redrawn once when the run ends, rather than drawing the page at once
// (the edits keep the drawn-object index in step with the channels).
bool g_replacingAll = false;
constexpr int kTemplateBytes = kMiscTemplateBytes;

// The range counts text units from start up to but not including end. An end of 0 means that no
// match is waiting to be replaced.
void setRange(int start, int end) {
  g_FindAndReplace_SelStart = start;
  g_FindAndReplace_SelEnd = end;
}

// The position -1 makes the next search begin at the selected object instead of after a match.
void clearSearch() {
  g_FindAndReplace_EditRectN = -1;
  setRange(0, 0);
  g_continuing = false;
}

bool isTextKind(int subtype) {
  return RelativeText(static_cast<unsigned char>(subtype)) || AbsoluteText(static_cast<unsigned char>(subtype));
}

// The text of drawn object n when it is a text of the kind sought.
std::unique_ptr<char16_t[]> textAt(int n, int findKind) {
  const uint8_t* r = recordAt(n);
  if (!r || recordKind(r) != kBlockMisc) return nullptr;
  const int subtype = miscRecordType(r);
  // Kinds 0 and 1 take texts of whatever kind. From 2 on the value is an entry of the kind list
  // moved up by two, so 5 asks for list entry 3.
  if (findKind < 2 ? !isTextKind(subtype) : subtype != TextComboItem(static_cast<unsigned>(findKind - 2)))
    return nullptr;
  return std::unique_ptr<char16_t[]>(getTextEditBlockText(reinterpret_cast<const char*>(r), lengthAt(n)));
}

// Does nothing without a dialog or when the dialog lacks the button, so callers need not check.
void enableReplace(tb::DialogRef dialog, bool on) {
  if (!dialog) return;
  int16_t kind = 0;
  ControlRef control = nullptr;
  tb::Rect box;
  tb::GetDialogItem(dialog, kReplaceButton, &kind, &control, &box);
  if (!control) return;
  if (on) tb::ActivateControl(control);
  else tb::DeactivateControl(control);
}

// Moves the dialog off the found text's rectangle (global coordinates).
void moveDialogOff(tb::DialogRef dialog, const tb::Rect& text) {
  tb::WindowRef window = tb::GetDialogWindow(dialog);
  tb::Rect d;
  if (!window || tb::GetWindowBounds(window, tb::kWindowStructureRgn, &d) != 0) return;
  // Rectangles that merely touch do not overlap, and the dialog then stays where it is.
  const bool overlaps = d.left < text.right && text.left < d.right && d.top < text.bottom && text.top < d.bottom;
  if (!overlaps) return;
  RECT area{};
  GetClientRect(nullptr, &area);
  const int w = d.right - d.left, h = d.bottom - d.top;
  // Lines the dialog up with the text's left edge, then pulls it back if it would pass the right
  // edge of the area.
  int x = std::max<int>(text.left, area.left);
  if (x + w > area.right) x = area.right - w;
  // Above the text if there is room, else below it. With the area's top at 0 and a dialog 200
  // high, a text at 300 puts it at 100, while a text at 150 puts it under the text.
  const int y = text.top - h >= area.top ? text.top - h : text.bottom;
  tb::MoveWindow(window, x, y, false);
}

void showPage(int page) {
  if (page != CurrentPage) DisplayPageInScore(page, false, false);
}

}  // namespace

bool FindAndReplace_FindNext(tb::DialogRef dialog, int findKind, const char16_t* find, bool matchCase,
                             bool wholeWord) {
  // Kept so that a search run from the dialog can return to this page when it finds nothing.
  const int startPage = CurrentPage;
  const std::u16string sought = find ? find : u"";
  int index, from;
  bool continuing;  // the search goes on in the text of the last match
  if (g_FindAndReplace_EditRectN < 0) {
    // With nothing selected the search begins at the page's first object.
    index = std::max(firstSelectedObject(), 0);
    from = 0;
    continuing = false;
    g_FindAndReplace_SearchedFromBeginning = index == 0 && CurrentPage == 1;
  } else {
    index = g_FindAndReplace_EditRectN;
    // Goes on behind the last match, or behind its replacement. After "a" at 0 became "aa" the end
    // is 2, so the new text is not searched again and a run of replacements comes to an end.
    from = std::max(g_FindAndReplace_SelEnd, 0);
    continuing = g_continuing;
  }
  bool anyText = false, stopped = false;
  for (;;) {
    // The starting offset and the continuing flag hold for the first object looked at; the step to
    // the next one clears both.
    for (; index < ndrawndata; ++index, from = 0, continuing = false) {
      const std::unique_ptr<char16_t[]> text = textAt(index, findKind);
      if (!text) continue;
      // Remembers that a text of the kind was seen, which decides between the two messages at the
      // end.
      anyText = true;
      const int length = static_cast<int>(Uni_strlen(text.get()));
      int start = from, end = 0;
      if (sought.empty()) {
        // An empty search string takes each text whole, once.
        if (continuing) continue;
        start = 0;
        end = length;
      } else {
        // start goes in as the place to search from and comes back as the place of the match.
        if (!stringContains(text.get(), sought.c_str(), {.caseSensitive = matchCase, .wholeWord = wholeWord}, &start))
          continue;
        end = start + static_cast<int>(sought.size());
      }
      g_FindAndReplace_EditRectN = index;
      setRange(start, end);
      g_continuing = true;
      // Replace All passes no dialog, so the object is not scrolled into view and no window is
      // redrawn or moved for a match.
      if (dialog) {
        enableReplace(dialog, true);
        tb::Rect shown;
        ensureObjectVisible(index, false, &shown);
        Window_ForceWholeRedraw(outputWin);
        moveDialogOff(dialog, shown);
      }
      return true;
    }
    // The end of the page.
    if (CurrentPage < NumPages) {
      showPage(CurrentPage + 1);
    } else if (dialog && !g_FindAndReplace_SearchedFromBeginning) {
      char16_t question[512] = {};
      Msgs_Lookup(kMsgSearchFromStart, question, 512);
      // Answer 2 declines. The flag then suppresses the closing message, as the user ended the
      // search.
      if (Alert_Run(AlertKind::Caution, kFindAlert, question) == 2) {
        stopped = true;
        break;
      }
      // Set before going back to page 1, so the question comes at most once and the second arrival
      // at the last page ends the loop.
      g_FindAndReplace_SearchedFromBeginning = true;
      showPage(1);
    } else {
      break;
    }
    // Drawn positions belong to the page shown, so after a page change the search begins again at
    // 0.
    index = 0;
    from = 0;
    continuing = false;
  }
  if (dialog) {
    showPage(startPage);
    enableReplace(dialog, false);
    if (!stopped) Msgs_Report(0, anyText ? kMsgNothingFound : kMsgNoTextsToSearch);
  }
  clearSearch();
  return false;
}

// Changes the text held at the last match and moves the range behind the new text, ready for
// FindAndReplace_FindNext. The flag says whether the edit stores its own undo step; false leaves
// that to the caller.
bool FindAndReplace_Replace(int replaceKind, const char16_t* replace, bool flag) {
  const std::u16string replacement = replace ? replace : u"";
  const int n = g_FindAndReplace_EditRectN;
  if (static_cast<int>(replacement.size()) > kMaxReplacedTextUnits || n < 0 || g_FindAndReplace_SelEnd <= 0)
    return false;
  const uint8_t* r = recordAt(n);
  if (!r || recordKind(r) != kBlockMisc) return false;
  const std::unique_ptr<char16_t[]> old(getTextEditBlockText(reinterpret_cast<const char*>(r), lengthAt(n)));
  if (!old) return false;
  std::u16string text = old.get();
  const int oldKind = miscRecordType(r);
  // The range is clamped to the text as it now is, so that the replace below cannot start or end
  // outside it.
  const int start = std::clamp(g_FindAndReplace_SelStart, 0, static_cast<int>(text.size()));
  const int end = std::clamp(g_FindAndReplace_SelEnd, start, static_cast<int>(text.size()));
  int newEnd = end;
  // An empty replacement deletes the match when the kind is kept (below 2). With a new kind chosen
  // it leaves the text as it is and changes the kind alone.
  if (!replacement.empty() || replaceKind < 2) {
    text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), replacement);
    newEnd = start + static_cast<int>(replacement.size());
  }
  // The text as it will stand must fit a text record.
  if (static_cast<int>(text.size()) > kMaxReplacedTextUnits) return false;

  // seteditBlock takes its object from selrectn, so this points to the match for the call and is
  // put back afterwards.
  const int32_t savedSelection = selrectn;
  selrectn = n;
  seteditBlock(false);
  editstave = drawndata[n].stave;
  selrectn = savedSelection;
  // A text with nothing left is removed as a record instead of being kept empty.
  if (text.empty()) {
    updateEditorDel({.storeUndo = flag, .recalcAttached = true, .reselect = true});
    // The next object now stands at the match's position.
    setRange(0, 0);
    g_continuing = false;
  } else {
    const int kind = replaceKind >= 2 ? TextComboItem(static_cast<unsigned>(replaceKind - 2)) : oldKind;
    if (!updateTextEditBlock(text.c_str(), kind, flag)) return false;
    // Stored after the edit has succeeded; on failure the old range stays and the next search goes
    // on behind the unchanged match.
    setRange(start, newEnd);
    if (RelativeText(static_cast<unsigned char>(kind)) != RelativeText(static_cast<unsigned char>(oldKind))) {
      // The text moved elsewhere: the next object stands at its position.
      setRange(0, 0);
      g_continuing = false;
    }
  }
  FirstRedraw = 1;
  // During Replace All the window is left alone here and drawn once at the end of the run.
  if (!g_replacingAll) Window_ForceWholeImmediateRedraw(outputWin);
  return true;
}

// Acts on the dialog item pressed: 1 finds, 9 replaces the match and finds the next, 10 replaces
// throughout the score. Other items return true with nothing done.
bool FindAndReplace(tb::DialogRef dialog, unsigned item, int findKind, const char16_t* find, int replaceKind,
                    const char16_t* replace, bool matchCase, bool wholeWord) {
  switch (item) {
    case 1: return FindAndReplace_FindNext(dialog, findKind, find, matchCase, wholeWord);
    case 9:
      // The undo step is stored before the edit, so the replacement is told not to store another.
      updateUndoBuffer();
      if (!FindAndReplace_Replace(replaceKind, replace, false)) {
        currUndoStored = true;
        return false;
      }
      return FindAndReplace_FindNext(dialog, findKind, find, matchCase, wholeWord);
    case 10: {
      // One undo step is stored here for the whole run, as the replacements in the loop pass
      // false.
      updateUndoBuffer();
      const int page = CurrentPage;
      showPage(1);
      // Position 0 instead of -1, so the search starts at the page's first object whatever is
      // selected, with the range end of 0 as its offset.
      g_FindAndReplace_EditRectN = 0;
      setRange(0, 0);
      g_continuing = false;
      g_FindAndReplace_SearchedFromBeginning = true;
      int replaced = 0;
      constexpr double kEventTurnSeconds = 0.1;
      double lastTurn = tb::GetCurrentEventTime();
      g_replacingAll = true;
      // Escape is checked before the next match is sought, so a stop leaves the last replacement
      // complete.
      while (!Kbd_EscapePressed() && FindAndReplace_FindNext(nullptr, findKind, find, matchCase, wholeWord)) {
        // A match that cannot be replaced is not counted, and the search goes on behind it.
        if (FindAndReplace_Replace(replaceKind, replace, false)) ++replaced;
        // Let the event loop see the keyboard a few times a second, so that
        // Escape and Command-period can stop a long run; turning it after
        // every text would draw the page each time.
        const double now = tb::GetCurrentEventTime();
        if (now - lastTurn >= kEventTurnSeconds) {
          // A zero time lets waiting events through without holding up the run.
          tb::RunCurrentEventLoop(0);
          lastTurn = now;
        }
      }
      g_replacingAll = false;
      if (replaced == 0) currUndoStored = true;
      // The run leaves the last searched page on show, so the page the user was on is brought back
      // before the single redraw.
      showPage(page);
      Window_ForceWholeImmediateRedraw(outputWin);
      if (replaced == 1) Msgs_Report(0, kMsgOneTextReplaced);
      else Msgs_Report(0, kMsgTextsReplaced, replaced);
      return true;
    }
    default: return true;
  }
}

// ---- Changing a text's kind ----

namespace {

// The nearest drawn stave to a text's box for a relative text of kind:
// above or below it as the kind is placed; -1 for none.
int nearestStave(int kind, int y1, int y2) {
  bool above = false, below = false;  // the stave lies below the text / above it
  switch (kind) {
    case 4: case 9: case 10: case 12: case 23: above = true; break;
    case 0: case 21: case 22: above = below = true; break;
    case 1: below = true; break;
    default: break;
  }
  // The first pass looks on the side that suits the kind, the second on both. A kind not listed
  // above has no side, so its first pass finds nothing and the second decides.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) above = below = true;
    int best = -1, bestDistance = 0;
    for (int t = 0; t < std::min<int>(ndstaves, kDrawnStaveSlots); ++t) {
      const int line = dstavey[t];
      // Stays -1 for a stave on the wrong side. For a box from 50 to 60 and staves at 20 and 100,
      // kind 1 takes the stave at 20 with distance 30, while kind 4 takes the one at 100 with
      // distance 40.
      int distance = -1;
      if (above && y2 <= line) distance = line - y2;
      if (below && line <= y1) distance = distance < 0 ? y1 - line : std::min(distance, y1 - line);
      if (distance < 0) continue;
      // The strict comparison keeps the first stave when two are equally near.
      if (best < 0 || distance < bestDistance) {
        best = t;
        bestDistance = distance;
      }
    }
    if (best >= 0) return best;
  }
  return -1;
}

// Expects the order of the page's object boxes: x1, x2, y1, y2.
void setScanBox(const int16_t* b) {
  pagedatax1 = b[0];
  pagedatax2 = b[1];
  pagedatay1 = b[2];
  pagedatay2 = b[3];
}

// Writes text into the edit block in place of its own, with kind, keeping
// the record's position bytes; false when the score's version cannot hold
// the text.
bool rewriteInPlace(const char16_t* text, int kind) {
  const bool wide = CurrentScoreVersion >= kFirstUnicodeScoreVersion;
  const int o = miscPayloadOffset(CurrentScoreVersion);
  const int extra = kind == kMiscEnding ? 1 : 0;
  const bool page = !RelativeText(static_cast<unsigned char>(kind));
  // The text follows four position bytes in a page text, two in a relative text and three in an
  // ending. Those bytes are not written by the copy below, which is how the text keeps its place.
  const int first = page ? o + 4 : o + 2 + extra;  // the text's first byte
  const std::vector<uint8_t> stored = attaching::recordText(text);
  // The payload length includes the bytes before the text: a relative text with 6 stored bytes has
  // 2 + 6 = 8.
  const int length = first - o + static_cast<int>(stored.size());
  // An older record's payload may be at most 255 bytes; a newer one is bounded by the size of the
  // template. The check comes before the first write, so a refusal leaves the edit block as it
  // was.
  if (length > (wide ? kTemplateBytes - o : 255)) return false;
  // A text that becomes an ending gets 1 in the extra byte, while an existing ending keeps its own
  // value. This reads the old kind, so it must come before setType.
  if (extra && miscRecordType(editBlock) != kMiscEnding) editBlock[o + 2] = 1;
  const MiscHeaderWriter misc(editBlock, CurrentScoreVersion);
  misc.setType(kind);
  misc.setPayloadLength(length);
  std::memcpy(editBlock + first, stored.data(), stored.size());
  return true;
}

}  // namespace

// Expects the edit block to hold the text being changed. If the old and new kinds are both
// relative or both page texts the record is amended where it is; otherwise it is deleted and a new
// one is inserted in the other place, at about the same spot on the page.
bool updateTextEditBlock(const char16_t* text, int kind, bool flag) {
  if (!editBlock || !text) return false;
  const int old = miscRecordType(editBlock);
  const bool wasRelative = RelativeText(static_cast<unsigned char>(old));
  const bool isRelative = RelativeText(static_cast<unsigned char>(kind));
  std::vector<char> built(kTemplateBytes);
  if (wasRelative && !isRelative) {
    if (editrectn < 0 || ndrawndata >= kMaxDrawnObjects) return false;
    // Copied by value, since the deletion below changes the drawn index and this entry with it.
    // The page box is saved for the same reason.
    const DrawnEntry box = drawndata[editrectn];
    int16_t scan[4];
    std::memcpy(scan, drawn_records::boxOf(editrectn), sizeof scan);
    // The new record is built before the old one is deleted, so a text that cannot be built leaves
    // the score unchanged.
    if (!fillTextBlock(built.data(), kind, text, box.x1, box.y1)) return false;
    updateEditorDel({.storeUndo = flag});
    std::memcpy(edmiscBlock, built.data(), static_cast<size_t>(getnumbytes(built.data())));
    editBlock = edmiscBlock;
    editMode = kBlockMisc;
    editstave = currStave = -2;
    if (!selectEndOfPageTexts()) return false;
    setScanBox(scan);
    crectx1 = box.x1;
    crectx2 = box.x2;
    crecty1 = box.y1;
    crecty2 = box.y2;
    editcrectx1 = box.x1 / 2 + 1024;
    editcrectx2 = box.x2 / 2;
    editcrecty1 = box.y1 / 2 + 132;
    editcrecty2 = box.y2 / 2 + 132;
    // Zero original bytes mark this as a new record, with no old one to write over.
    OrigBytes = 0;
    // No undo is asked for here: the deletion above stored it if the flag was set, so the move
    // stays a single step.
    updateEditor({.recalcAttached = true});
  } else if (!wasRelative && isRelative) {
    if (editrectn < 0) return false;
    const DrawnEntry box = drawndata[editrectn];
    const int stave = nearestStave(kind, box.y1, box.y2);
    if (stave < 0) return false;
    int anchor = -1;
    // The stave's first note or rest becomes the anchor that the text is attached to. A stave
    // without one cannot take the text, and the call fails before anything is deleted.
    for (int n = 0; n < ndrawndata && anchor < 0; ++n) {
      const uint8_t* r = recordAt(n);
      if (drawndata[n].stave == stave && r && (recordKind(r) == kBlockNote || recordKind(r) == kBlockRest)) anchor = n;
    }
    if (anchor < 0) return false;
    const int anchorRight = drawndata[anchor].x2;
    // The deletion takes one entry out of the drawn index, so a later anchor moves down by one:
    // with the text at 3, an anchor at 8 becomes 7.
    if (anchor > editrectn) --anchor;
    // The position is stored relative to the anchor's right edge and the stave. A text at x 120 by
    // an anchor ending at 100 gets 20, and one whose bottom is 60 by a stave at 100 gets 40.
    if (!fillTextBlock(built.data(), kind, text, box.x1 - anchorRight, dstavey[stave] - box.y2)) return false;
    if (kind == kMiscEnding) built[CurrentScoreVersion >= 3 ? 5 : 4] = 1;
    int16_t scan[4];
    std::memcpy(scan, drawn_records::boxOf(editrectn), sizeof scan);
    updateEditorDel({.storeUndo = flag});
    const int32_t savedSelection = selrectn;
    // The edit block is first loaded from the anchor so that the insertion happens at its place,
    // and is then switched to the new text.
    selrectn = anchor;
    seteditBlock(false);
    selrectn = savedSelection;
    std::memcpy(edmiscBlock, built.data(), static_cast<size_t>(getnumbytes(built.data())));
    editBlock = edmiscBlock;
    editMode = kBlockMisc;
    setScanBox(scan);
    // Zero puts the text behind its anchor instead of before it.
    InsertBefore = 0;
    OrigBytes = 0;
    updateEditor({.recalcAttached = true});
  } else {
    if (!rewriteInPlace(text, kind)) return false;
    updateEditor({.amend = true, .storeUndo = flag, .recalcAttached = true});
  }
  // The block now holds the new record, so its length becomes the original length for a further
  // edit of the same block.
  OrigBytes = getnumbytes(editBlock);
  return true;
}
