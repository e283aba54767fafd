// Decoders of barlines, signatures, notes, rests and groups; see
// ql_doc_interface.h. The text, guitar-chord and tablature-chord decoders
// are in ql_text.cpp.
#include "score/doc/ql_doc_interface.h"

#include "FileExporting/look_ahead_readers.h"
#include "FileExporting/note_definitions.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"

using FileExporting::CTimeSig;

namespace {

// Decodes packed score records into the values an exporter needs: NIFF codes, MusicXML words,
// staff steps and durations. The Read methods take the fields out of a record and pass its codes
// through the table methods, which check their range with NIFF_ASSERT before indexing. Noteheads
// take one of two paths, depending on whether TabStave marks the stave as tablature. What a record
// cannot tell by itself, such as ties, beam lengths and tuplet note counts, comes from the
// look-ahead functions through the caller's CQLReader.
const CNiffWriterError kCheck(0, 0);
const CNiffWriterError kBadTuplet(1, 4);

// The range is tested first, so a stave number outside the table counts as an ordinary stave and
// does not index past it.
bool isTabStave(int stave) { return stave >= 0 && stave < kPageTableColumns && TabStave[stave] != 0; }

}  // namespace

// ---- Record kind and markers ----

int QLDocInterface::ReadBlockType(const char* block) { return recordKind(block); }

// Types 1 to 8 pass through unchanged and 16 to 18 become the end-of-segment, end-of-page and
// end-of-score constants. Other types, and first bytes from kFirstInvalidBarline up, give 0.
QLBarlineType QLDocInterface::ReadBarlineType(const char* block) {
  if (static_cast<uint8_t>(block[0]) >= kFirstInvalidBarline) return 0;
  const int t = barlineRecordType(block);
  if (t >= 1 && t <= 8) return t;
  if (t == 16) return kQLEndOfSegment;
  if (t == 17) return kQLEndOfPage;
  if (t == 18) return kQLEndOfScore;
  return 0;
}

bool QLDocInterface::SignifiesEndOfBar(QLBarlineType type) { return type < 9; }
int QLDocInterface::ReadHorizGroupType(const char* block) { return GroupRecord(block).type(); }
int QLDocInterface::ReadMiscBlockType(const char* block) { return miscRecordType(block); }

// ---- Tables ----

int QLDocInterface::GetNumeratorFromQuilloraBeatType(int code) {
  NIFF_ASSERT(code >= 0 && code < 9, kCheck, nullptr);
  return code == 8 ? 2 : 1;
}

// Together with the numerator this turns a code into a fraction of a whole note. Codes 0 to 7 run
// from 1/128 to 1/1, doubling at each step, so code 5 is 128 >> 5 = 4, a quarter. Code 8 is the
// double whole note, 2/1.
int QLDocInterface::GetDenominatorFromQuilloraBeatType(int code) {
  NIFF_ASSERT(code >= 0 && code < 9, kCheck, nullptr);
  return code == 8 ? 1 : 128 >> code;
}

uint8_t QLDocInterface::GetNiffNoteheadShapeFromQuilloraBeatType(int code, int shape) {
  NIFF_ASSERT(code >= 0 && code < 9 && shape >= 0 && shape < 3, kCheck, nullptr);
  static const uint8_t table[3][4] = {{4, 3, 2, 1}, {7, 8, 8, 8}, {6, 5, 5, 5}};
  // Codes 0 to 5, a quarter and shorter, share the filled head in column 0. Codes 6, 7 and 8 take
  // columns 1, 2 and 3, so a whole note (7) with shape 0 gives table[0][2] = 2.
  const int column = code <= 5 ? 0 : code - 5;
  return table[shape][column];
}

uint8_t QLDocInterface::GetNiffRestShapeFromQuilloraBeatType(int code) {
  NIFF_ASSERT(code >= 0 && code < 9, kCheck, nullptr);
  // The two scales run in opposite directions: code 8 gives 1, a whole rest (7) gives 2 and code 0
  // gives 9.
  return static_cast<uint8_t>(9 - code);
}

uint8_t QLDocInterface::GetNiffClefShapeFromQuilloraClefType(int type, int lines) {
  NIFF_ASSERT(type >= 0 && type <= 10 && lines >= 1 && lines <= 6, kCheck, nullptr);
  static const uint8_t shapes[11] = {1, 1, 3, 3, 3, 3, 2, 2, 6, 6, 4};
  return shapes[type];
}

