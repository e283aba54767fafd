// Note placement (see note_placement.h): the chord of one note piece, its
// head width and position, its note heads with accidentals, articulations,
// ties and slur ends, and the space after it.
#include "score/generate/note_placement.h"

#include <algorithm>
#include <cmath>

#include "FileExporting/key_accidentals.h"
#include "score/editor/core/pitch_spelling.h"
#include "score/editor/core/stave_groups.h"
#include "score/generate/chord_members.h"
#include "score/generate/layout_state.h"
#include "score/generate/layout_units.h"
#include "score/generate/score_symbols.h"
#include "score/generate/score_timing.h"
#include "song/note_queries.h"
#include "song/song_model.h"

namespace {

constexpr double N_APPOGGIATURAWIDTH = 2.0;       // mm, a grace note's head
constexpr double N_DOUBLENOTEWIDTH = 5.55;        // a chord with a second: heads on both sides of the stem
constexpr double N_DOUBLEAPPOGIATURAWIDTH = 3.0;  // the same for a grace note
constexpr double N_NOTEFLAGWIDTH = 2.0;           // room for the flag of an unbeamed short note
constexpr double N_TIEWIDTH = 5.0;                // room for a tie to the next piece
constexpr double kTieStubLength = 3.0;            // mm, a tie before its next piece is placed
constexpr double kLongTieLength = 15.0;           // mm, beyond which a tie gets flatter
constexpr double kSlurEndOffset = 1.625;          // mm, half a head
constexpr int Tailstart = 4;                      // stem offset in stave shifts
constexpr int kTailLength = 3;
constexpr int kTieNumber = 64;
constexpr int8_t kTieHeightClass = 20;
constexpr uint8_t kCurveAbove = 0x80;
constexpr int kQuarterCode = 5;
constexpr int kWholeCode = 7;
constexpr int kDoubleWholeCode = 8;

constexpr int kAttachNatural = 128;
constexpr int kAttachSharp = 129;
constexpr int kAttachFlat = 130;
constexpr int kAttachDoubleSharp = 131;
constexpr int kAttachDoubleFlat = 132;
constexpr int kAttachNaturalSharp = 133;
constexpr int kAttachNaturalFlat = 134;
constexpr int kAttachMark[7] = {0, 144, 146, 147, 148, 149, 150};            // kept marks 1-6
constexpr int kAttachArticulation[7] = {152, 153, 155, 156, 157, 158, 159};  // kept byte 3 bits 0-6
constexpr int kAttachSplitTieStart = 162;
constexpr int kAttachSlurStart = 163;
constexpr int kAttachTieStart = 164;
constexpr int kAttachCurveEnd = 167;
constexpr int kAttachTuplet = 192;

// The note record kept with a rescored piece; the piece's own flags when
// there is none.
struct KeptNote {
  int line = -1;
  int accidental = 0;
  char crossStave = 0;
  int mark = 0;
  int articulations = 0;
  bool cue = false;
  int headShape = 0;
  bool grace = false;
  bool stemDown = false;
  bool beamed = false;
  bool beamStart = false;
};

KeptNote readPiece(const TQNotationNoteDuration& piece) {
  KeptNote k;
  k.stemDown = piece.stemDirection != 0;
  k.beamed = piece.beamOrBars != 0;
  k.beamStart = piece.beamOrBars == kTQBeamStart;
  if (g_Rescoring)
    getQuilloraNoteData(&piece, &k.line, &k.accidental, &k.crossStave, &k.mark, &k.articulations, &k.cue, &k.headShape,
                        &k.grace, &k.stemDown, &k.beamed, &k.beamStart);
  return k;
}

// One head of the chord.
struct Head {
  const NotesFound* member;
  const TQNotationNoteDuration* piece;  // the member's own piece, for its kept records
  KeptNote kept;
  bool firstOfMember;  // the member's first pitch
  int line;
  int alteration;
  int fret;
  int pitch;  // sounding, transposed
};

const TQNotationNoteDuration* pieceOf(const NotesFound& n, unsigned pieceIndex, const TQNotationNoteDuration* base) {
  if (n.notation.noteCount > 0 && pieceIndex < static_cast<unsigned>(n.notation.noteCount))
    return &n.notation.notes[pieceIndex];
  return base;
}

// The chord of note `index`: the heads of its notes (chord_members.h), one
// head per pitch, at most a chord record's worth.
int collectHeads(const TunewrightTrack& t, unsigned track, unsigned index, unsigned pieceIndex, Clef clef, int key,
                 signed char transposition, bool tablature, Head* heads) {
  const TQNotationNoteDuration* basePiece = &t.notes[index].notation.notes[pieceIndex];
  unsigned members[kMaxChordHeads];
  const int nMembers = chordMemberNotes(t, track, index, members, kMaxChordHeads);
  int n = 0;
  for (int k = 0; k < nMembers && n < kMaxChordHeads; ++k) {
    const NotesFound& m = t.notes[members[k]];
    const TQNotationNoteDuration* piece = pieceOf(m, pieceIndex, basePiece);
    const KeptNote kept = readPiece(*piece);
    const int pitches = std::clamp<int>(m.nPitches, 1, kTQMaxPitchesInChord);
    for (int p = 0; p < pitches && n < kMaxChordHeads; ++p) {
      Head& h = heads[n++];
      const uint8_t pitch = static_cast<uint8_t>(m.pitch[p].midiPitch + transposition);
      h = Head{&m, piece, kept, p == 0, 0, 0, 0, pitch};
      if (!g_Rescoring) {
        h.alteration = calcAcc(pitch, static_cast<int8_t>(key));
        h.line = calcLine(pitch, static_cast<int8_t>(key), clef.kind, clef.octave);
      } else if (tablature) {
        h.line = kept.accidental;  // the string
        h.fret = std::max(kept.line, 0);
      } else {
        h.line = kept.line >= 0 ? kept.line : calcLine(pitch, static_cast<int8_t>(key), clef.kind, clef.octave);
      }
    }
  }
  if (!g_Rescoring) {
    SpeltHead spelt[kMaxChordHeads];
    for (int k = 0; k < n; ++k) spelt[k] = {heads[k].pitch, heads[k].line, heads[k].alteration};
    keepHeadsOffOneLine(spelt, n);
    for (int k = 0; k < n; ++k) {
      heads[k].line = spelt[k].line;
      heads[k].alteration = spelt[k].alteration;
    }
  }
  return n;
}

int stemGaps(int code) {
  if (code == 0) return 7;
  if (code == 1) return 6;
  if (code == 2) return 5;
  return code < kWholeCode ? 3 : 0;
}

int accidentalAttachment(int alteration, int inForce) {
  switch (alteration) {
    case 0: return inForce != 0 ? kAttachNatural : 0;
    case 1: return inForce == 1 ? 0 : inForce == 2 ? kAttachNaturalSharp : kAttachSharp;
    case -1: return inForce == -1 ? 0 : inForce == -2 ? kAttachNaturalFlat : kAttachFlat;
    case 2: return inForce != 2 ? kAttachDoubleSharp : 0;
    case -2: return inForce != -2 ? kAttachDoubleFlat : 0;
    default: return 0;
  }
}

// The index of the attachment of `kind` on a note, -1 when it has none.
int findAttachment(const note& n, int kind) {
  for (int a = 0; a < n.nAttached && a < kMaxAttached; ++a)
    if (n.attached[a].kind == kind) return a;
  return -1;
}

// Builds the heads onto the page lists; the positions come from the caller.
class ChordBuilder {
 public:
  explicit ChordBuilder(QuilloraObjects* objects) : o_(objects) {}

