// The object builders and attaching operations (see object_builders.h).
#include "score/editor/object_builders.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "runtime/graphics/sprites.h"
#include "runtime/text.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/editor/apply_edits.h"
#include "score/editor/attaching.h"
#include "score/editor/core/guitar_chord_fields.h"
#include "score/editor/core/page_objects.h"
#include "score/editor/cutting_block.h"
#include "score/editor/drawn_records.h"
#include "score/editor/editor_calls.h"
#include "score/editor/placing.h"
#include "score/editor/record_edits.h"
#include "score/editor/record_templates.h"
#include "score/editor/score_window_input.h"
#include "score/editor/selection.h"
#include "score/generate/layout_state.h"
#include "score/render/drawn_objects.h"

using namespace attaching;

namespace {

using drawn_records::boxOf;
using drawn_records::recordAt;

void put(char* r, int i, int v) { r[i] = static_cast<char>(v); }
int kindOf(const char* r) { return recordKind(r); }

// A new guitar chord's payload: placed as the editor places a new note's
// text (x 0, y 7 half millimetres), showing its name or its diagram.
enum class GuitarChordShown { kText, kDiagram };
std::vector<uint8_t> guitarChordTemplate(GuitarChordShown shown) {
  std::vector<uint8_t> chord(kGuitarChordPayload, 0);
  setRelativeTextPlacement(chord.data(), 0, 7);
  const GuitarChordPayloadWriter w(chord.data());
  w.setShowsDiagram(shown == GuitarChordShown::kDiagram);
  w.setShowsText(shown == GuitarChordShown::kText);
  return chord;
}

}  // namespace

namespace attaching {

void useTemplate(char* block, int kind) {
  editBlock = block;
  editMode = kind;
}

// The misc template as a record of `subtype` with `data`; the length field
// is one byte up to score version 2, two from version 3.
void buildMisc(int subtype, const std::vector<uint8_t>& data) {
  const bool wide = CurrentScoreVersion >= kFirstUnicodeScoreVersion;
  const size_t room = kMiscTemplateBytes - 3;
  const size_t n = std::min(data.size(), wide ? room : size_t{255});
  const MiscHeaderWriter misc(edmiscBlock, CurrentScoreVersion);
  misc.setType(subtype);
  misc.setPayloadLength(static_cast<int>(n));
  std::memcpy(edmiscBlock + misc.payloadOffset(), data.data(), n);
  useTemplate(edmiscBlock, kBlockMisc);
}

// Text as the record holds it: 8-bit up to version 2, 16-bit units low
// byte first from version 3.
std::vector<uint8_t> recordText(const std::u16string& text) {
  std::vector<uint8_t> out;
  if (CurrentScoreVersion >= 3) {
    std::u16string units = text;
    correctUnicodeByteOrder(units.data(), static_cast<unsigned>(units.size()));
    for (char16_t c : units) {
      out.push_back(static_cast<uint8_t>(c & 0xFF));
      out.push_back(static_cast<uint8_t>(c >> 8));
    }
  } else {
    for (const char* p = UnicodeToAnsi(text.c_str()); p && *p; ++p) out.push_back(static_cast<uint8_t>(*p));
  }
  return out;
}

void setConversionFactors() {
  if (StaveSize > 0) mm0_1topix = screen_delta.y * 24.0 / StaveSize;
  mm0_5topix = 5 * mm0_1topix;
}

std::span<int16_t> multiple() { return {editmultn, static_cast<size_t>(std::clamp(nedmults, 0, kMaxMultSelection))}; }

// Inserts record beside editrectn (the side is InsertBefore) with the
// scan box in pagedata; the multiple selection follows and takes it in.
void insertAttached(char* record) {
  OrigBytes = 0;
  editBlock = record;
  editMode = kindOf(record);
  const int drawnBefore = ndrawndata;
  updateEditor({.storeUndo = true, .recalcAttached = true});
  if (nedmults == 0) g_UndoStorageRequired = false;
  OrigBytes = getnumbytes(record);
  if (ndrawndata == drawnBefore || nedmults <= 0) return;
  for (int16_t& e : multiple())
    if (e >= editrectn) ++e;
  if (nedmults < kMaxMultSelection) editmultn[nedmults++] = static_cast<int16_t>(editrectn);
}

void setBox(int x1, int x2, int y1, int y2) {
  pagedatax1 = x1;
  pagedatax2 = x2;
  pagedatay1 = y1;
  pagedatay2 = y2;
}

// The duration of a note record in span units: 2^value, each dot adding
// half of the part before.
int noteDuration(const uint8_t* r) {
  const NoteRecord note(r);
  int part = 1 << note.durationCode(), total = part;
  for (int d = 0; d < note.dots(); ++d) {
    part /= 2;
    total += part;
  }
  return total;
}

}  // namespace attaching

