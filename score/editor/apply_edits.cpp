// The keypad's edits of the selection and the voice changes of chords (see
// apply_edits.h). The keypad's function flags are read through the
// editor's installed calls; every record is stored through the record
// edits, which keep the drawn index, the boxes and the page in step.
#include "score/editor/apply_edits.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "runtime/windows.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/editor/drawn_records.h"
#include "score/editor/editor_calls.h"
#include "score/editor/record_edits.h"
#include "score/editor/record_templates.h"
#include "score/editor/score_window_input.h"
#include "score/editor/selection.h"
#include "score/editor/undo.h"
#include "score/generate/record_writer.h"
#include "score/render/drawn_objects.h"

int MultSelAdjustment = 0;

namespace {

using drawn_records::recordAt;

constexpr uint8_t kTieRecord = 0x96;  // group of type 2 with the builder's bit

uint8_t at(const char* r, int i) { return static_cast<uint8_t>(r[i]); }
void put(char* r, int i, int v) { r[i] = static_cast<char>(v); }

bool flagOn(int function) { return Editor_Calls().keypadFunctionOn(function); }
int keypadVoice() { return Editor_Calls().keypadVoice() & 3; }

// A keypad function and the record value it stands for.
struct Code {
  int function, value;
};
// Note values in the order they are applied: breve down to the 128th.
constexpr Code kNoteValues[] = {{54, 8}, {4, 7}, {3, 6}, {0, 5}, {1, 4}, {2, 3}, {74, 2}, {57, 1}, {56, 0}};
constexpr Code kDots[] = {{5, 1}, {59, 2}, {58, 3}};
// Staccato, staccatissimo, fermata (byte 2 bits 5-7 of a note).
constexpr Code kArticulations[] = {{8, 5}, {33, 6}, {9, 1}};
// Accent, marcato, tenuto, up-bow, down-bow, harmonic, plus: byte 3 bits 0-6.
constexpr int kMarkFunctions[] = {6, 32, 7, 35, 36, 39, 34};
constexpr Code kAccidentals[] = {{40, 4}, {41, 5}, {14, 1}, {13, 2}, {12, 3}, {42, 6}, {45, 7}};
constexpr int kClearMarks = 131, kClearAccidentals = 132, kRestMode = 128, kOneBarRest = 134, kBreveKey = 54;
constexpr int kTieKey = 29, kGraceNoTime = 87, kGrace = 73, kCrossHead = 51, kStemFlip = 69, kBeamClear = 129;
constexpr int kBreve = 8;

int channelOf(int n) { return n >= 0 && n < ndrawndata ? drawndata[n].channel : -1; }
int kindOf(const char* r) { return at(r, 0) & 7; }
int noteCount(const char* r) { return std::min(at(r, 0) >> 3, kMaxChordNotes); }
std::span<int16_t> multiple() { return {editmultn, static_cast<size_t>(std::clamp(nedmults, 0, kMaxMultSelection))}; }

// Stores the edit block at editrectn; the press's undo step goes with the
// first store.
void store(bool amend, bool applyVoice) {
  updateEditor(amend, applyVoice, g_UndoStorageRequired, nedmults < 2, false);
  if (nedmults == 0) g_UndoStorageRequired = false;
  OrigBytes = getnumbytes(editBlock);
}

// The dots after the dot keys: the pressed one sets or clears its count,
// with every flag (-1) the ones on set theirs in order.
int dotsAfter(int dots, int function) {
  for (const Code& d : kDots) {
    if (function == d.function) dots = flagOn(d.function) ? d.value : 0;
    else if (function == -1 && flagOn(d.function)) dots = d.value;
  }
  return dots;
}

struct NoteState {
  int value = 0, dots = 0, sameTime = 0, articulation = 0;
  int lo = 0, hi = -1;  // the notes the accidentals apply to
};

NoteState readNote(const char* r) {
  NoteState s;
  s.value = (at(r, 1) >> 2) & 15;
  s.dots = at(r, 1) >> 6;
  s.sameTime = at(r, 1) & 1;
  s.articulation = at(r, 2) >> 5;
  const int count = noteCount(r);
  if (allNotesSelected(r)) {
    s.hi = count - 1;
  } else {
    s.lo = count;
    for (int i = 0; i < count; ++i)
      if (selectedNote[i]) {
        s.lo = std::min(s.lo, i);
        s.hi = i;
      }
  }
  return s;
}

NoteState readRest(const char* r) {
  NoteState s;
  s.value = (at(r, 0) >> 4) & 7;
  s.sameTime = at(r, 0) >> 7;
  s.dots = at(r, 1) & 3;
  s.articulation = (at(r, 1) >> 2) & 7;  // the fermata
  return s;
}

void noteSteps(char* b, const NoteState& s, int function, bool toggle, bool tab) {
  int value = (at(b, 1) >> 2) & 15, dots = at(b, 1) >> 6;
  for (const Code& v : kNoteValues)
    if (flagOn(v.function) && s.value != v.value) {
      value = v.value;
      dots = 0;
    }
  dots = dotsAfter(dots, function);
  put(b, 1, (at(b, 1) & 0x03) | (value << 2) | (dots << 6));

  int b2 = at(b, 2), b3 = at(b, 3), b4 = at(b, 4);
  if (!toggle) {
    b3 &= 0x80;
    b2 &= 0x1F;
    for (const Code& a : kArticulations)
      if (flagOn(a.function)) {
        b2 |= a.value << 5;
        break;
      }
    for (int i = 0; i < 7; ++i)
      if (flagOn(kMarkFunctions[i])) b3 |= 1 << i;
  } else {
    for (int i = 0; i < 7; ++i)
      if (function == kMarkFunctions[i]) b3 ^= 1 << i;
    for (const Code& a : kArticulations)
      if (function == a.function) b2 = (b2 & 0x1F) | ((b2 >> 5 == a.value ? 0 : a.value) << 5);
    if (function == kClearMarks) {
      b2 &= 0x1F;
      b3 &= 0x80;
    }
  }

  if (function == kGraceNoTime) {
    if (!(b4 & 4)) b3 |= 0x80;
    b4 ^= 4;
  } else if (function == kGrace) {
    b3 = (b4 & 4) ? b3 | 0x80 : b3 ^ 0x80;
    b4 &= ~4;
  } else if (function == kCrossHead) {
    b4 = (b4 & ~3) | ((b4 & 3) == 0 ? 1 : 0);
  } else if (function == -1) {
    b3 &= 0x7F;
    b4 &= ~4;
    if (flagOn(kGraceNoTime)) {
      b3 |= 0x80;
      b4 |= 4;
    }
    if (flagOn(kGrace)) b3 |= 0x80;
    b4 = (b4 & ~3) | (flagOn(kCrossHead) ? 1 : 0);
  }
  put(b, 2, b2);
  put(b, 3, b3);
  put(b, 4, b4);

  if (tab) return;
  for (int i = std::max(s.lo, 0); i <= s.hi && i < noteCount(b); ++i) {
    int accidental = at(b, 5 + i) >> 5;
    for (const Code& a : kAccidentals) {
      if (function == a.function) accidental = flagOn(a.function) ? a.value : 0;
      else if (function == -1 && flagOn(a.function)) accidental = a.value;
    }
    if (function == kClearAccidentals) accidental = 0;
    put(b, 5 + i, (at(b, 5 + i) & 0x1F) | (accidental << 5));
  }
}

void restSteps(char* b, int function, bool toggle) {
  bool multirest = (at(b, 0) & 8) != 0;
  if (!multirest && (flagOn(kBreveKey) || flagOn(kOneBarRest))) {
    put(b, 0, 0x1D);
    put(b, 1, at(b, 1) & 0xC0);
    multirest = true;
  }
  for (const Code& v : kNoteValues) {
    if (v.function == kBreveKey || !flagOn(v.function)) continue;
    if (!multirest && ((at(b, 0) >> 4) & 7) == v.value) continue;
    // A multirest's bar count leaves byte 1 with it, the voice stays.
    if (multirest) put(b, 1, at(b, 1) & 0xC0);
    put(b, 0, (at(b, 0) & (multirest ? 0x07 : 0x87)) | (v.value << 4));
    multirest = false;
  }
  if (multirest) return;
  int b1 = (at(b, 1) & ~3) | dotsAfter(at(b, 1) & 3, function);
  const int fermata = (b1 >> 2) & 7;
  if (!toggle) b1 = (b1 & ~0x1C) | (flagOn(9) ? 1 << 2 : 0);
  else if (function == 9) b1 = (b1 & ~0x1C) | (fermata == 1 ? 0 : 1 << 2);
  else if (function == kClearMarks) b1 &= ~0x1C;
  put(b, 1, b1);
}

void beaming(char* b, int function, bool toggle) {
  int b4 = at(b, 4);
  const int beam = flagOn(61) ? 3 : flagOn(62) ? 1 : flagOn(63) ? 0 : -1;
  if (!toggle) b4 = (b4 & 0x3F) | (beam > 0 ? beam << 6 : 0);
  else if (beam >= 0) b4 = (b4 & 0x3F) | (beam << 6);
  if (function == kStemFlip || (toggle && flagOn(kStemFlip))) b4 ^= 0x20;
  if (function == kBeamClear) b4 &= 0x3F;
  put(b, 4, b4);
}

// The tie of voice v in front of the note at editrectn is taken away, or
// one is added there.
void toggleTie() {
  const int note = editrectn, c = channelOf(note);
  const int v = (at(ednotesBlock, 4) >> 3) & 3;
  for (int i = note - 1; i >= 0 && drawndata[i].channel == c; --i) {
    const uint8_t* r = recordAt(i);
    if (!r || drawn_records::isNote(r)) break;
    if (r[0] != kTieRecord || ((r[2] >> 6) & 3) != v) continue;
    int tieEntry = -1, noteEntry = -1;
    for (size_t k = 0; k < multiple().size(); ++k) {
      if (editmultn[k] == i) tieEntry = static_cast<int>(k);
      if (editmultn[k] == note) noteEntry = static_cast<int>(k);
    }
    editrectn = i;
    updateEditorDel(true, nedmults < 2, true);
    if (nedmults > 0) {
      if (tieEntry >= 0 && tieEntry < noteEntry) MultSelAdjustment = -1;
      removeDeletedSelections();
    }
    editrectn = note - 1;
    editBlock = ednotesBlock;
    OrigBytes = getnumbytes(ednotesBlock);
    return;
  }
  const int16_t* box = drawn_records::boxOf(note);
  const char tie[kGroupRecordLength] = {static_cast<char>(kTieRecord), 1, static_cast<char>(v << 6), 64,
                                        static_cast<char>((at(ednotesBlock, 4) & 0x20) ? 0x8A : 0x0A)};
  std::memcpy(edgroupingBlock, tie, sizeof tie);
  pagedatax1 = pagedatax2 = box[1];
  pagedatay1 = pagedatay2 = box[2];
  OrigBytes = 0;
  editBlock = edgroupingBlock;
  InsertBefore = 1;
  const int drawnBefore = ndrawndata;
  updateEditor(false, false, g_UndoStorageRequired, nedmults < 2, false);
  if (nedmults == 0) g_UndoStorageRequired = false;
  editBlock = ednotesBlock;
  OrigBytes = getnumbytes(ednotesBlock);
  if (ndrawndata == drawnBefore) return;  // refused: nothing was added
  const int added = editrectn;
  editrectn = added + 1;
  if (nedmults > 0) {
    for (int16_t& e : multiple())
      if (e >= added) ++e;
    if (nedmults < kMaxMultSelection) editmultn[nedmults++] = static_cast<int16_t>(added);
  }
}

// What a record means to the search for the notes at one time.
enum class SameTime { Note, PassOver, End };

SameTime sameTimeRole(const uint8_t* r) {
  if (!r) return SameTime::End;
  if (objectDeleted(reinterpret_cast<const char*>(r))) return SameTime::PassOver;
  switch (r[0] & 7) {
    case kBlockNote: return SameTime::Note;
    case kBlockGroup:
    case kBlockMisc: return SameTime::PassOver;
    case kBlockRest: return drawn_records::isNormalRest(r) && (r[0] & 0x80) ? SameTime::PassOver : SameTime::End;
    default: return SameTime::End;
  }
}

// The note records standing at the time of the note at position `note`.
std::vector<int> sameTimeNotes(int note) {
  const int c = channelOf(note);
  std::vector<int> group{note};
  const uint8_t* own = recordAt(note);
  if (own && (own[1] & 1))
    for (int i = note - 1; i >= 0 && drawndata[i].channel == c; --i) {
      const uint8_t* r = recordAt(i);
      const SameTime role = sameTimeRole(r);
      if (role == SameTime::End) break;
      if (role == SameTime::PassOver) continue;
      group.insert(group.begin(), i);
      if (!(r[1] & 1)) break;
    }
  for (int i = note + 1; i < ndrawndata && drawndata[i].channel == c; ++i) {
    const uint8_t* r = recordAt(i);
    const SameTime role = sameTimeRole(r);
    if (role == SameTime::End) break;
    if (role == SameTime::PassOver) continue;
    if (!(r[1] & 1)) break;
    group.push_back(i);
  }
  return group;
}

bool joinable(const uint8_t* n, const uint8_t* q) {
  return ((n[3] ^ q[3]) & 0x80) == 0 && ((n[4] ^ q[4]) & 0x18) == 0 && ((n[1] ^ q[1]) & 0x3C) == 0 &&
         ((n[2] ^ q[2]) & 0x18) == 0;
}

// Moves the notes of Q into N and deletes Q; `note` follows the removal.
void join(int n, int q, int* note) {
  if (!loadDrawnObject(n)) return;
  const std::vector<uint8_t> other(recordAt(q), recordAt(q) + 5 + noteCount(reinterpret_cast<const char*>(recordAt(q))));
  int count = noteCount(editBlock);
  for (size_t k = 5; k < other.size() && count < kMaxChordNotes; ++k) put(editBlock, 5 + count++, other[k]);
  put(editBlock, 0, count * 8 + kBlockNote);
  sortNotes(editBlock, 5, count + 4, 0);
  updateEditor(true, false, false, nedmults < 2, false);
  editrectn = q;
  updateEditorDel(false, nedmults < 2, true);
  if (nedmults > 0) {
    if (std::find(multiple().begin(), multiple().end(), -1) != multiple().end()) MultSelAdjustment = -1;
    removeDeletedSelections();
  }
  if (*note == q) *note = n;
  if (*note > q) --*note;
}

}  // namespace

