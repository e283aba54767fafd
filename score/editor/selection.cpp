// The selection operations of the score editor (see selection.h): the edit
// block from the pointer, finding drawn records, the selection queries, the
// chord-note flags and the hit tests of a stave's lines. Every index read
// from the drawn-object index, a channel or the stave tables is checked
// before it is used.
#include "score/editor/selection.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/graphics/sprites.h"
#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/editor/editor_calls.h"
#include "score/editor/record_templates.h"
#include "score/editor/score_window_input.h"
#include "score/render/drawn_objects.h"
#include "score/render/renderer_state.h"

namespace {

constexpr int kNoteKind = 4, kRestKind = 5, kGroupKind = 6, kMiscKind = 7;
constexpr int kHighlightMargin = 4;  // screen units the highlight box is widened by
constexpr int kFarAway = 65536;      // distance kept before any candidate


// The record of drawn position n; null when the position, its channel or
// its offset lies outside what is there.
const char* recordAt(int n) {
  if (n < 0 || n >= ndrawndata) return nullptr;
  const DrawnEntry& e = drawndata[n];
  if (e.channel < 0 || e.channel >= kChannelSlots || !manuscriptArea[e.channel]) return nullptr;
  if (e.offset < 0 || e.offset >= manuscriptPtr[e.channel]) return nullptr;
  return manuscriptArea[e.channel] + e.offset;
}

// The number of notes of a note record; 31 for a missing or other record.
int noteCount(const char* record) {
  if (!record || recordKind(record) != kNoteKind) return kMaxChordNotes;
  return NoteRecord(record).headCount();
}

bool isNoteWithoutNotes(const char* record) {
  return record && recordKind(record) == kNoteKind && NoteRecord(record).headCount() == 0;
}

// A candidate for the insertion point: a record of kind 0 to 5 on a visible
// channel, drawn with a left edge.
bool insertionCandidate(int n) {
  const char* r = recordAt(n);
  if (!r || recordKind(r) > kRestKind) return false;
  const DrawnEntry& e = drawndata[n];
  return e.x1 >= 0 && e.channel < kPageTableColumns && InvisibleStave[e.channel] == 0;
}

// Records that belong with the one before them: attached texts (not
// fingerings or hairpins), and notes and normal rests that sound with it.
bool belongsWithPrevious(int n) {
  const char* r = recordAt(n);
  if (!r) return false;
  switch (recordKind(r)) {
    case kMiscKind: {
      const int subtype = miscRecordType(r);
      return subtype != kMiscFingering && subtype != kMiscCrescendo && subtype != kMiscDiminuendo;
    }
    case kNoteKind: return NoteRecord(r).sameTime();
    case kRestKind: return RestRecord(r).sameTime();
    default: return false;
  }
}

// A document x in the scan-box units of the page image.
double toScanUnits(double docX) {
  const double sx = screen_delta.x > 0 ? screen_delta.x : 1;
  const double zoom = outimageZoom > 0 ? outimageZoom : 100.0;
  return docX / sx * 100.0 / zoom;
}

void setPageDataFromBox(int n) {
  if (n >= 0 && n < openScan.nBoxes && n < kBoxSlots) {
    pagedatax1 = openScan.boxes[n][0];
    pagedatax2 = openScan.boxes[n][1];
    pagedatay1 = openScan.boxes[n][2];
    pagedatay2 = openScan.boxes[n][3];
  } else {
    pagedatax1 = pagedatax2 = pagedatay1 = pagedatay2 = 0;
  }
}

// The edit block from the drawn object at position n.
bool selectExisting(int n) {
  const int margin = kHighlightMargin * screen_delta.x;
  const DrawnEntry& e = drawndata[n];
  hloutputx1 = e.x1 - margin;
  hloutputx2 = e.x2 + margin;
  hloutputy1 = e.y1 - margin;
  hloutputy2 = e.y2 + margin;
  const char* r = recordAt(n);
  editMode = recordKind(r);
  editBlock = templateForKind(editMode);
  const int length = getnumbytes(r);
  // A record reaching the end of its channel is selected without its bytes.
  if (length > 0 && length <= templateBytes(editMode) && e.offset + length < manuscriptPtr[e.channel]) {
    OrigBytes = length;
    std::memmove(editBlock, r, static_cast<size_t>(length));
  }
  currNLine = -1;
  editrectn = n;
  setPageDataFromBox(n);
  return true;
}

// The drawn positions [first, last) of the stave under the pointer; empty
// when there is none.
void candidateRange(int* first, int* last) {
  *first = *last = 0;
  if (currStave == -2) {
    *last = ndrawndata;
  } else if (currStave >= 0 && currStave < kDrawnStaveSlots) {
    *first = currStave == 0 ? 0 : dstaven[currStave - 1];
    *last = dstaven[currStave];
  }
  *first = std::clamp<int>(*first, 0, ndrawndata);
  *last = std::clamp<int>(*last, *first, ndrawndata);
}

// The template voice and same-time flags of a new note or rest.
void resetTemplateVoice() {
  const int voice = Editor_Calls().keypadVoice() & 3;
  const NoteRecordWriter note(ednotesBlock);
  const RestRecordWriter rest(edrestBlock);
  note.setSameTime(false);
  if (!rest.multiBar()) rest.setSameTime(false);
  note.setVoice(voice);
  rest.setVoice(voice);
}

// Stave geometry for the hit tests: line gap, string spacing, line count,
// tablature flag and the base Y of the channel drawn as drawn stave s.
struct StaveLines {
  bool valid = false;
  bool tab = false;
  int g = 0, h = 0, n = 0, base = 0;
};

StaveLines staveLines(int channel, int s) {
  StaveLines l;
  if (channel < 0 || channel >= kPageTableColumns || s < 0 || s >= kDrawnStaveRows || s >= ndstaves) return l;
  l.valid = true;
  l.g = CScoreRenderer::GetVLineGap(channel);
  l.h = static_cast<int>(std::floor(1.5 * l.g + 0.5));
  l.n = StaveNumLines[channel];
  l.tab = TabStave[channel] != 0;
  if (l.tab) {
    l.base = -((l.n - 1) * l.h / 2) - 1 - dstavey[s];
  } else {
    l.base = -8 * l.g - dstavey[s];
    if (l.n == 2 || l.n == 3) l.base += l.g / 2 + 1;
  }
  return l;
}

// Y measured upward from window y.
double upwardY(int y) { return -CScoreRenderer::WindowYToDocY(y); }

// The band of note position p holds Y.
bool inPositionBand(const StaveLines& l, int p, double y) {
  const int centre = l.base + p * (l.g / 2);
  return y >= centre - l.g / 2 && y < centre + l.g / 2;
}

bool inStringBand(const StaveLines& l, int k, double y) {
  const int centre = l.base + k * l.h;
  return y >= centre - l.h / 2 && y <= centre + l.h / 2;
}

int headLine(uint8_t head, bool tab) { return tab ? noteheadString(head) : noteheadStep(head); }

}  // namespace