namespace {

// Writes into the group record the span of the notes of the selected
// note's voice that follow it (the first one, or all through the end of
// the multiple selection); false when the selection is not a note.
bool setSpan(char* group, int* lastCounted) {
  const uint8_t* note = recordAt(editrectn);
  *lastCounted = -1;
  if (!drawn_records::isNote(note)) return false;
  const int v = NoteRecord(note).voice(), c = drawndata[editrectn].channel;
  const int end = nedmults > 0 ? lastSelectedObject() : ndrawndata;
  int span = 0;
  for (int i = editrectn + 1; i < ndrawndata && i <= end && drawndata[i].channel == c; ++i) {
    const uint8_t* r = recordAt(i);
    if (!drawn_records::isNote(r) || NoteRecord(r).voice() != v) continue;
    span += noteDuration(r);
    *lastCounted = i;
    if (nedmults == 0) break;
  }
  const GroupRecordWriter written(group);
  written.setExtent(span);
  written.setVoice(v);
  return true;
}

}  // namespace

namespace attaching {

// The first selected object into the edit block, keeping the template
// bytes of the new object; its bytes are given back.
std::vector<char> loadFirstSelected() {
  char* built = editBlock;
  const std::vector<char> saved(built, built + getnumbytes(built));
  const int first = firstSelectedObject();
  loadDrawnObject(first);
  if (first >= 0 && first < ndrawndata) editstave = drawndata[first].stave;
  std::vector<char> selected(editBlock, editBlock + std::max(getnumbytes(editBlock), 1));
  editBlock = built;
  std::memcpy(built, saved.data(), saved.size());
  return selected;
}

// The common end of the attached builders: wait to be placed, or attach
// to the first selected note (or rest, unless noteOnly).
void attachOrPlace(Attach attach, bool noteOnly) {
  if (editrectn < 0 && nedmults <= 0) {
    OrvAdjust = false;
    PlaceObject();
    return;
  }
  char* built = editBlock;
  std::vector<char> selected = loadFirstSelected();
  g_PastingObject = false;
  const int kind = kindOf(selected.data());
  if (kind != kBlockNote && (noteOnly || kind != kBlockRest)) return;
  const bool waiting = placeobject;
  placeobject = true;
  attach(built, selected.data());
  placeobject = waiting;
}

}  // namespace attaching

// ---- Stand-alone objects ----

void executeObjectEdit() {
  if (!g_QuickEdit && (editrectn >= 0 || nedmults > 0)) {
    char* built = editBlock;
    const std::vector<char> saved(built, built + getnumbytes(built));
    const std::vector<char> selected = loadFirstSelected();
    // A new clef takes the place of a selected clef only: over a note, a
    // rest or a key signature it waits to be placed, and nothing is lost.
    const bool clefOverOther = kindOf(saved.data()) == kBlockClef && kindOf(selected.data()) != kBlockClef;
    if (!clefOverOther && compatibleObjects(selected.data(), saved.data())) g_QuickEdit = true;
  }
  if (g_QuickEdit && editrectn >= 0 && nedmults == 0) {
    updateEditor({.amend = true, .storeUndo = true, .recalcAttached = true});
    g_UndoStorageRequired = false;
    OrigBytes = getnumbytes(editBlock);
    g_QuickEdit = false;
  } else {
    OrvAdjust = false;
    PlaceObject();
  }
}

void CreateClef(int row) {
  // The clef dialog's rows: the clef type and its octave mark.
  static constexpr struct {
    uint8_t type, octaveMark;
  } kRows[] = {{1, 0}, {4, 0}, {5, 0}, {7, 0}, {1, 4}, {1, 2}, {1, 1}, {0, 0}, {2, 0},
               {3, 0}, {5, 1}, {7, 2}, {7, 1}, {6, 0}, {9, 0}, {8, 0}, {10, 0}};
  if (row >= 0 && row < static_cast<int>(std::size(kRows))) {
    put(edclefBlock, 0, makeClefRecord(kRows[row].type));
    put(edclefBlock, 1, kRows[row].octaveMark);
  }
  useTemplate(edclefBlock, kBlockClef);
  executeObjectEdit();
}

void CreateKeysig(int index) {
  if (index < 0 || index > 14) return;
  // Seven flats to none (index 7), then one sharp to seven.
  const bool sharps = index > 7;
  put(edkeysigBlock, 0, makeKeyRecord(sharps, sharps ? index - 7 : 7 - index, false));
  useTemplate(edkeysigBlock, kBlockKeySig);
  executeObjectEdit();
}