bool loadDrawnObject(int position) {
  if (!recordAt(position)) return false;
  const int32_t saved = selrectn;
  selrectn = position;
  const bool ok = seteditBlock(false);
  selrectn = saved;
  return ok;
}

void applyEditing(bool amend, bool applyVoice, int function, bool toggle) {
  if (editrectn < 0 || !editBlock) return;
  const int kind = kindOf(editBlock);
  if (kind != kBlockNote && kind != kBlockRest && kind != kBlockGroup) return;
  if (kind == kBlockGroup) {
    const int type = (at(editBlock, 0) >> 3) & 15;
    store(amend, applyVoice && type != kGroupTuplet && type != kGroupTie);
    return;
  }
  const bool tab = tabChannel(channelOf(editrectn));
  const int voice = keypadVoice();
  bool note = kind == kBlockNote;
  const bool multirest = !note && (at(editBlock, 0) & 8);
  const NoteState s = note ? readNote(editBlock) : readRest(editBlock);
  NoteState steps = s;
  // A conversion is stored at once; the record then exists.
  const auto convert = [&](char* block, int kindNow) {
    editBlock = block;
    editMode = kindNow;
    store(amend, amend ? applyVoice : true);
    amend = true;
  };
  bool stored = false;
  if (function == kOneBarRest && (note || !multirest)) {
    put(edrestBlock, 0, 0x1D);
    put(edrestBlock, 1, voice << 6);
    convert(edrestBlock, kBlockRest);
    stored = true;
    note = false;
  } else if (!flagOn(kRestMode)) {
    if (!note && !multirest && function == kRestMode) {
      put(ednotesBlock, 0, 0x0C);
      put(ednotesBlock, 1, (s.value > 8 ? 32 : s.value * 4) + s.sameTime + s.dots * 64);
      put(ednotesBlock, 2, s.articulation << 5);
      put(ednotesBlock, 3, 0);
      put(ednotesBlock, 4, voice * 8 + 0x20);
      put(ednotesBlock, 5, tab ? 0 : 16);
      convert(ednotesBlock, kBlockNote);
      note = true;
      steps.lo = steps.hi = 0;
    }
  } else if (note && function == kRestMode) {
    if (s.value == kBreve) {
      // Two whole rests, the second a quarter inch to the right.
      put(edrestBlock, 0, 0x75);
      put(edrestBlock, 1, voice * 64 + s.dots);
      convert(edrestBlock, kBlockRest);
      OrigBytes = 0;
      pagedatax1 += openScan.dpi / 4;
      pagedatax2 += openScan.dpi / 4;
      updateEditor(false, true, g_UndoStorageRequired, nedmults < 2, false);
      if (nedmults == 0) g_UndoStorageRequired = false;
      stored = true;
    } else {
      put(edrestBlock, 0, s.value * 16 + 5 + s.sameTime * 128);
      put(edrestBlock, 1, s.dots + s.articulation * 4 + voice * 64);
      convert(edrestBlock, kBlockRest);
    }
    note = false;
    steps = readRest(editBlock);
  }

  if (note) {
    noteSteps(editBlock, steps, function, toggle, tab);
    beaming(editBlock, function, toggle);
  } else {
    restSteps(editBlock, function, toggle);
  }
  if (!stored) {
    if (note && applyVoice && amend) handleNoteVoiceChange_NoteSplitting();
    store(amend, applyVoice);
    if (note && applyVoice) handleNoteVoiceChange_NoteJoining();
    OrigBytes = getnumbytes(editBlock);
  }
  if (editBlock && kindOf(editBlock) == kBlockNote && (function == kTieKey || (function == -1 && flagOn(kTieKey))))
    toggleTie();
}