  bool ok() const { return ok_; }
  void fail() { ok_ = false; }

  // A new note head at the end of the list; null (a failure) when it is full.
  note* newNote() {
    if (!listHasRoom(o_->nNotes, kMaxNotes)) {
      ok_ = false;
      return nullptr;
    }
    note* n = &o_->notes[*o_->nNotes];
    *n = note{};
    return n;
  }
  int32_t commit() { return (*o_->nNotes)++; }

  // A new slur or tie, or -1 when the list is full (the curve is then left
  // out, as the page lists allow).
  int32_t newCurve(int left, int right, int y, int number, int shape) {
    if (!listHasRoom(o_->nSlurties, kMaxSlurties)) return -1;
    const int32_t index = (*o_->nSlurties)++;
    slurtie& c = o_->slurties[index];
    c = slurtie{};
    c.left = static_cast<int16_t>(left);
    c.right = static_cast<int16_t>(right);
    c.top = c.bottom = static_cast<int16_t>(y);
    c.number = static_cast<int8_t>(number);
    c.shape = static_cast<int8_t>(shape);
    return index;
  }

  void attach(note& n, int kind, int32_t ref) { addAttachment(n.attached, &n.nAttached, kind, ref); }

  // The slurs of the voice that end at this head (see the header).
  void endSlurs(note& n, unsigned units, uint8_t* open, uint32_t* remaining, int32_t* first, int32_t* attachment) {
    if (!open) return;
    for (int k = 0; k < kOpenSlurs; ++k) {
      if (!open[k] || remaining[k] != units) continue;
      if (first[k] < 0 || first[k] >= *o_->nNotes || attachment[k] < 0 || attachment[k] >= kMaxAttached) continue;
      const note& start = o_->notes[first[k]];
      if (start.staveIndex != n.staveIndex || start.voice != n.voice) continue;
      const appenditure& a = start.attached[attachment[k]];
      if (a.kind != kAttachSlurStart || a.ref < 0 || a.ref >= *o_->nSlurties) continue;
      slurtie& c = o_->slurties[a.ref];
      c.right = static_cast<int16_t>(n.left + mmToPixels(kSlurEndOffset));
      c.bottom = static_cast<int16_t>((c.shape & kCurveAbove) ? n.top - n.gap : n.bottom + n.gap);
      if (n.nAttached < kMaxAttached) attach(n, kAttachCurveEnd, a.ref);
      open[k] = 0;
    }
  }