void CreateMajKeysig(int index) { CreateKeysig(index); }
void CreateMinKeysig(int index) { CreateKeysig(index); }

int KeysigIndexOfCommand(int command) {
  if ((command < 21101 || command > 21117) && (command < 21201 || command > 21217)) return -1;
  const int k = command % 100;
  if (k >= 1 && k <= 7) return k - 1;
  if (k == 9) return 7;
  if (k >= 11) return k - 3;
  return -1;
}

// hidden is the dialog's box: the signature is shown on screen but not
// printed.
void CreateTimesig(int numerator, int beatType, bool symbol, bool hidden) {
  const std::array<uint8_t, 2> time = makeTimeRecord(numerator, beatType, {.notPrinted = hidden, .symbol = symbol});
  std::memcpy(edtimesigBlock, time.data(), time.size());
  useTemplate(edtimesigBlock, kBlockTimeSig);
  executeObjectEdit();
}

void CreateBarline(int type) {
  static constexpr int kTypes[] = {0, 6, 7, -1, 2, 3, 4};
  useTemplate(edbarlineBlock, kBlockBarline);
  if (type == 3) return;
  if (type >= 0 && type < static_cast<int>(std::size(kTypes))) put(edbarlineBlock, 0, makeBarlineRecord(kTypes[type]));
  executeObjectEdit();
}

void CreateRest(int bars) {
  const RestRecordWriter rest(edrestBlock);
  rest.setMultiBar(bars);
  rest.setVoice(Editor_Calls().keypadVoice());
  useTemplate(edrestBlock, kBlockRest);
  executeObjectEdit();
}

// ---- Objects attached to a note ----

void CreateSymbol(int code) {
  if (code == 208 || code == 209 || (code >= 211 && code <= 215)) {
    const bool pedal = code < 211;
    std::memset(edgroupingBlock, 0, kGroupRecordLength);
    edgroupingBlock[0] = static_cast<char>(makeGroupKindByte(pedal ? kGroupPedal : kGroupOrnament));
    GroupRecordWriter(edgroupingBlock).setSign(code - (pedal ? 208 : 211));
    useTemplate(edgroupingBlock, kBlockGroup);
  } else if (code == 224 || code == 225) {
    std::vector<uint8_t> data{0, 7};
    const std::vector<uint8_t> text = recordText(code == 224 ? u"To Coda" : u"D.S. al coda");
    data.insert(data.end(), text.begin(), text.end());
    buildMisc(code == 224 ? kMiscCoda : kMiscSegno, data);
  } else {
    return;
  }
  attachOrPlace(AddSymbolToNote, false);
}

void CreateFingering() {
  // Finger 1 until the fingering dialog gives the fingers.
  std::vector<uint8_t> fingering(kFingeringPayload, 0);
  setFingeringSlot(fingering.data(), 0, 1);
  buildMisc(kMiscFingering, fingering);
  attachOrPlace([](char* r, char*) { AddFingeringToNote(r); }, false);
}

void CreateChordSymbol() {
  buildMisc(kMiscGuitarChord, guitarChordTemplate(GuitarChordShown::kText));
  attachOrPlace([](char* r, char*) { AddChordDiagramToNote(r); }, false);
}

void CreateChordDiagram() {
  buildMisc(kMiscGuitarChord, guitarChordTemplate(GuitarChordShown::kDiagram));
  guitarframe frame{};
  frame.baseFret = 0;
  const uint8_t strings[kGuitarStrings] = {7, 3, 2, 0, 1, 0};
  std::copy(std::begin(strings), std::end(strings), frame.frets);
  SetGuitarChordBlockSymbol(edmiscBlock, true, &frame);
  const GuitarChordPayloadWriter chord(edmiscBlock + miscPayloadOffset(CurrentScoreVersion));
  chord.setRoot(0);
  chord.setType(0);
  chord.setBass(0);
  attachOrPlace([](char* r, char*) { AddChordDiagramToNote(r); }, false);
}