int8_t QLDocInterface::GetNiffClefStaffStepFromQuilloraClefType(int type, int lines) {
  NIFF_ASSERT(type >= 0 && type <= 10 && lines >= 1 && lines <= 6, kCheck, nullptr);
  static const int8_t steps[10] = {0, 2, 0, 2, 4, 6, 4, 6, 6, 8};
  // The percussion clef has no entry in steps, since it sits in the middle of however many lines
  // the stave has. Lines are two steps apart, so lines - 1 is the centre: step 4, the middle line,
  // for five lines and step 3, a space, for four.
  return type == kClefPercussion ? static_cast<int8_t>(lines - 1) : steps[type];
}

uint8_t QLDocInterface::GetNiffClefOctaveFromQuilloraClefShift(int mark) {
  NIFF_ASSERT(mark >= 0 && mark <= 4, kCheck, nullptr);
  // The two numberings swap the members of each pair: marks 1 and 2 become 2 and 1, and marks 3
  // and 4 become 4 and 3.
  static const uint8_t octaves[5] = {0, 2, 1, 4, 3};
  return octaves[mark];
}

// Of the shapes in the clef table above, only 4, the one for type 10, is turned down.
bool QLDocInterface::IsClefTransposable(int shape) {
  return shape == 1 || shape == 2 || shape == 3 || shape == 5 || shape == 6;
}

void QLDocInterface::GetNiffAccidentalShapesFromQuilloraAccidentalType(uint8_t* shapes, int type) {
  NIFF_ASSERT(type >= 0 && type < 8, kCheck, nullptr);
  // The second slot is filled only for types 6 and 7, a natural followed by a sharp or a flat: the
  // combined sign goes in the first slot and the plain sharp or flat in the second.
  static const uint8_t table[8][2] = {{0, 0}, {3, 0}, {4, 0}, {2, 0}, {5, 0}, {1, 0}, {7, 4}, {6, 2}};
  shapes[0] = table[type][0];
  shapes[1] = table[type][1];
}

int QLDocInterface::GetQuilloraAccidentalTypeFromNiffAccidentalShapes(const uint8_t* shapes) {
  // Indexed by NIFF shape: 0 none, 1 double flat, 2 flat, 3 natural, 4 sharp,
  // 5 double sharp, 6 natural-flat, 7 natural-sharp.
  static const int back[8] = {0, 5, 3, 1, 2, 4, 7, 6};
  // The second shape wins when there is one, so the result names the accidental that finally
  // applies. Type 6, stored as {7, 4}, therefore comes back as 2, a plain sharp, and not as 6.
  const int shape = shapes[1] != 0 ? shapes[1] : shapes[0];
  NIFF_ASSERT(shape < 8, kCheck, nullptr);
  return back[shape];
}

void QLDocInterface::GetNiffAccidentalShapesFromNoteDef(uint8_t* shapes, int alteration) {
  shapes[1] = 0;
  if (alteration < -2 || alteration > 2) {
    shapes[0] = 3;
    NIFF_ASSERT(false, kCheck, nullptr);
  }
  // The shapes from double flat to double sharp are numbered 1 to 5 in order of pitch, so adding 3
  // is enough: -2 gives 1 and +1 gives 4. An unaltered note gets 3, a natural, and not 0 for no
  // sign.
  shapes[0] = static_cast<uint8_t>(alteration + 3);
}

int QLDocInterface::GetNiffArticFlagsFromQuilloraFermataType(int mark) {
  // Marks 1 to 4 all end up as the same flag, so the export does not keep which of them the record
  // had.
  if (mark >= 1 && mark <= 4) return 128;
  if (mark == 5) return 8;
  if (mark == 6) return 2048;
  return 0;
}

// Bit i of the record selects flags[i], and the chosen flags are combined: bits 0 and 2 (value 5)
// give 0x0002 | 0x0004 = 0x0006. Bits above 6 are dropped.
int QLDocInterface::GetNiffArticFlagsFromQuilloraArticFlags(int bits) {
  static const int flags[7] = {0x0002, 0x0001, 0x0004, 0x0020, 0x0010, 0x0040, 0x0400};
  int result = 0;
  for (int i = 0; i < 7; ++i)
    if (bits & (1 << i)) result |= flags[i];
  return result;
}