  // A tie kept with the rescored piece starts here; otherwise an open kept
  // tie of the voice ends here.
  void keptTie(note& n, int32_t index, const TQNotationNoteDuration* piece, uint32_t* tieOpen, int32_t* tieFirst) {
    int first = 0, second = 0;
    if (getQuilloraTieData(piece, &first, &second)) {
      const int shape = std::min(127, std::abs(second)) | (second < 0 ? kCurveAbove : 0);
      const int32_t curve = newCurve(n.right, n.left, n.top, first, shape);
      if (curve < 0) return;
      attach(n, kAttachTieStart, curve);
      if (tieOpen) *tieOpen = 1;
      if (tieFirst) *tieFirst = index;
      return;
    }
    if (!tieOpen || !*tieOpen || !tieFirst || *tieFirst < 0 || *tieFirst >= *o_->nNotes) return;
    const note& start = o_->notes[*tieFirst];
    if (start.staveIndex != n.staveIndex || start.voice != n.voice) return;
    const int a = findAttachment(start, kAttachTieStart);
    if (a >= 0 && start.attached[a].ref >= 0 && start.attached[a].ref < *o_->nSlurties) {
      o_->slurties[start.attached[a].ref].right = n.left;
      attach(n, kAttachCurveEnd, start.attached[a].ref);
    }
    *tieOpen = 0;
  }