void highlightDrawnBox(int n) {
  if (n < 0 || n >= ndrawndata) return;
  const DrawnEntry& e = drawndata[n];
  editcrectx1 = e.x1;
  editcrectx2 = e.x2;
  editcrecty1 = e.y1;
  editcrecty2 = e.y2;
}

bool seteditBlock(bool keepTemplateVoice) {
  InsertBefore = 0;
  if (selrectn >= 0 && recordAt(selrectn)) return selectExisting(selrectn);

  const int margin = kHighlightMargin * screen_delta.x;
  const double pointerX = CScoreRenderer::WindowXToDocX(irectx1);
  placeposx = static_cast<int32_t>(toScanUnits(pointerX));
  const int32_t ex = static_cast<int32_t>(toScanUnits(pointerX + 1));
  const int32_t ey = outimageDispy;
  const double px = CScoreRenderer::WindowXToDocX(crectx1), py = CScoreRenderer::WindowYToDocY(crecty1);
  hloutputx1 = static_cast<int32_t>(px - margin);
  hloutputx2 = static_cast<int32_t>(px + margin);
  hloutputy1 = static_cast<int32_t>(py - margin);
  hloutputy2 = static_cast<int32_t>(py + margin);
  menuicon = 0;
  editrectn = -1;

  int first, last;
  candidateRange(&first, &last);
  int kept = kFarAway;
  for (int n = first; n < last; ++n) {
    if (!insertionCandidate(n) || drawndata[n].x2 < 0 || drawndata[n].x1 >= px) continue;
    const double distance = px - drawndata[n].x1;
    if (distance < kept) {
      kept = static_cast<int>(distance);
      editrectn = n;
    }
  }
  if (editrectn == -1) {
    for (int n = first; n < last; ++n) {
      if (!insertionCandidate(n)) continue;
      editrectn = n;
      InsertBefore = 1;
      break;
    }
  }
  OrigBytes = 0;
  if (editrectn == -1) return false;
  if (!InsertBefore)
    while (editrectn + 1 < last && belongsWithPrevious(editrectn + 1)) ++editrectn;
  if (!keepTemplateVoice) resetTemplateVoice();
  pagedatax1 = ex;
  pagedatax2 = ex + openScan.dpi / 10;
  pagedatay1 = pagedatay2 = ey;
  return true;
}