void handleNoteVoiceChange_NoteSplitting() {
  const int chord = editrectn;
  if (!drawn_records::isNote(recordAt(chord)) || tabChannel(channelOf(chord)) || !editBlock ||
      kindOf(editBlock) != kBlockNote || allNotesSelected(editBlock))
    return;
  const int count = noteCount(editBlock);
  const std::vector<char> saved(editBlock, editBlock + 5 + count);
  uint8_t flags[kChordNoteFlags];
  std::memcpy(flags, selectedNote, sizeof flags);
  // Keeps in the edit block the notes whose selection is `selected`.
  const auto keep = [&](bool selected) {
    int k = 0;
    for (int i = 0; i < count; ++i)
      if ((flags[i] != 0) == selected) editBlock[5 + k++] = saved[5 + i];
    put(editBlock, 0, k * 8 + kBlockNote);
  };
  keep(false);
  OrigBytes = 0;
  InsertBefore = 0;
  const int drawnBefore = ndrawndata;
  updateEditor(false, false, g_UndoStorageRequired, false, false);
  if (nedmults == 0) g_UndoStorageRequired = false;
  std::memcpy(editBlock, saved.data(), saved.size());
  OrigBytes = static_cast<int32_t>(saved.size());
  if (ndrawndata == drawnBefore) {  // refused: the chord stays whole
    editrectn = chord;
    return;
  }
  const int added = editrectn;
  if (added < openScan.nBoxes && chord < openScan.nBoxes)
    std::memcpy(openScan.boxes[added], openScan.boxes[chord], sizeof openScan.boxes[added]);
  for (int16_t& e : multiple())
    if (e >= added) ++e;
  editrectn = chord;
  keep(true);
  const int voice = keypadVoice();
  put(editBlock, 4, (at(editBlock, 4) & ~0x20) | (voice == 1 || voice == 3 ? 0x20 : 0));
  selectAllNotesInChord();
}