  // Completes the tie from the previous piece of the note: the earlier head
  // of this voice on the same line (or the last earlier head of the voice).
  void tieFromPrevious(note& n, int32_t pieceStart) {
    int32_t prev = -1;
    for (int32_t i = pieceStart - 1; i >= 0 && prev < 0; --i) {
      const note& e = o_->notes[i];
      if (e.staveIndex == n.staveIndex && e.voice == n.voice && e.line == n.line) prev = i;
    }
    for (int32_t i = pieceStart - 1; i >= 0 && prev < 0; --i) {
      const note& e = o_->notes[i];
      if (e.staveIndex == n.staveIndex && e.voice == n.voice) prev = i;
    }
    // Every voice's split notes are tied, not only the first voice's: a
    // piece of a lower voice would otherwise keep a stub that ends nowhere.
    if (prev < 0) return;
    note& p = o_->notes[prev];
    int32_t curve;
    const int a = findAttachment(p, kAttachTieStart);
    if (a >= 0 && p.attached[a].ref >= 0 && p.attached[a].ref < *o_->nSlurties) {
      curve = p.attached[a].ref;
      slurtie& c = o_->slurties[curve];
      c.right = n.left;
      const int length = std::max(1, c.right - c.left);
      const int above = c.shape & kCurveAbove;
      const int height = length > layoutLengthToPixels(kLongTieLength) ? std::min(127, 768 / length) : kTieHeightClass;
      c.shape = static_cast<int8_t>(height | above);
    } else {
      curve = newCurve(p.right, n.left, p.top, kTieNumber, kTieHeightClass | (p.stemDown ? kCurveAbove : 0));
      if (curve < 0) return;
      attach(p, kAttachSplitTieStart, curve);
    }
    attach(n, kAttachCurveEnd, curve);
  }

  // A tie stub to the next piece, completed when that piece is placed.
  void tieToNext(note& n, bool above) {
    const int right = static_cast<int>(n.right + layoutLengthToPixels(kTieStubLength));
    const int shape = std::min(127, 256 / std::max(1, right - n.right)) | (above ? kCurveAbove : 0);
    const int32_t curve = newCurve(n.right, right, n.top, kTieNumber, shape);
    if (curve >= 0) attach(n, kAttachTieStart, curve);
  }

 private:
  QuilloraObjects* o_;
  bool ok_ = true;
};

}  // namespace

bool isGraceNote(unsigned track, unsigned noteIndex, unsigned pieceIndex) {
  if (!g_Rescoring || track >= kTQMaxTracks) return false;
  const TunewrightTrack& t = tunewrightTracks.track[track];
  if (noteIndex >= t.nNotes) return false;
  const TQNoteNotation& notation = t.notes[noteIndex].notation;
  if (notation.noteCount <= 0) return false;
  const unsigned piece = std::min<unsigned>(pieceIndex, static_cast<unsigned>(notation.noteCount) - 1);
  bool grace = false;
  getQuilloraNoteData(&notation.notes[piece], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &grace,
                      nullptr, nullptr, nullptr);
  return grace;
}