short QLDocInterface::GetNiffOrnamentFromQuilloraOrnament(int ornament) {
  NIFF_ASSERT(ornament >= 0 && ornament < 5, kCheck, nullptr);
  static const short table[5] = {7, 2, 1, 5, 6};
  return table[ornament];
}

short QLDocInterface::GetNiffPedalFromQuilloraPedal(int pedal) { return pedal == 1 ? 2 : 1; }

short QLDocInterface::GetNiffCodaSegnoFromQuilloraCodaSegno(int miscType) { return miscType == kMiscSegno ? 1 : 2; }

const char* QLDocInterface::GetMXMLBarlineStyleFromQuilloraBarlineType(QLBarlineType type) {
  switch (type) {
    case 1:
    case 6:
    case 8: return "light-light";
    case 2: return "heavy-light";
    case 3:
    case 5:
    case 7: return "light-heavy";
    case 4: return "heavy-heavy";
    default: return "";
  }
}

const char* QLDocInterface::GetMXMLRepeatDirFromQuilloraBarlineType(QLBarlineType type) {
  switch (type) {
    case 2:
    // Type 12 lies outside the 1 to 8 that ReadBarlineType passes through unchanged, and it has no
    // entry in the style table, which gives it an empty string.
    case 12: return "forward";
    case 3:
    case 4: return "backward";
    default: return "";
  }
}

// ---- Signatures ----

void QLDocInterface::ReadClef(const char* block, uint8_t* shape, int8_t* staffStep, uint8_t* octave, int lines) {
  const int type = clefRecordType(block);
  const int mark = clefRecordOctaveMark(block);
  *shape = GetNiffClefShapeFromQuilloraClefType(type, lines);
  *staffStep = GetNiffClefStaffStepFromQuilloraClefType(type, lines);
  *octave = GetNiffClefOctaveFromQuilloraClefShift(mark);
}

void QLDocInterface::ReadKeySig(const char* block, int8_t* key) {
  const int count = keyRecordCount(block);
  // Sharps are numbered 1 to 7 and flats 8 to 14, so three flats give 10. A count of zero skips
  // the + 7 whatever the sharps flag says, because 7 would mean seven sharps.
  int k = (keyRecordSharps(block) || count == 0) ? count : count + 7;
  // 64 lies above the largest key number, 14, so the key can still be told apart: three hidden
  // flats give 74.
  if (keyRecordHidden(block)) k += 64;
  *key = static_cast<int8_t>(k);
}

void QLDocInterface::ReadTimeSig(const char* block, bool* hidden, CTimeSig* sig, bool* invisible) {
  if (hidden) *hidden = timeRecordHidden(block);
  if (invisible) *invisible = timeRecordNotPrinted(block);
  // This is the same scale as the note codes: for 0 to 7, 1 << (7 - code) equals 128 >> code, so
  // code 5 gives a denominator of 4.
  sig->Set(timeRecordNumerator(block), 1L << (7 - timeRecordDenominatorCode(block)), timeRecordSymbol(block));
}

// ---- Notes and rests ----

CBeatCounter QLDocInterface::GetDuration(int code, int dots) {
  CBeatCounter term(GetNumeratorFromQuilloraBeatType(code), GetDenominatorFromQuilloraBeatType(code));
  CBeatCounter total(term);
  // Each dot adds half of what was added before it. A quarter with two dots is 1/4 + 1/8 + 1/16 =
  // 7/16.
  for (int d = 0; d < dots; ++d) {
    term.Divide(2);
    total.Add(term);
  }
  return total;
}

void QLDocInterface::ReadNoteBlock(const char* block, int, int* voice, CBeatCounter* duration, uint8_t* noteheadShape,
                                   int* code, int* dots, int* headCount, bool* sameTime, bool* stemDown, bool* small,
                                   bool* grace) {
  const NoteRecord note(block);
  const int c = note.durationCode();
  const int d = note.dots();
  const int shape = note.headShape();
  NIFF_ASSERT(c < 9, kCheck, nullptr);
  NIFF_ASSERT(shape < 3, kCheck, nullptr);
  // The outputs are optional: a null pointer skips that value.
  if (voice) *voice = note.voice();
  if (code) *code = c;
  if (dots) *dots = d;
  if (headCount) *headCount = note.headCount();
  if (sameTime) *sameTime = note.sameTime();
  if (stemDown) *stemDown = note.stemDown();
  if (small) *small = note.small();
  if (grace) *grace = note.grace();
  if (noteheadShape) *noteheadShape = GetNiffNoteheadShapeFromQuilloraBeatType(c, shape);
  if (duration) *duration = GetDuration(c, d);
}