void handleNoteVoiceChange_NoteJoining() {
  int note = editrectn;
  if (!drawn_records::isNote(recordAt(note)) || tabChannel(channelOf(note))) return;
  for (bool joined = true; joined;) {
    joined = false;
    const std::vector<int> group = sameTimeNotes(note);
    for (size_t a = 0; a < group.size() && !joined; ++a)
      for (size_t b = 0; b < group.size() && !joined; ++b) {
        if (a == b || !joinable(recordAt(group[a]), recordAt(group[b]))) continue;
        join(group[a], group[b], &note);
        joined = true;
      }
  }
  editrectn = selrectn = note;
  seteditBlock(false);
  OrigBytes = getnumbytes(editBlock);
}

bool ToggleNoteVisibility(int position) {
  uint8_t* r = recordAt(position);
  if (!drawn_records::isNormalRest(r)) return false;
  if (!currUndoStored) {
    updateUndoBuffer();
    currUndoStored = true;
  }
  r[1] ^= 0x20;
  return true;
}

void ToggleNotesVisibility() {
  if (nedmults > 0) {
    for (int16_t e : multiple()) ToggleNoteVisibility(e);
  } else if (editrectn >= 0) {
    ToggleNoteVisibility(editrectn);
  } else {
    return;
  }
  if (editrectn >= 0) loadDrawnObject(editrectn);
  Window_ForceWholeRedraw(outputWin);
}