int addQuilloraNote(QuilloraObjects* objects, const PlacementStave& where, const PlacedPiece& placed,
                    const VoicePlace& place, const VoiceOpenMarks& marks, double factor, double lineEnd,
                    PlacementPass pass) {
  stave* staveRecord = where.record;
  const int stave = where.slot;
  short* accidentals = where.accidentals;
  const Clef clef = where.clef;
  const int key = where.key;
  const signed char transposition = where.transposition;
  const bool tablature = where.tablature;
  const int track = placed.track;
  const unsigned noteIndex = placed.noteIndex, pieceIndex = placed.pieceIndex;
  double* x = place.x;
  double* rightEdge = place.rightEdge;
  const double previousHeads = place.previousHeads;
  double* stepHeads = place.stepHeads;
  short* headroomAbove = place.headroomAbove;
  short* headroomBelow = place.headroomBelow;
  uint8_t* slurOpen = marks.slurOpen;
  uint32_t* slurUnits = marks.slurUnits;
  int32_t* slurFirstNote = marks.slurFirstNote;
  int32_t* slurAttachment = marks.slurAttachment;
  uint32_t* tieOpen = marks.tieOpen;
  int32_t* tieFirstNote = marks.tieFirstNote;
  const bool render = pass == PlacementPass::Render;
  if (track < 0 || track >= static_cast<int>(kTQMaxTracks)) return 0;
  const TunewrightTrack& t = tunewrightTracks.track[track];
  if (noteIndex >= t.nNotes) return 0;
  const NotesFound& base = t.notes[noteIndex];
  const int pieces = base.notation.noteCount;
  if (pieces <= 0 || pieceIndex >= static_cast<unsigned>(pieces)) return 0;
  const TQNotationNoteDuration& piece = base.notation.notes[pieceIndex];
  const bool lastPiece = pieceIndex + 1 == static_cast<unsigned>(pieces);
  const bool tiedFromBefore = pieceIndex > 0;

  Head heads[kMaxChordHeads];
  const int nHeads =
      collectHeads(t, static_cast<unsigned>(track), noteIndex, pieceIndex, clef, key, transposition, tablature, heads);
  const KeptNote& flags = heads[0].kept;
  const bool grace = g_Rescoring && flags.grace;

  // 1. The head width: a second in the chord puts heads on both sides of the stem.
  bool second = false;
  for (int a = 0; a < nHeads && !tablature; ++a)
    for (int b = a + 1; b < nHeads; ++b)
      if (std::abs(heads[a].line - heads[b].line) == 1) second = true;
  const double width =
      second ? (grace ? N_DOUBLEAPPOGIATURAWIDTH : N_DOUBLENOTEWIDTH) : (grace ? N_APPOGGIATURAWIDTH : N_NOTEWIDTH);

  // 2. The position: 2 mm clear of the previous step's heads.
  *x = std::max(*x, previousHeads + N_HEADGAP);
  *rightEdge = *x + width;
  *stepHeads = std::max(*stepHeads, *rightEdge);

  const bool building = render && objects && objects->notes;
  ChordBuilder chord(objects);
  const int32_t pieceStart = building && objects->nNotes ? *objects->nNotes : 0;
  const int slotVoices = stave >= 0 && stave < kMaxStaveSlots ? g_numVoices[stave] : 1;
  const int code = piece.valueCode;
  for (int k = 0; k < nHeads; ++k) {
    Head& h = heads[k];
    // 3.2 The room the head and its stem need above and below the stave.
    const int gap = mmToPixels(tablature ? g_staveHeight / 3 : g_staveHeight / 4);
    const double half = gap / 2.0;
    double above = (h.line - 19) * half, below = (13 - h.line) * half;
    (flags.stemDown ? below : above) += stemGaps(code) * gap;
    if (headroomAbove) *headroomAbove = static_cast<short>(std::max<double>(*headroomAbove, above));
    if (headroomBelow) *headroomBelow = static_cast<short>(std::max<double>(*headroomBelow, below));
    if (h.firstOfMember)
      addQuilloraAttachedObjects(objects, staveRecord, h.piece, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 static_cast<short>(above), static_cast<short>(below), 0, lineEnd, headroomAbove,
                                 headroomBelow);

    note* n = building ? chord.newNote() : nullptr;
    if (n) {
      // 3.3 The head.
      n->value = code;
      n->line = static_cast<int16_t>(h.line);
      n->fret = static_cast<int8_t>(tablature ? h.fret : 0);
      n->dots = piece.dots;
      n->stemDown = flags.stemDown;
      n->beamed = flags.beamed;
      n->beamStart = flags.beamStart;
      for (int p = 0; p < 4; ++p) {
        n->tailLength[p] = kTailLength;
        n->tailOffset[p] = static_cast<int16_t>(Tailstart * SlightShift);
      }
      n->voice = h.member->voice;
      n->staveIndex = static_cast<int16_t>(stave);
      double lineGap = 0;
      if (staveRecord) {
        n->staveTop = staveRecord->y1;
        n->gap = staveGapPixels(staveRecord);
        lineGap = staveRecord->lineGap;
      }
      n->top = static_cast<int16_t>((19 - h.line) * (n->gap / 2) + n->staveTop);
      n->bottom = static_cast<int16_t>(n->top + n->gap);
      n->left = layoutXToPixels(objects, *x);
      const double headWidth = code == kWholeCode ? 5.0 / 3 : code == kDoubleWholeCode ? 8.0 / 3 : 4.0 / 3;
      n->right = static_cast<int16_t>(n->left + lineGap * headWidth);
      if (g_Rescoring) {
        n->crossStave = static_cast<int8_t>(h.kept.crossStave == 1 ? -1 : h.kept.crossStave == 2 ? 1 : 0);
        n->small = h.kept.cue;
        n->grace = h.kept.grace;
        n->headShape = static_cast<int8_t>(h.kept.headShape);
      }
      // 3.4 Accidental and kept marks.
      if (!g_Rescoring && !tiedFromBefore) {
        const int kind = accidentalAttachment(h.alteration, accidentals ? accidentals[h.line & 31] : 0);
        if (kind) chord.attach(*n, kind, -1);
      } else if (!tablature && h.kept.accidental >= 1 && h.kept.accidental <= 7) {
        chord.attach(*n, 127 + h.kept.accidental, -1);
      }
      if (h.kept.mark >= 1 && h.kept.mark <= 6) chord.attach(*n, kAttachMark[h.kept.mark], -1);
      for (int b = 0; b < 7; ++b)
        if (h.kept.articulations & (1 << b)) chord.attach(*n, kAttachArticulation[b], -1);
      // 3.5 - 3.7 Slur ends, kept ties and kept objects.
      chord.endSlurs(*n, plainUnits(h.piece), slurOpen, slurUnits, slurFirstNote, slurAttachment);
      if (g_Rescoring) chord.keptTie(*n, *objects->nNotes, h.piece, tieOpen, tieFirstNote);
      if (h.firstOfMember && !addQuilloraAttachedObjects(objects, staveRecord, h.piece, n->attached, &n->nAttached,
                                                         slurOpen, slurUnits, slurFirstNote, slurAttachment, n->top,
                                                         n->bottom, n->left, lineEnd, headroomAbove, headroomBelow))
        chord.fail();
      chord.commit();
      // 3.9 The tuplet mark on the chord's first head.
      const int32_t tuplet = k == 0 ? tupletMarkRef(&piece) : -1;
      if (tuplet >= 0) {
        chord.attach(*n, kAttachTuplet, tuplet);
        const int16_t y = flags.stemDown && staveRecord ? static_cast<int16_t>(staveRecord->y2 + n->gap)
                                                        : static_cast<int16_t>(n->staveTop - n->gap);
        n->top = n->bottom = y;
      }
      // 3.10 - 3.11 Ties between the pieces of a split note.
      if (pieceIndex > 0) chord.tieFromPrevious(*n, pieceStart);
      if (!lastPiece)
        chord.tieToNext(*n,
                        (flags.stemDown && slotVoices == 1) || (slotVoices == 2 && (n->voice == 0 || n->voice == 2)));
    }
    // 3.12 The alteration now holds on the head's line for the rest of the bar.
    if (!g_Rescoring && !tiedFromBefore && accidentals) accidentals[h.line & 31] = static_cast<short>(h.alteration);
  }

  // 4. The space after the note: its spacing, or room for its dots, flag or tie.
  *x = *rightEdge + calcNoteSpacing(&piece, factor);
  double room = piece.dots * N_NOTEDOTWIDTH;
  if (!flags.stemDown && !flags.beamed && code < kQuarterCode) room = std::max(room, N_NOTEFLAGWIDTH);
  if (!lastPiece) room = std::max(room, N_TIEWIDTH);
  if (room > 0) {
    *rightEdge += room;
    *x = std::max(*x, *rightEdge);
  }
  // 5. Room after the voice's last note (a filler note of the score's end counts as none).
  if (lastPiece) {
    const unsigned next = nextNoteInVoice(noteIndex, static_cast<unsigned>(track), base.stave, base.voice);
    bool ends = next >= t.nNotes;
    if (!ends) {
      const NotesFound& after = t.notes[next];
      ends = after.notation.noteCount <= 0 && after.notation.restCount == 0 &&
             nextNoteInVoice(next, static_cast<unsigned>(track), base.stave, base.voice) >= t.nNotes;
    }
    if (ends) *x += N_ENDOFVOICEPADDING;
  }
  return chord.ok() ? 1 : 0;
}