void QLDocInterface::ReadAllNoteheads(const char* block, int stave, int count, int voice, const CQLReader& reader,
                                      NiffNotehead* heads, bool withTies) {
  for (int i = 0; i < count; ++i) {
    NiffNotehead& h = heads[i];
    h.tied = false;
    h.accidentalShapes[0] = h.accidentalShapes[1] = 0;
    if (isTabStave(stave)) {
      int8_t string = 0;
      ReadGuitarTabNotehead(block, stave, i, voice, reader, &h.staffStep, h.accidentalShapes, &h.fret, &string,
                            withTies ? &h.tied : nullptr, false);
      h.string = static_cast<uint8_t>(string);
    } else {
      ReadNotehead(block, stave, i, voice, reader, &h.staffStep, h.accidentalShapes, withTies ? &h.tied : nullptr);
      // 255 marks a head that is on no string, which keeps it apart from string 0 of a tablature
      // stave.
      h.string = 255;
      h.fret = 0;
    }
  }
  // Sorting comes last because the loop reads the heads by their index in the record. Afterwards
  // heads[i] need not be head i of the block.
  SortNotes(heads, count);
}

void QLDocInterface::ReadNotehead(const char* block, int stave, int head, int voice, const CQLReader& reader,
                                  int8_t* staffStep, uint8_t* accidentalShapes, bool* tied) {
  NIFF_ASSERT(!isTabStave(stave), kCheck, nullptr);
  // One byte holds both the step and the accidental. The step is then counted from the bottom
  // line, so that line becomes 0 and positions below it are negative.
  const uint8_t b = NoteRecord(block).head(head);
  *staffStep = static_cast<int8_t>(noteheadStep(b) - kNoteheadBottomLine);
  GetNiffAccidentalShapesFromQuilloraAccidentalType(accidentalShapes, noteheadAccidental(b));
  if (tied) *tied = CanNoteBeTied(block, stave, *staffStep, voice, reader);
}

void QLDocInterface::ReadGuitarTabNotehead(const char* block, int stave, int head, int voice, const CQLReader& reader,
                                           int8_t* staffStep, uint8_t* accidentalShapes, uint8_t* fret, int8_t* string,
                                           bool* tied, bool limit) {
  NIFF_ASSERT(isTabStave(stave), kCheck, nullptr);
  // On a tablature stave the same head byte holds a fret and a string instead. They become a pitch
  // in GetGuitarNotePitch, which treats a stave of four lines as a bass and other line counts as a
  // six-string guitar.
  const uint8_t b = NoteRecord(block).head(head);
  *fret = static_cast<uint8_t>(noteheadFret(b));
  *string = static_cast<int8_t>(noteheadString(b));
  GetGuitarNotePitch(staffStep, accidentalShapes, *fret, static_cast<uint8_t>(*string), StaveNumLines[stave] == 4,
                     limit);
  if (tied) *tied = CanNoteBeTied(block, stave, *staffStep, voice, reader);
}

void QLDocInterface::GetGuitarNotePitch(int8_t* staffStep, uint8_t* accidentalShapes, uint8_t fret, uint8_t string,
                                        bool bass, bool limit) {
  const int strings = bass ? 4 : 6;
  NIFF_ASSERT(string < strings, kCheck, nullptr);
  const int pitch = (bass ? pbTabBass_OpenStringPitch[string] : pbTabGuitar_OpenStringPitch[string]) + fret;
  int distance = 0, alteration = 0;
  // The call that fills distance and alteration is inside the check, so NIFF_ASSERT has to
  // evaluate its condition in every build.
  NIFF_ASSERT(NoteDef_SpellPitch(pitch, &distance, &alteration), kCheck, nullptr);
  NIFF_ASSERT(distance + 1 >= 3 && distance + 1 <= 43, kCheck, nullptr);
  // The cap lowers only the written position, to 31 - 12 = step 19 at most; the alteration stays
  // that of the real pitch. Without limit the step can reach 42 - 12 = 30.
  if (limit && distance >= 32) distance = 31;
  *staffStep = static_cast<int8_t>(distance - 12);
  GetNiffAccidentalShapesFromNoteDef(accidentalShapes, alteration);
}