void CreateLine(int kind) {
  if (openScan.dpi > 0) impixtomm0_5 = 50.8 / openScan.dpi * 0.5;
  if (kind == 0 || kind == 1) {
    buildMisc(kind == 0 ? kMiscCrescendo : kMiscDiminuendo, std::vector<uint8_t>(7, 0));
  } else if (kind == 2 || kind == 3) {
    // A slur of a middle peak, 8/127 high, bending up (2) or down (3).
    std::memset(edgroupingBlock, 0, kGroupRecordLength);
    edgroupingBlock[0] = static_cast<char>(makeGroupKindByte(kGroupSlur));
    const GroupRecordWriter slur(edgroupingBlock);
    slur.setCurvePeak(64);
    slur.setCurveHeight(8);
    slur.setCurveUp(kind == 2);
    useTemplate(edgroupingBlock, kBlockGroup);
    attachOrPlace(AddSlurToNote, true);
    return;
  } else if (kind == 4) {
    std::vector<uint8_t> data{0, 30, 1};
    const std::vector<uint8_t> text = recordText(u"1.");
    data.insert(data.end(), text.begin(), text.end());
    buildMisc(kMiscEnding, data);
  } else {
    return;
  }
  attachOrPlace([](char* r, char*) { AddLineToNote(r); }, true);
}

// ---- Attaching ----

void AddFingeringToNote(char* record) {
  if (editrectn < 0) return;
  setConversionFactors();
  const int16_t* b = boxOf(editrectn);
  InsertBefore = 1;
  setBox(b[0], b[1] + static_cast<int>(mm0_5topix * 5), b[2] - 40, b[2] - 40);
  insertAttached(record);
  // A new fingering (not a pasted one) is given its fingers at once.
  if (!g_PastingObject) Editor_Calls().openScoreDialog("OpenFingeringDlg");
}

void AddSymbolToNote(char* record, char*) {
  if (editrectn < 0) return;
  setConversionFactors();
  const int16_t* b = boxOf(editrectn);
  if (kindOf(record) == kBlockGroup) {
    char savedBytes[kGroupRecordLength];
    std::memcpy(savedBytes, record, sizeof savedBytes);
    int last = -1;
    if (!setSpan(record, &last)) return;
    const int r = openScan.dpi;
    InsertBefore = 1;
    setBox(b[0], b[1] + r / 15, b[2] - r / 15, b[2] - r / 15);
    insertAttached(record);
    std::memcpy(record, savedBytes, sizeof savedBytes);
    ++editrectn;
    return;
  }
  InsertBefore = 0;
  setBox(b[0], b[1], b[2], b[3]);
  insertAttached(record);
}

void AddChordDiagramToNote(char* record) {
  if (editrectn < 0) return;
  setConversionFactors();
  const int16_t* b = boxOf(editrectn);
  InsertBefore = 0;
  setBox(b[0], b[1] + static_cast<int>(mm0_5topix * 10), b[2], b[2]);
  insertAttached(record);
  if (!g_PastingObject) Editor_Calls().openChordDiagramDialog();
}

void AddLineToNote(char* record) {
  if (editrectn < 0) return;
  setConversionFactors();
  if (kindOf(record) == kBlockMisc) {
    const int data = miscPayloadOffset(CurrentScoreVersion);
    if (miscRecordType(record) == kMiscEnding) {
      put(record, data, 0);
      put(record, data + 1, 5);
    } else {
      // A new hairpin: 15 mm long, 2.5 mm below the stave's middle.
      const std::array<uint8_t, kHairpinPayload> hairpin =
          makeHairpinPayload({.startHeight = 5, .length = 30, .endHeight = 5, .halfOpening = 1});
      std::memcpy(record + data, hairpin.data(), hairpin.size());
    }
  }
  const int16_t* b = boxOf(editrectn);
  nedmults = 0;
  InsertBefore = kindOf(record) == kBlockMisc && miscRecordType(record) == kMiscSegno ? 0 : 1;
  setBox(b[0], b[1] + static_cast<int>(mm0_5topix * 30), b[3], b[3] + 8);
  insertAttached(record);
}

void AddSlurToNote(char* record, char*) {
  if (editrectn < 0) return;
  char savedBytes[kGroupRecordLength];
  std::memcpy(savedBytes, record, sizeof savedBytes);
  int last = -1;
  if (!setSpan(record, &last) || last < 0) {
    std::memcpy(record, savedBytes, sizeof savedBytes);
    return;
  }
  const int16_t* b = boxOf(editrectn);
  const int16_t* e = boxOf(last);
  const int r = openScan.dpi;
  if (GroupRecord(record).curveUp())
    setBox((b[0] + b[1]) / 2, (e[0] + e[1]) / 2, b[2] - r / 50, e[2] - r / 50);
  else
    setBox((b[0] + b[1]) / 2, (e[0] + e[1]) / 2, b[3] + r / 50, e[3] + r / 50);
  nedmults = 0;
  InsertBefore = 1;
  insertAttached(record);
  std::memcpy(record, savedBytes, sizeof savedBytes);
}