namespace {

constexpr double N_SHARPWIDTH = 3.8;  // mm, also a flat, a natural and a double sharp
constexpr double N_FLATWIDTH = 3.8;
constexpr double N_NATURALWIDTH = 3.8;
constexpr double N_DOUBLEACCWIDTH = 5.3;  // a double flat, or a sign after a double alteration
constexpr double N_TRIPLEACCWIDTH = 6.8;  // a sign crowded by another within three lines
constexpr int kCrowdingLines = 3;

bool validPiece(unsigned track, unsigned noteIndex, unsigned pieceIndex) {
  if (track >= kTQMaxTracks) return false;
  const TunewrightTrack& t = tunewrightTracks.track[track];
  return noteIndex < t.nNotes && t.notes[noteIndex].notation.noteCount > 0 &&
         pieceIndex < static_cast<unsigned>(t.notes[noteIndex].notation.noteCount);
}

double signWidth(int alteration, int inForce) {
  if (alteration == -2) return N_DOUBLEACCWIDTH;
  if (alteration == 0) return N_NATURALWIDTH;
  if (alteration == 1 || alteration == -1)
    return inForce == 2 * alteration ? N_DOUBLEACCWIDTH : (alteration > 0 ? N_SHARPWIDTH : N_FLATWIDTH);
  return N_SHARPWIDTH;  // a double sharp
}

}  // namespace