int QLDocInterface::GetGuitarNotePitchInMidiUnits(const char* block, int stave, int head) {
  NIFF_ASSERT(isTabStave(stave), kCheck, nullptr);
  const uint8_t b = NoteRecord(block).head(head);
  int8_t step = 0;
  uint8_t shapes[2] = {0, 0};
  // limit is false here because a capped step would give a wrong pitch for high frets.
  GetGuitarNotePitch(&step, shapes, static_cast<uint8_t>(noteheadFret(b)), static_cast<uint8_t>(noteheadString(b)),
                     StaveNumLines[stave] == 4, false);
  // The step was stored as distance - 12, so step + 18 is distance + 6, the position handed to the
  // semitone lookup. The NIFF shapes have to be turned back into a record accidental first, since
  // the two numberings differ.
  const int semitones =
      NoteDef_SemitonesFromQLDocValues(step + 18, GetQuilloraAccidentalTypeFromNiffAccidentalShapes(shapes));
  NIFF_ASSERT(semitones >= 0, kCheck, nullptr);
  return semitones + 12;
}

// Bubble sort that puts the highest staff step first. Each pass sinks the lowest remaining head to
// the end, which is why the inner range shrinks. The comparison is strict, so heads on the same
// step keep their order, and a count of 0 or 1 changes nothing.
void QLDocInterface::SortNotes(NiffNotehead* heads, int count) {
  for (int pass = 0; pass < count - 1; ++pass)
    for (int i = 0; i < count - 1 - pass; ++i)
      if (heads[i].staffStep < heads[i + 1].staffStep) {
        NiffNotehead t = heads[i];
        heads[i] = heads[i + 1];
        heads[i + 1] = t;
      }
}

void QLDocInterface::ReadRest(const char* block, int* voice, CBeatCounter* duration, uint8_t* restShape, int* dots,
                              bool* sameTime, const CTimeSig& bar, int* barCount) {
  const RestRecord rest(block);
  if (voice) *voice = rest.voice();
  if (rest.multiBar()) {
    if (barCount) *barCount = rest.barCount();
    if (dots) *dots = 0;
    if (sameTime) *sameTime = false;
    if (restShape) *restShape = 12;
    // The duration is that of a single bar; how many bars the rest covers is given separately in
    // barCount.
    if (duration) duration->Set(bar.GetNumerator(), bar.GetDenominator());
    return;
  }
  const int code = rest.durationCode();
  const int d = rest.dots();
  if (dots) *dots = d;
  if (sameTime) *sameTime = rest.sameTime();
  // Zero marks an ordinary rest, also for the full-bar case below.
  if (barCount) *barCount = 0;
  // An undotted whole rest in a 3/4 bar stands for the bar, so it lasts 3/4 and not 4/4. It keeps
  // shape 2, which the table gives for code 7 anyway. In other time signatures it falls through
  // and lasts 1/1.
  if (code == 7 && d == 0 && bar == CTimeSig(3, 4, false)) {
    if (restShape) *restShape = 2;
    if (duration) duration->Set(bar.GetNumerator(), bar.GetDenominator());
    return;
  }
  if (restShape) *restShape = GetNiffRestShapeFromQuilloraBeatType(code);
  if (duration) *duration = GetDuration(code, d);
}

// The fermata flags (8, 128, 2048) and the articulation flags have no bit in common, so joining
// them loses nothing.
void QLDocInterface::ReadArticulation(const char* block, int* flags) {
  *flags = GetNiffArticFlagsFromQuilloraFermataType(NoteRecord(block).mark()) |
           GetNiffArticFlagsFromQuilloraArticFlags(NoteRecord(block).articulations());
}

void QLDocInterface::ReadBeam(const char* block, int stave, int voice, const CQLReader& reader, bool* startsBeam,
                              bool* beamed, uint8_t* length) {
  *beamed = NoteRecord(block).beamed();
  *startsBeam = NoteRecord(block).beam() == kBeamStart;
  // Without length no look-ahead takes place, and both flags are just what the record says.
  if (!length) return;
  *length = 0;
  if (*startsBeam) {
    // A negative voice is looked up as voice 0. The count is then held to 0 to 255 to fit the
    // byte.
    const int n = ReadAheadBeamLength(reader, stave, voice < 0 ? 0 : voice);
    *length = static_cast<uint8_t>(n < 0 ? 0 : n > 255 ? 255 : n);
    // A beam needs at least two notes, so a start with fewer ahead of it is reported as an
    // unbeamed note.
    if (n < 2) *startsBeam = *beamed = false;
  }
}