int getrectn(int channel, int offset) {
  for (int n = 0; n < ndrawndata; ++n)
    if (drawndata[n].channel == channel && drawndata[n].offset == offset) return n;
  return -1;
}

int getdstave(int position) {
  const int staves = std::min<int>(ndstaves, kDrawnStaveSlots);
  for (int s = 0; s < staves; ++s)
    if (position < dstaven[s]) return s;
  return kNoDrawnStave;
}

bool ObjectSelected(int channel, int offset) {
  const int n = getrectn(channel, offset);
  if (n < 0) return false;
  if (n == editrectn) return true;
  const int count = std::clamp(nedmults, 0, kMaxMultSelection);
  return std::find(editmultn, editmultn + count, n) != editmultn + count;
}

int firstSelectedObject() {
  if (nedmults <= 0) return editrectn;
  int first = kFarAway;
  for (int i = 0; i < std::min(nedmults, kMaxMultSelection); ++i) first = std::min<int>(first, editmultn[i]);
  return first;
}

int lastSelectedObject() {
  if (nedmults <= 0) return editrectn;
  int last = -1;
  for (int i = 0; i < std::min(nedmults, kMaxMultSelection); ++i) last = std::max<int>(last, editmultn[i]);
  return last;
}

void removeDeletedSelections() {
  const int count = std::clamp(nedmults, 0, kMaxMultSelection);
  int kept = 0;
  for (int i = 0; i < count; ++i)
    if (editmultn[i] != -1) editmultn[kept++] = editmultn[i];
  nedmults = kept;
  if (kept == 0) {
    editrectn = -1;
  } else if (kept == 1) {
    editrectn = editmultn[0];
    nedmults = 0;
  }
}

int findMinDrawnCoordForStave(int stave) {
  if (stave < 0 || stave >= kDrawnStaveSlots) return 0;
  int least = dstavey1[stave];
  for (int n = 0; n < ndrawndata; ++n)
    if (drawndata[n].stave == stave || drawndata[n].stave < 0) least = std::min<int>(least, drawndata[n].y1);
  return least;
}

int findMaxDrawnCoordForStave(int stave) {
  if (stave < 0 || stave >= kDrawnStaveSlots) return 0;
  int most = dstavey2[stave];
  for (int n = 0; n < ndrawndata; ++n)
    if (drawndata[n].stave == stave || drawndata[n].stave < 0) most = std::max<int>(most, drawndata[n].y2);
  return most;
}

bool IsPositionSelected(int n, const char* record) {
  if (n < 0) return false;
  if (n == editrectn) return !record || recordKind(record) != kNoteKind || allNotesSelected(record);
  const int count = std::clamp(nedmults, 0, kMaxMultSelection);
  return std::find(editmultn, editmultn + count, n) != editmultn + count;
}

void selectAllNotesInChord() { std::fill(selectedNote, selectedNote + kMaxChordNotes, 1); }

void deselectAllNotesInChord() { std::fill(selectedNote, selectedNote + kMaxChordNotes, 0); }

void selectSingleNoteInChord(int i) {
  deselectAllNotesInChord();
  selectNoteInChord(i);
}

void selectNoteInChord(int i) {
  if (i >= 0 && i < kChordNoteFlags) selectedNote[i] = 1;
}