double chordAccidentalWidth(unsigned track, unsigned noteIndex, unsigned pieceIndex, const short* accidentals,
                            Clef clef, int key, signed char transposition) {
  if (!validPiece(track, noteIndex, pieceIndex)) return 0;
  Head heads[kMaxChordHeads];
  const int n =
      collectHeads(tunewrightTracks.track[track], track, noteIndex, pieceIndex, clef, key, transposition, false, heads);
  auto needsSign = [&](const Head& h) {
    if (g_Rescoring) return h.kept.accidental >= 1 && h.kept.accidental <= 7;
    if (pieceIndex > 0) return false;  // tied from the piece before
    return h.alteration != (accidentals ? accidentals[h.line & 31] : 0);
  };
  double widest = 0;
  for (int k = 0; k < n; ++k) {
    const Head& h = heads[k];
    if (!needsSign(h)) continue;
    double w;
    if (g_Rescoring) {
      w = h.kept.accidental <= 4 ? N_SHARPWIDTH : N_DOUBLEACCWIDTH;
    } else {
      w = signWidth(h.alteration, accidentals ? accidentals[h.line & 31] : 0);
      for (int later = k + 1; later < n; ++later)
        if (needsSign(heads[later]) && std::abs(heads[later].line - h.line) <= kCrowdingLines) {
          w = w < N_DOUBLEACCWIDTH ? N_DOUBLEACCWIDTH : N_TRIPLEACCWIDTH;
          break;
        }
    }
    widest = std::max(widest, w);
  }
  return widest;
}

int firstHeadLine(unsigned track, unsigned noteIndex, unsigned pieceIndex, Clef clef, int key,
                  signed char transposition) {
  if (!validPiece(track, noteIndex, pieceIndex)) return 0;
  const NotesFound& n = tunewrightTracks.track[track].notes[noteIndex];
  if (g_Rescoring) {
    int line = -1;
    getQuilloraNoteData(&n.notation.notes[pieceIndex], &line, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr);
    if (line >= 0) return line;
  }
  return calcLine(static_cast<uint8_t>(n.pitch[0].midiPitch + transposition), static_cast<int8_t>(key), clef.kind,
                  clef.octave);
}
