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
#include "score/doc/record_fields.h"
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

// Set to -1 by toggleTie and join, and not put back to 0 here, so the value outlasts applyEditing
// until the walk over the selection reads it.
int MultSelAdjustment = 0;

namespace {

using drawn_records::recordAt;

constexpr uint8_t kTieRecord = 0x96;  // group of type 2 with the builder's bit


bool flagOn(int function) { return Editor_Calls().keypadFunctionOn(function); }
// The mask keeps the voice within 0 to 3.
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
// The values are accidental codes as makeNotehead takes them. A flat (3) on step 12 gives the head
// byte 12 + 3 * 32 = 108.
constexpr Code kAccidentals[] = {{40, 4}, {41, 5}, {14, 1}, {13, 2}, {12, 3}, {42, 6}, {45, 7}};
constexpr int kClearMarks = 131, kClearAccidentals = 132, kRestMode = 128, kOneBarRest = 134, kBreveKey = 54;
constexpr int kTieKey = 29, kGraceNoTime = 87, kGrace = 73, kCrossHead = 51, kStemFlip = 69, kBeamClear = 129;
// The same codes as in kNoteValues. A breve has no rest record of its own, so applyEditing turns
// it into two rests of kWholeCode.
constexpr int kBreve = 8, kWholeCode = 7;
constexpr int kMiddleLineStep = 16;  // a new note's head, on a five-line stave's middle line

// Gives -1 for a position outside the drawn index.
int channelOf(int n) { return n >= 0 && n < ndrawndata ? drawndata[n].channel : -1; }
int kindOf(const char* r) { return recordKind(r); }
// Capped at kMaxChordNotes, which bounds the loops over heads and over selectedNote.
int noteCount(const char* r) { return std::min(NoteRecord(r).headCount(), kMaxChordNotes); }

// A rest record of code 0 in the voice, its other bits clear.
RestRecordWriter newRest(char* block, int voice) {
  // The returned writer works on the block itself, so what the caller sets on it lands in the
  // record.
  block[0] = kBlockRest;
  block[1] = 0;
  const RestRecordWriter rest(block);
  rest.setVoice(voice);
  return rest;
}
// The live entries of the multiple selection, empty when there are none. It is a view of
// editmultn, so loops over it can shift positions in place.
std::span<int16_t> multiple() { return {editmultn, static_cast<size_t>(std::clamp(nedmults, 0, kMaxMultSelection))}; }

// Stores the edit block at editrectn; the press's undo step goes with the
// first store.
void store(bool amend, bool applyVoice) {
  updateEditor(
      {.amend = amend, .applyVoice = applyVoice, .storeUndo = g_UndoStorageRequired, .recalcAttached = nedmults < 2});
  // For a single selection the flag is cleared, so a second store of the same press, such as the
  // second rest of a breve, adds no further undo step. Under a multiple selection it is left as it
  // is.
  if (nedmults == 0) g_UndoStorageRequired = false;
  // The record now has this length, which the next amending store has to replace. Code that
  // inserts a record sets OrigBytes to 0 first.
  OrigBytes = getnumbytes(editBlock);
}

// The dots after the dot keys: the pressed one sets or clears its count,
// with every flag (-1) the ones on set theirs in order.
int dotsAfter(int dots, int function) {
  // With every flag applied a later entry wins: flags 5 and 58 both on give 1 and then 3 dots. Any
  // other key leaves the count alone.
  for (const Code& d : kDots) {
    if (function == d.function) dots = flagOn(d.function) ? d.value : 0;
    else if (function == -1 && flagOn(d.function)) dots = d.value;
  }
  return dots;
}

// The record as it was before the key's changes. The default range 0 to -1 is empty, which is how
// a rest gets no accidentals.
struct NoteState {
  int value = 0, dots = 0, sameTime = 0, articulation = 0;
  int lo = 0, hi = -1;  // the notes the accidentals apply to
};

NoteState readNote(const char* r) {
  NoteState s;
  const NoteRecord note(r);
  s.value = note.durationCode();
  s.dots = note.dots();
  s.sameTime = note.sameTime();
  s.articulation = note.mark();
  const int count = noteCount(r);
  if (allNotesSelected(r)) {
    s.hi = count - 1;
  } else {
    // Starting at count with hi at -1 keeps the range empty when no note is selected. With note 1
    // of three selected, both ends become 1.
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
  const RestRecord rest(r);
  s.value = rest.durationCode();
  s.sameTime = rest.sameTime();
  s.dots = rest.dots();
  // The fermata field travels in the same member as a note's mark, so a conversion between note
  // and rest can hand it over.
  s.articulation = rest.fermataField();
  return s;
}

void noteSteps(char* b, const NoteState& s, int function, bool toggle, bool tab) {
  const NoteRecordWriter note(b);
  int value = note.durationCode(), dots = note.dots();
  // Compares with the value before the press, so a flag for the value the note already has keeps
  // its dots, while a new value drops them. A dotted quarter (5) with only the eighth flag (4) on
  // becomes an undotted eighth. If several flags are on, the shortest value wins.
  for (const Code& v : kNoteValues)
    if (flagOn(v.function) && s.value != v.value) {
      value = v.value;
      dots = 0;
    }
  note.setDurationCode(value);
  // Comes after the value, so a dot flag can give a note with a new value its dots back when every
  // flag is applied.
  note.setDots(dotsAfter(dots, function));

  int mark = note.mark(), articulations = note.articulations(), shape = note.headShape();
  bool small = note.small(), grace = note.grace();
  if (!toggle) {
    // Without toggle the old marks do not count: they are built again from the flags. The mark
    // field holds one value, so the first flag found on in kArticulations decides it.
    articulations = 0;
    mark = kMarkNone;
    for (const Code& a : kArticulations)
      if (flagOn(a.function)) {
        mark = a.value;
        break;
      }
    for (int i = 0; i < 7; ++i)
      if (flagOn(kMarkFunctions[i])) articulations |= 1 << i;
  } else {
    // The articulations are independent bits, so the pressed key flips its own and leaves the
    // rest.
    for (int i = 0; i < 7; ++i)
      if (function == kMarkFunctions[i]) articulations ^= 1 << i;
    // The mark is a single value: pressing the key of the present mark removes it, another key
    // replaces it.
    for (const Code& a : kArticulations)
      if (function == a.function) mark = mark == a.value ? kMarkNone : a.value;
    if (function == kClearMarks) {
      mark = kMarkNone;
      articulations = 0;
    }
  }

  // A grace note that takes no time is always small.
  if (function == kGraceNoTime) {
    // Switching this kind on also makes the note small. Switching it off leaves the size as it is.
    if (!grace) small = true;
    grace = !grace;
  } else if (function == kGrace) {
    // A grace note without time stays small and becomes one that takes time. For other notes the
    // key switches the small size on or off.
    small = grace || !small;
    grace = false;
  } else if (function == kCrossHead) {
    shape = shape == 0 ? 1 : 0;
  } else if (function == -1) {
    // All three attributes are rebuilt from the flags here. A key that matches no branch, such as
    // -2, leaves them alone.
    small = flagOn(kGraceNoTime) || flagOn(kGrace);
    grace = flagOn(kGraceNoTime);
    shape = flagOn(kCrossHead) ? 1 : 0;
  }
  note.setMark(mark);
  note.setArticulations(articulations);
  note.setSmall(small);
  note.setGrace(grace);
  note.setHeadShape(shape);

  // On tablature the heads take no accidentals, so they are left untouched.
  if (tab) return;
  // An empty range ends the loop at once, and the head count bounds it as well.
  for (int i = std::max(s.lo, 0); i <= s.hi && i < noteCount(b); ++i) {
    int accidental = noteheadAccidental(note.head(i));
    for (const Code& a : kAccidentals) {
      if (function == a.function) accidental = flagOn(a.function) ? a.value : 0;
      else if (function == -1 && flagOn(a.function)) accidental = a.value;
    }
    if (function == kClearAccidentals) accidental = 0;
    // The head keeps its step, and only its accidental code is replaced.
    note.setHead(i, makeNotehead(noteheadStep(note.head(i)), accidental));
  }
}

void restSteps(char* b, int function, bool toggle) {
  const RestRecordWriter rest(b);
  bool multirest = rest.multiBar();
  // The breve key gives a rest of one whole bar, written as a multirest with count 1.
  if (!multirest && (flagOn(kBreveKey) || flagOn(kOneBarRest))) {
    rest.setMultiBar(1);
    multirest = true;
  }
  for (const Code& v : kNoteValues) {
    // The breve was dealt with above. Any other value flag that is on turns a multirest back into
    // a normal rest of that value.
    if (v.function == kBreveKey || !flagOn(v.function)) continue;
    if (!multirest && rest.durationCode() == v.value) continue;
    // A multirest's bar count leaves byte 1 with it, the voice stays.
    if (multirest) rest.setNormal();
    rest.setDurationCode(v.value);
    multirest = false;
  }
  // Dots and fermata are set on normal rests only.
  if (multirest) return;
  rest.setDots(dotsAfter(rest.dots(), function));
  // Function 9 is the fermata key, the one entry of kArticulations that a rest takes.
  if (!toggle) rest.setFermata(flagOn(9));
  else if (function == 9) rest.setFermata(!rest.drawsFermata());
  else if (function == kClearMarks) rest.setFermata(false);
}

void beaming(char* b, int function, bool toggle) {
  const NoteRecordWriter note(b);
  // The first flag found on decides, and -1 means none is on. When rebuilding, -1 clears the beam;
  // when toggling, it leaves the beam alone.
  const int beam = flagOn(61) ? kBeamStart : flagOn(62) ? kBeamJoined : flagOn(63) ? kBeamNone : -1;
  if (!toggle) note.setBeam(beam > 0 ? beam : kBeamNone);
  else if (beam >= 0) note.setBeam(beam);
  if (function == kStemFlip || (toggle && flagOn(kStemFlip))) note.setStemDown(!note.stemDown());
  // Stands last, so the clear key overrides whatever the beam flags have just set.
  if (function == kBeamClear) note.setBeam(kBeamNone);
}

// The tie of voice v in front of the note at editrectn is taken away, or
// one is added there.
void toggleTie() {
  const int note = editrectn, c = channelOf(note);
  const int v = NoteRecord(ednotesBlock).voice();
  // Walks back within the channel to the nearest note. A tie found on the way belongs to the note
  // being edited, while one in front of another note is out of reach.
  for (int i = note - 1; i >= 0 && drawndata[i].channel == c; --i) {
    const uint8_t* r = recordAt(i);
    if (!r || drawn_records::isNote(r)) break;
    // Ties of other voices may stand in front of the same note and are passed over.
    if (r[0] != kTieRecord || GroupRecord(r).voice() != v) continue;
    // The entries are looked up before the deletion, while i and note are still valid positions.
    int tieEntry = -1, noteEntry = -1;
    for (size_t k = 0; k < multiple().size(); ++k) {
      if (editmultn[k] == i) tieEntry = static_cast<int>(k);
      if (editmultn[k] == note) noteEntry = static_cast<int>(k);
    }
    // The deletion works on editrectn, so it is pointed at the tie for the moment.
    editrectn = i;
    updateEditorDel({.storeUndo = true, .recalcAttached = nedmults < 2, .reselect = true});
    if (nedmults > 0) {
      // Losing an entry that stood before the note's own moves the later ones down by one, so the
      // walk has to step back.
      if (tieEntry >= 0 && tieEntry < noteEntry) MultSelAdjustment = -1;
      removeDeletedSelections();
    }
    // The tie stood before the note, so the note has moved down by one position. The edit block
    // goes back to the note as well.
    editrectn = note - 1;
    editBlock = ednotesBlock;
    OrigBytes = getnumbytes(ednotesBlock);
    return;
  }
  const int16_t* box = drawn_records::boxOf(note);
  // A new tie of the note's voice, bending away from its stem.
  char tie[kGroupRecordLength] = {static_cast<char>(kTieRecord)};
  const GroupRecordWriter t(tie);
  t.setExtent(1);
  t.setVoice(v);
  t.setCurvePeak(64);
  t.setCurveHeight(10);
  // A downward stem gives a tie curving up. In voice 0 the record is then 96 01 00 40 8A in hex;
  // with the stem up, its last byte is 0A.
  t.setCurveUp(NoteRecord(ednotesBlock).stemDown());
  std::memcpy(edgroupingBlock, tie, sizeof tie);
  pagedatax1 = pagedatax2 = box[1];
  pagedatay1 = pagedatay2 = box[2];
  // Nothing is replaced, so the tie is inserted, and InsertBefore puts it in front of the note.
  OrigBytes = 0;
  editBlock = edgroupingBlock;
  InsertBefore = 1;
  // A refused insertion shows only in an unchanged count, which is compared below.
  const int drawnBefore = ndrawndata;
  updateEditor({.storeUndo = g_UndoStorageRequired, .recalcAttached = nedmults < 2});
  if (nedmults == 0) g_UndoStorageRequired = false;
  // The note's block is put back before the check for a refusal, so the caller finds it in either
  // case.
  editBlock = ednotesBlock;
  OrigBytes = getnumbytes(ednotesBlock);
  if (ndrawndata == drawnBefore) return;  // refused: nothing was added
  // After the insertion editrectn is at the tie, and the note follows directly behind it.
  const int added = editrectn;
  editrectn = added + 1;
  // Positions from the tie on have grown by one. With entries 1 and 2 and a tie added at 2, they
  // become 1 and 3, and the tie's own 2 is appended if there is room.
  if (nedmults > 0) {
    for (int16_t& e : multiple())
      if (e >= added) ++e;
    if (nedmults < kMaxMultSelection) editmultn[nedmults++] = static_cast<int16_t>(added);
  }
}

// What a record means to the search for the notes at one time.
enum class SameTime { Note, PassOver, End };

// Deleted records, groups, miscellaneous records and normal rests flagged as same time do not
// interrupt a time. Any other rest or kind of record, or a missing one, ends it.
SameTime sameTimeRole(const uint8_t* r) {
  if (!r) return SameTime::End;
  if (objectDeleted(reinterpret_cast<const char*>(r))) return SameTime::PassOver;
  switch (recordKind(r)) {
    case kBlockNote: return SameTime::Note;
    case kBlockGroup:
    case kBlockMisc: return SameTime::PassOver;
    case kBlockRest: return drawn_records::isNormalRest(r) && RestRecord(r).sameTime() ? SameTime::PassOver : SameTime::End;
    default: return SameTime::End;
  }
}

// The note records standing at the time of the note at position `note`.
std::vector<int> sameTimeNotes(int note) {
  // The same-time flag ties a note to the time of the note before it. The walk back therefore runs
  // only if the note has the flag, and it stops with the first note that lacks it. With notes 1, 2
  // and 3 of which only 2 has the flag, both 1 and 2 give the group {1, 2}.
  const int c = channelOf(note);
  std::vector<int> group{note};
  const uint8_t* own = recordAt(note);
  if (own && NoteRecord(own).sameTime())
    for (int i = note - 1; i >= 0 && drawndata[i].channel == c; --i) {
      const uint8_t* r = recordAt(i);
      const SameTime role = sameTimeRole(r);
      if (role == SameTime::End) break;
      if (role == SameTime::PassOver) continue;
      // Inserted at the front, so the group stays in stave order.
      group.insert(group.begin(), i);
      if (!NoteRecord(r).sameTime()) break;
    }
  for (int i = note + 1; i < ndrawndata && drawndata[i].channel == c; ++i) {
    const uint8_t* r = recordAt(i);
    const SameTime role = sameTimeRole(r);
    if (role == SameTime::End) break;
    if (role == SameTime::PassOver) continue;
    if (!NoteRecord(r).sameTime()) break;
    group.push_back(i);
  }
  return group;
}

// Dots and stem direction are not compared, so a dotted quarter can join a plain one.
bool joinable(const uint8_t* n, const uint8_t* q) {
  const NoteRecord a(n), b(q);
  return a.small() == b.small() && a.voice() == b.voice() && a.durationCode() == b.durationCode() &&
         a.crossStave() == b.crossStave();
}

// Moves the notes of Q into N and deletes Q; `note` follows the removal.
void join(int n, int q, int* note) {
  if (!loadDrawnObject(n)) return;
  // Q is copied first, because storing the longer N can move the records behind it.
  const std::vector<uint8_t> other(recordAt(q), recordAt(q) + 5 + noteCount(reinterpret_cast<const char*>(recordAt(q))));
  int count = noteCount(editBlock);
  const NoteRecordWriter chord(editBlock);
  // Only heads are taken over: value, dots and stem stay those of N. Heads beyond kMaxChordNotes
  // are not added.
  for (size_t k = kNoteHeaderBytes; k < other.size() && count < kMaxChordNotes; ++k) chord.setHead(count++, other[k]);
  NoteRecordWriter(editBlock).setHeadCount(count);
  // The heads start at byte 5, so for two notes bytes 5 to 6 are put in order.
  sortNotes(editBlock, 5, count + 4, 0);
  updateEditor({.amend = true, .recalcAttached = nedmults < 2});
  editrectn = q;
  updateEditorDel({.recalcAttached = nedmults < 2, .reselect = true});
  if (nedmults > 0) {
    // An entry of -1 marks a selected record that the deletion took out. The walk is told before
    // removeDeletedSelections closes the gap.
    if (std::find(multiple().begin(), multiple().end(), -1) != multiple().end()) MultSelAdjustment = -1;
    removeDeletedSelections();
  }
  // The order matters: a note that was in Q is first sent to N, and only then is the position
  // corrected for the removed record. With N at 1 and Q at 2, a note at 2 ends at 1.
  if (*note == q) *note = n;
  if (*note > q) --*note;
}

}  // namespace

bool loadDrawnObject(int position) {
  if (!recordAt(position)) return false;
  // seteditBlock loads the record selrectn points to, so it is set for the call and put back
  // whether or not the load succeeds.
  const int32_t saved = selrectn;
  selrectn = position;
  const bool ok = seteditBlock(false);
  selrectn = saved;
  return ok;
}

// Works in stages: a conversion between note and rest comes first and is stored at once, then the
// flags are applied to the resulting record, which is stored again, and the tie is handled last. A
// voice change wraps the final store with a split before it and a join after it.
void applyEditing(int function, KeypadEditOptions options) {
  bool amend = options.amend;
  const bool applyVoice = options.applyVoice, toggle = options.toggle;
  if (editrectn < 0 || !editBlock) return;
  const int kind = kindOf(editBlock);
  if (kind != kBlockNote && kind != kBlockRest && kind != kBlockGroup) return;
  if (kind == kBlockGroup) {
    // A group has no attributes to edit here. It is only stored, and tuplets and ties do not take
    // the keypad's voice.
    const int type = GroupRecord(editBlock).type();
    store(amend, applyVoice && type != kGroupTuplet && type != kGroupTie);
    return;
  }
  const bool tab = tabChannel(channelOf(editrectn));
  const int voice = keypadVoice();
  bool note = kind == kBlockNote;
  const bool multirest = !note && RestRecord(editBlock).multiBar();
  // s keeps the state before any conversion, while steps is what the flags are applied to
  // afterwards.
  const NoteState s = note ? readNote(editBlock) : readRest(editBlock);
  NoteState steps = s;
  // A conversion is stored at once; the record then exists.
  const auto convert = [&](char* block, int kindNow) {
    editBlock = block;
    editMode = kindNow;
    // A record that does not exist yet takes the keypad's voice with its first store. Setting
    // amend afterwards makes the final store replace it instead of inserting a second one.
    store(amend, amend ? applyVoice : true);
    amend = true;
  };
  // Set when a conversion has already written its result, so that the final store is skipped.
  bool stored = false;
  if (function == kOneBarRest && (note || !multirest)) {
    newRest(edrestBlock, voice).setMultiBar(1);
    convert(edrestBlock, kBlockRest);
    stored = true;
    note = false;
  } else if (!flagOn(kRestMode)) {
    if (!note && !multirest && function == kRestMode) {
      // One head on the middle line (an open string on tablature), stem down.
      std::memset(ednotesBlock, 0, kNoteHeaderBytes + 1);
      const NoteRecordWriter n(ednotesBlock);
      n.setHeadCount(1);
      // The code is held to the largest note value.
      n.setDurationCode(std::min(s.value, kBreve));
      n.setSameTime(s.sameTime);
      n.setDots(s.dots);
      n.setMark(s.articulation);
      n.setVoice(voice);
      n.setStemDown(true);
      n.setHead(0, tab ? 0 : makeNotehead(kMiddleLineStep, 0));
      convert(ednotesBlock, kBlockNote);
      note = true;
      // The state read from the rest has an empty range, so the new note's only head is named here
      // for the accidentals to reach it.
      steps.lo = steps.hi = 0;
    }
  } else if (note && function == kRestMode) {
    if (s.value == kBreve) {
      // Two whole rests, the second a quarter inch to the right.
      const RestRecordWriter whole = newRest(edrestBlock, voice);
      whole.setDurationCode(kWholeCode);
      whole.setDots(s.dots);
      convert(edrestBlock, kBlockRest);
      // The edit block still holds the whole rest. With OrigBytes at 0 and no amend, the next
      // store inserts it a second time.
      OrigBytes = 0;
      // A quarter of the resolution is a quarter inch: 75 pixels at 300 dpi.
      pagedatax1 += openScan.dpi / 4;
      pagedatax2 += openScan.dpi / 4;
      updateEditor({.applyVoice = true, .storeUndo = g_UndoStorageRequired, .recalcAttached = nedmults < 2});
      if (nedmults == 0) g_UndoStorageRequired = false;
      stored = true;
    } else {
      const RestRecordWriter rest = newRest(edrestBlock, voice);
      rest.setDurationCode(s.value);
      rest.setSameTime(s.sameTime);
      rest.setDots(s.dots);
      rest.setFermataField(s.articulation);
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
    // Has to come before the store, which would otherwise give the voice to the whole chord and
    // not only to its selected notes.
    if (note && applyVoice && amend) handleNoteVoiceChange_NoteSplitting();
    store(amend, applyVoice);
    // Comes after the store, because the join compares the voices held in the stored records.
    if (note && applyVoice) handleNoteVoiceChange_NoteJoining();
    OrigBytes = getnumbytes(editBlock);
  }
  // Comes last, because the tie takes its voice, stem and place from the finished note.
  if (editBlock && kindOf(editBlock) == kBlockNote && (function == kTieKey || (function == -1 && flagOn(kTieKey))))
    toggleTie();
}

void handleNoteVoiceChange_NoteSplitting() {
  // Nothing is split on tablature, or when the whole chord is selected and changes voice together.
  const int chord = editrectn;
  if (!drawn_records::isNote(recordAt(chord)) || tabChannel(channelOf(chord)) || !editBlock ||
      kindOf(editBlock) != kBlockNote || allNotesSelected(editBlock))
    return;
  const int count = noteCount(editBlock);
  const std::vector<char> saved(editBlock, editBlock + 5 + count);
  // The flags are copied because keep needs them again after the store.
  uint8_t flags[kChordNoteFlags];
  std::memcpy(flags, selectedNote, sizeof flags);
  // Keeps in the edit block the notes whose selection is `selected`.
  const auto keep = [&](bool selected) {
    // Reads from the saved bytes, not from the block it is shortening. With heads 10, 12, 14 and
    // only 12 selected, keep(false) leaves 10 and 14, and keep(true) leaves 12.
    int k = 0;
    for (int i = 0; i < count; ++i)
      if ((flags[i] != 0) == selected) editBlock[5 + k++] = saved[5 + i];
    NoteRecordWriter(editBlock).setHeadCount(k);
  };
  // The notes that stay in their voice go in first, as a new record behind the chord. The chord
  // itself is still whole in the page until the caller stores the edit block over it.
  keep(false);
  OrigBytes = 0;
  InsertBefore = 0;
  const int drawnBefore = ndrawndata;
  updateEditor({.storeUndo = g_UndoStorageRequired});
  if (nedmults == 0) g_UndoStorageRequired = false;
  // The whole chord is back in the block before the check, so a refusal leaves nothing changed in
  // it.
  std::memcpy(editBlock, saved.data(), saved.size());
  OrigBytes = static_cast<int32_t>(saved.size());
  if (ndrawndata == drawnBefore) {  // refused: the chord stays whole
    editrectn = chord;
    return;
  }
  const int added = editrectn;
  // The new record gets the chord's box, so that both parts stand at the same place.
  if (added < openScan.nBoxes && chord < openScan.nBoxes)
    std::memcpy(openScan.boxes[added], openScan.boxes[chord], sizeof openScan.boxes[added]);
  // Selected positions at or behind the new record have moved up by one.
  for (int16_t& e : multiple())
    if (e >= added) ++e;
  editrectn = chord;
  keep(true);
  const int voice = keypadVoice();
  // Voices 1 and 3 have their stems down, voices 0 and 2 up.
  NoteRecordWriter(editBlock).setStemDown(voice == 1 || voice == 3);
  // The block now holds just the moved notes, and the old flags counted places in the whole chord.
  selectAllNotesInChord();
}

void handleNoteVoiceChange_NoteJoining() {
  int note = editrectn;
  if (!drawn_records::isNote(recordAt(note)) || tabChannel(channelOf(note))) return;
  // A join removes a record and shifts positions, so the group is collected afresh after each one.
  // The pairs are tried from the front, so the earlier record takes in the later one and keeps its
  // place.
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
  // Loads the joined note as the selection, so the edit block matches the stored record again.
  editrectn = selrectn = note;
  seteditBlock(false);
  OrigBytes = getnumbytes(editBlock);
}

bool ToggleNoteVisibility(int position) {
  uint8_t* r = recordAt(position);
  if (!drawn_records::isNormalRest(r)) return false;
  // The undo copy is taken before the change and once only, so hiding several rests is undone in
  // one step.
  if (!currUndoStored) {
    updateUndoBuffer();
    currUndoStored = true;
  }
  const RestRecordWriter rest(r);
  rest.setHidden(!rest.hidden());
  return true;
}

void ToggleNotesVisibility() {
  if (nedmults > 0) {
    // Selected records that are not normal rests are skipped, and the result is not needed.
    for (int16_t e : multiple()) ToggleNoteVisibility(e);
  } else if (editrectn >= 0) {
    ToggleNoteVisibility(editrectn);
  } else {
    return;
  }
  // The flag was changed in the page itself, so the edit block is loaded again to carry it too.
  if (editrectn >= 0) loadDrawnObject(editrectn);
  Window_ForceWholeRedraw(outputWin);
}