void toggleNoteInChord(int i, const char* record) {
  if (i >= 0 && i < kChordNoteFlags) selectedNote[i] = !selectedNote[i];
  if (!isNoteWithoutNotes(record)) {
    const int n = std::min(noteCount(record), kMaxChordNotes);
    if (std::any_of(selectedNote, selectedNote + n, [](uint8_t f) { return f != 0; })) return;
  }
  // No note of the chord is selected any more: the chord is deselected.
  if (nedmults > 0) {
    const int count = std::min(nedmults, kMaxMultSelection);
    int16_t* at = std::find(editmultn, editmultn + count, selrectn);
    if (at == editmultn + count) return;
    std::copy(at + 1, editmultn + count, at);
    --nedmults;
  } else if (editrectn == selrectn) {
    editrectn = -1;
  }
}

bool allNotesSelected(const char* record) {
  const int n = std::min(noteCount(record), kMaxChordNotes);
  return std::all_of(selectedNote, selectedNote + n, [](uint8_t f) { return f != 0; });
}

int firstSelectedNoteInChord(const char* record) {
  if (isNoteWithoutNotes(record)) return 0;
  const int n = std::min(noteCount(record), kMaxChordNotes);
  for (int i = 0; i < n; ++i)
    if (selectedNote[i]) return i;
  return n;
}

int noteBaseY(int channel) {
  if (currStave < 0) return 0;
  return staveLines(channel, currStave).base;
}

int getNoteLine(int, int y, int channel, int staveDisp) {
  const StaveLines l = staveLines(channel + staveDisp, currStave + staveDisp);
  if (!l.valid) return 0;
  const double Y = upwardY(y);
  if (l.tab) {
    if (l.n <= 0) return 0;
    if (Y >= l.base + (l.n - 1) * l.h + l.h / 2) return l.n;
    if (Y < l.base - l.h / 2) return -1;
    for (int k = 0; k < l.n; ++k)
      if (inStringBand(l, k, Y)) return k;
    return 0;
  }
  if (Y >= l.base + 16 * l.g) return 32;
  if (Y < l.base + l.g / 2) return 0;
  int best = 0;
  double bestDistance = 0;
  for (int p = 1; p <= kMaxChordNotes; ++p) {
    if (!inPositionBand(l, p, Y)) continue;
    const double distance = std::abs(Y - (l.base + p * (l.g / 2)));
    if (best == 0 || distance < bestDistance) {
      best = p;
      bestDistance = distance;
    }
  }
  return best;
}

int getNoteClicked(int x, int y, int channel, int staveDisp, const char* noteRecord) {
  if (!noteRecord || recordKind(noteRecord) != kNoteKind) return -1;
  const StaveLines l = staveLines(channel + staveDisp, currStave + staveDisp);
  if (!l.valid) return -1;
  const double lift = CScoreRenderer::DocDToWindowD(1.0) + (l.tab ? 0.0 : 0.8);
  const int moved = static_cast<int>(y - lift);
  const int heads = noteCount(noteRecord);
  const int line = getNoteLine(x, moved, channel, staveDisp);
  for (int i = 0; i < heads; ++i)
    if (headLine(NoteRecord(noteRecord).head(i), l.tab) == line) return i;
  const double Y = upwardY(moved);
  int found = -1;
  for (int i = 0; i < heads; ++i) {
    const int p = headLine(NoteRecord(noteRecord).head(i), l.tab);
    if (l.tab && inStringBand(l, p, Y)) return i;
    if (!l.tab && inPositionBand(l, p, Y)) found = i;
  }
  return found;
}

int getNoteClickedStrict(int x, int y, int channel, int staveDisp, const char* noteRecord) {
  if (!noteRecord || recordKind(noteRecord) != kNoteKind) return -1;
  const bool tab =
      channel + staveDisp >= 0 && channel + staveDisp < kPageTableColumns && TabStave[channel + staveDisp] != 0;
  const int line = getNoteLine(x, y, channel, staveDisp);
  const int heads = noteCount(noteRecord);
  for (int i = 0; i < heads; ++i)
    if (headLine(NoteRecord(noteRecord).head(i), tab) == line) return i;
  return -1;
}

int staffDispForCrossStaffNotes(const char* noteRecord, int stave) {
  if (!noteRecord || recordKind(noteRecord) != kNoteKind) return 0;
  const int cross = NoteRecord(noteRecord).crossStave();  // 1 drawn on the stave above, 2 below
  if (cross == 1 && stave > 1) return -1;
  if (cross == 2 && stave < openScan.numStaves - 1) return 1;
  return 0;
}