// ---- Groups and misc records ----

namespace {
int groupExtent(const char* block) { return GroupRecord(block).extent(); }
}  // namespace

void QLDocInterface::ReadTuplet(const char* block, int stave, const CQLReader& reader, CTimeSig* ratio,
                                CBeatCounter* extent, uint8_t* groupingSymbol, int* voice, bool* valid,
                                uint8_t* noteCount) {
  *valid = true;
  const GroupRecord tuplet(block);
  const int notes = tuplet.tupletCount();
  const int unit = tuplet.tupletUnit();
  const int span = groupExtent(block);
  // The unit is in 128ths, as the extent is below. For three quarters in the time of a half, 3 and
  // a unit of 32 give 3/4 here, and a span of 64 gives 64/128.
  ratio->Set(notes, 128 / unit, false);
  // A unit above 128 divides to 0 and is caught here, as are a count of zero and an empty span.
  NIFF_ASSERT(ratio->GetNumerator() != 0 && ratio->GetDenominator() != 0 && span != 0, kBadTuplet, nullptr);
  extent->Set(span, 128);
  *groupingSymbol = tuplet.tupletBracket() ? 7 : 1;
  *voice = tuplet.voice();
  // A caller that passes no noteCount skips the look-ahead, and valid then stays true.
  if (noteCount) {
    const int n = ReadAheadTupletLength(reader, stave, *voice);
    *noteCount = static_cast<uint8_t>(n < 0 ? 0 : n > 255 ? 255 : n);
    if (*noteCount == 0) *valid = false;
  }
}

void QLDocInterface::ReadSlur(const char* block, int stave, const CQLReader& reader, CBeatCounter* duration, int* voice,
                              bool addNextNote, bool measure) {
  *voice = GroupRecord(block).voice();
  duration->Set(groupExtent(block), 128);
  // Lengthens the record's extent by the duration of the next note in the same voice.
  if (addNextNote) duration->Add(ReadAheadNextNoteDuration(reader, stave, *voice));
  if (measure) {
    CBeatCounter covered;
    // A measured length replaces the whole duration, including a next note added above. When the
    // look-ahead finds none, the earlier value stands.
    if (ReadAheadSlurDuration(reader, stave, *voice, &covered)) *duration = covered;
  }
}

// The record itself is not consulted: the answer depends on what the reader finds ahead for this
// stave, step and voice.
bool QLDocInterface::CanNoteBeTied(const char*, int stave, int8_t staffStep, int voice, const CQLReader& reader) {
  return ReadAheadCanNoteBeTied(reader, stave, staffStep, voice);
}

void QLDocInterface::ReadOrnament(const char* block, short* ornament) {
  *ornament = GetNiffOrnamentFromQuilloraOrnament(GroupRecord(block).sign());
}

void QLDocInterface::ReadPedal(const char* block, short* pedal) {
  *pedal = GetNiffPedalFromQuilloraPedal(GroupRecord(block).sign());
}

void QLDocInterface::ReadHairpin(const char* block, CBeatCounter* duration, int* startX, int* startY, int* endX,
                                 int* endY, int* opening) {
  // The duration is a fixed 1/1, and the hairpin's real extent is carried by endX. Positions are
  // scaled by 5; the opening is stored as a half, so its factor is 10 to give the full width on
  // the same scale.
  const HairpinPayload h{MiscHeader(block, CurrentScoreVersion).payload()};
  // The export counts heights upward (the record's sign bit set is above
  // the middle), and reads the end's word as a signed offset.
  duration->Set(1, 1);
  *startX = h.offsetX() * 5;
  *startY = -h.startHeight() * 5;
  *endX = decodeSignMagnitude16(h.lengthWord()) * 5;
  *endY = -h.endHeight() * 5;
  *opening = h.halfOpening() * 10;
}

void QLDocInterface::ReadStaffPosition(const char* block, long* x, long* y) {
  // The header is given CurrentScoreVersion, so that global has to describe the score the block
  // comes from.
  const uint8_t* p = MiscHeader(block, CurrentScoreVersion).payload();
  *x = absoluteTextX(p);
  *y = absoluteTextY(p);
}

// A tie record yields no values here; whether a head is tied is worked out for each one by
// CanNoteBeTied.
void QLDocInterface::ReadTie(const char*) {}
