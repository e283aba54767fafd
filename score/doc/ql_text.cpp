// Decoders of text-bearing misc records (with the version-dependent text
// layout and the removal of embedded control sequences), of the packed
// guitar-chord record and of chords on tablature staves; see
// ql_doc_interface.h.
#include <cstring>

#include "runtime/text.h"
#include "score/doc/ql_doc_interface.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"

namespace {

// The one error object passed to every check below, so failures here all carry the same codes.
const CNiffWriterError kCheck(0, 0);

// Reads a little-endian 16-bit unit from unaligned record bytes.
char16_t unitAt(const void* chars, int i) {
  // Built from single bytes because record text can start at an odd address, where reading a
  // char16_t directly would be undefined; this also fixes the byte order whatever the machine.
  const uint8_t* b = static_cast<const uint8_t*>(chars) + 2 * i;
  return static_cast<char16_t>(b[0] | (b[1] << 8));
}

// Gives the caller an array of its own, to be freed with delete[]. The symbol builders return
// static buffers that their next call overwrites, so their results must go through here before
// being handed out. The text must not be null and must end in a zero.
char16_t* copyText(const char16_t* text) {
  size_t n = 0;
  while (text[n]) ++n;
  char16_t* out = new char16_t[n + 1];
  std::memcpy(out, text, (n + 1) * sizeof(char16_t));
  return out;
}

// Guitar-chord string values, string 1 (low E) first.
void readStrings(const char* block, int m, int values[6]) {
  // Here and in writeStrings m is the offset of the payload, which the callers take from
  // GetMiscDataBlockOffset.
  const GuitarChordPayload chord(block + m);
  for (int s = 0; s < kGuitarChordStrings; ++s) values[s] = chord.stringFret(s);
}

// The grid and symbol bits stay as they were.
void writeStrings(char* block, int m, const int v[6], int baseFret) {
  const GuitarChordPayloadWriter chord(block + m);
  chord.setBaseFret(baseFret);
  for (int s = 0; s < kGuitarChordStrings; ++s) chord.setStringFret(s, v[s]);
}

}  // namespace

// IsCodeInList compares against exactly two entries, so a longer list would need a change there
// too. Either end code closes a sequence opened by either start code.
const uint8_t pCtrlCodeBegin[2] = {0x13, 0x15};
const uint8_t pCtrlCodeEnd[2] = {0x14, 0x16};

// The size 7 leaves room for the terminating zero after the six letters. The three guitar tables
// run in parallel and must keep the same string order.
const char pchTabGuitar_TuningStep[7] = "EADGBE";
const uint8_t pbTabGuitar_TuningOctave[6] = {2, 2, 3, 3, 3, 4};
// Semitone numbers that lie 24 below the MIDI note numbers: the low E in octave 2 is MIDI note 40
// and is stored as 16. The bass table follows the same rule, with its low E an octave lower at 4.
const uint8_t pbTabGuitar_OpenStringPitch[6] = {16, 21, 26, 31, 35, 40};
const char pchTabBass_TuningStep[5] = "EADG";
const uint8_t pbTabBass_TuningOctave[4] = {1, 1, 2, 2};
const uint8_t pbTabBass_OpenStringPitch[4] = {4, 9, 14, 19};

// Sharp and flat spellings have entries of their own, which makes 17 roots instead of 12; @ stands
// for the flat sign. The index is the root or bass number stored in the record, and
// ReadGuitarChordDetails has tables in the same order, so the two must change together.
const char16_t* const pstrChordSymbolKeyLookupTable[17] = {u"C",  u"C#", u"D@", u"D",  u"D#", u"E@", u"E",  u"F", u"F#",
                                                           u"G@", u"G",  u"G#", u"A@", u"A",  u"A#", u"B@", u"B"};

// Type 0 has no entry: it is the bare root, and ConstructNiffGuitarChordSymbol adds nothing for
// it. Its check of type < 49 relies on the 48 entries here.
const char16_t* const pstrChordSymbolTypeLookupTable[48] = {
    u"m",      u"m\\(maj7\\)", u"m\\(add9\\)", u"5",      u"sus2",   u"sus4", u"6",
    u"6/9",    u"m@6",         u"m6",          u"m6/9",   u"7",      u"7@5",  u"7@9",
    u"7#9",    u"7@5#9",       u"7#11",        u"m7",     u"m7@5",   u"maj7", u"maj7#11",
    u"7sus4",  u"9",           u"9@5",         u"maj9",   u"m9",     u"m9@5", u"m9\\(maj7\\)",
    u"9sus4",  u"add9",        u"11",          u"m11",    u"13",     u"m13",  u"maj13",
    u"13sus4", u"aug",         u"aug7",        u"aug7@9", u"aug7#9", u"aug9", u"+",
    u"+7",     u"+7@9",        u"+7#9",        u"+9",     u"dim",    u"dim7"};

// ---- Text layout ----

bool QLDocInterface::IsTextUnicode() { return CurrentScoreVersion > 2; }
int QLDocInterface::GetSizeOfTextChar() { return IsTextUnicode() ? 2 : 1; }
// Size of the header before the payload. Code that addresses payload bytes directly has to add
// this, since the layout depends on the version of the score now loaded.
int QLDocInterface::GetMiscDataBlockOffset() { return IsTextUnicode() ? 3 : 2; }

int QLDocInterface::ReadTextBlockLength(const char* block) {
  return MiscHeader(block, CurrentScoreVersion).payloadLength();
}

// A length field shorter than its position bytes gives no characters.
int QLDocInterface::ReadTextRelativeLength(const char* block) {
  // The payload length counts bytes and includes two position bytes: a Unicode payload of 12 bytes
  // holds (12 - 2) / 2 = 5 characters.
  const int n = (ReadTextBlockLength(block) - 2) / GetSizeOfTextChar();
  return n > 0 ? n : 0;
}

int QLDocInterface::ReadTextAbsoluteLength(const char* block) {
  // Absolute text has four position bytes instead of two, so the same 12 bytes hold only 4 Unicode
  // characters.
  const int n = (ReadTextBlockLength(block) - 4) / GetSizeOfTextChar();
  return n > 0 ? n : 0;
}

// The result points into the record, so it is neither aligned nor zero-terminated; pair it with
// ReadTextRelativeLength. Characters start at byte 5 in the Unicode layout and at byte 4 in the
// older one.
const char* QLDocInterface::GetTextRelativeStringPtr(const char* block) { return block + GetMiscDataBlockOffset() + 2; }

const char* QLDocInterface::GetTextAbsoluteStringPtr(const char* block) { return block + GetMiscDataBlockOffset() + 4; }

void QLDocInterface::ReadTextPositionRelative(const char* block, int* x, int* y) {
  const uint8_t* p = MiscHeader(block, CurrentScoreVersion).payload();
  *x = relativeTextX(p) * 5;
  *y = relativeTextY(p) * 5;
}

// Unlike the relative position, which is multiplied by 5, absolute coordinates are passed on as
// stored.
void QLDocInterface::ReadTextPositionAbsolute(const char* block, int* x, int* y) {
  const uint8_t* p = MiscHeader(block, CurrentScoreVersion).payload();
  *x = absoluteTextX(p);
  *y = absoluteTextY(p);
}

void QLDocInterface::ReadTextString(const void* chars, int count, char16_t** out) {
  if (IsTextUnicode())
    ReadTextStringUnicode(chars, count, out);
  else
    ReadTextStringAnsi(chars, count, out);
}

// A negative count is treated as empty, so the caller still gets an array to free. A zero unit
// inside the text ends it early, because the filter stops there.
void QLDocInterface::ReadTextStringUnicode(const void* chars, int count, char16_t** out) {
  if (count < 0) count = 0;
  char16_t* raw = new char16_t[count + 1];
  for (int i = 0; i < count; ++i) raw[i] = unitAt(chars, i);
  raw[count] = 0;
  char16_t* filtered = FilterControlCodes(raw, count);
  delete[] raw;
  *out = copyText(filtered);
  delete[] filtered;
}

// The characters are decoded before the control codes are removed: in the
// system's 8-bit encoding the bytes 128-159 are letters (0x8E is e acute),
// which a filter of the 8-bit bytes would drop as control characters.
void QLDocInterface::ReadTextStringAnsi(const void* chars, int count, char16_t** out) {
  if (count < 0) count = 0;
  // Record text has no terminator, so the bytes are copied and closed with a zero before the
  // conversion.
  char* raw = new char[count + 1];
  std::memcpy(raw, chars, count);
  raw[count] = 0;
  // The filter counts char16_t units, so it is given the length of the decoded text and not the
  // byte count.
  char16_t* wide = ConvertAnsiToUnicode(raw);
  delete[] raw;
  *out = FilterControlCodes(wide, static_cast<int>(Uni_strlen(wide)));
  delete[] wide;
}

// Null gives null; otherwise the converted text is copied, so the result belongs to the caller,
// who frees it with delete[].
char16_t* QLDocInterface::ConvertAnsiToUnicode(const char* text) {
  if (!text) return nullptr;
  return copyText(AnsiToUnicode(text, 0));
}

char* QLDocInterface::ConvertUnicodeToAnsi(const char16_t* text) {
  if (!text) return nullptr;
  const char* converted = UnicodeToAnsi(text);
  char* out = new char[std::strlen(converted) + 1];
  std::strcpy(out, converted);
  return out;
}

// ---- Control codes ----

namespace {
// Covers 0-31 and 127-159, so tabs and line breaks are removed along with the other controls.
bool isControl(unsigned c) { return c < 32 || (c >= 127 && c <= 159); }
}  // namespace

bool QLDocInterface::IsCodeInList(uint8_t code, const uint8_t* list) { return code == list[0] || code == list[1]; }
bool QLDocInterface::IsControlCode(const char* c) { return isControl(static_cast<uint8_t>(*c)); }
bool QLDocInterface::IsControlCode(const char16_t* c) { return (*c >> 8) == 0 && isControl(*c); }
bool QLDocInterface::IsStartOfControlCode(const char* c) {
  return IsCodeInList(static_cast<uint8_t>(*c), pCtrlCodeBegin);
}
bool QLDocInterface::IsStartOfControlCode(const char16_t* c) {
  // The high byte is tested before the cast: without that, the letter 0x0113 would be cut to 0x13
  // and open a sequence that swallows the text after it.
  return (*c >> 8) == 0 && IsCodeInList(static_cast<uint8_t>(*c), pCtrlCodeBegin);
}
bool QLDocInterface::IsEndOfControlCode(const char* c) { return IsCodeInList(static_cast<uint8_t>(*c), pCtrlCodeEnd); }
bool QLDocInterface::IsEndOfControlCode(const char16_t* c) {
  return (*c >> 8) == 0 && IsCodeInList(static_cast<uint8_t>(*c), pCtrlCodeEnd);
}

namespace {

// Drops the start and end codes, everything between them, and lone control characters. The result
// is the size including the terminator, whether or not anything is written: A, 0x13, x, 0x14, B
// keeps AB and returns 3. Sequences do not nest, since the first end code resumes copying, and a
// start without an end drops the rest.
template <typename C>
int filter(const C* text, C* out, int count, bool write) {
  bool skipping = false;
  int kept = 0;
  for (int i = 0; i < count && text[i] != 0; ++i) {
    const C* c = text + i;
    // The start and end codes are control characters themselves, so they must be recognised before
    // the general test, which would just drop them and leave the text between them in place.
    if (QLDocInterface::IsStartOfControlCode(c)) {
      skipping = true;
    } else if (QLDocInterface::IsEndOfControlCode(c)) {
      skipping = false;
    } else if (!skipping && !QLDocInterface::IsControlCode(c)) {
      if (write) out[kept] = *c;
      ++kept;
    }
  }
  if (write) out[kept] = 0;
  return kept + 1;
}

template <typename C>
C* filterNew(const C* text, int count) {
  if (!text) return nullptr;
  // The first pass only measures, which is why it may be given a null output; the second repeats
  // the same walk and writes into an array of exactly that size.
  const int size = filter<C>(text, nullptr, count, false);
  C* out = new C[size];
  filter<C>(text, out, count, true);
  return out;
}

}  // namespace

// With write set, out must have room for the returned size; a first call without write tells how
// much that is.
int QLDocInterface::FilterControlCodes(const char* text, char* out, int count, bool write) {
  return filter<char>(text, out, count, write);
}
int QLDocInterface::FilterControlCodes(const char16_t* text, char16_t* out, int count, bool write) {
  return filter<char16_t>(text, out, count, write);
}
char* QLDocInterface::FilterControlCodes(const char* text, int count) { return filterNew<char>(text, count); }
char16_t* QLDocInterface::FilterControlCodes(const char16_t* text, int count) {
  return filterNew<char16_t>(text, count);
}

// ---- Coda and segno ----

void QLDocInterface::ReadCodaSegno(const char* block, short* kind, char16_t* text) {
  *kind = GetNiffCodaSegnoFromQuilloraCodaSegno(ReadMiscBlockType(block));
  // The caller supplies the buffer, which needs count + 1 units. The text is copied as it stands,
  // without the control-code filter of ReadTextString.
  const int count = ReadTextRelativeLength(block);
  const char* chars = GetTextRelativeStringPtr(block);
  if (IsTextUnicode()) {
    for (int i = 0; i < count; ++i) text[i] = unitAt(chars, i);
    text[count] = 0;
  } else {
    // One 8-bit character becomes one unit in the system encoding.
    char* raw = new char[count + 1];
    std::memcpy(raw, chars, count);
    raw[count] = 0;
    const char16_t* wide = AnsiToUnicode(raw, 0);
    int i = 0;
    // Stops at count or at the end of the converted text, whichever comes first, so the output
    // stays within the same count + 1 units as in the Unicode branch.
    for (; i < count && wide[i]; ++i) text[i] = wide[i];
    text[i] = 0;
    delete[] raw;
  }
}

// ---- Guitar-chord records ----

bool QLDocInterface::DoesGuitarChordHaveSymbolInfo(const char* block) {
  return GuitarChordPayload(block + GetMiscDataBlockOffset()).showsText();
}
bool QLDocInterface::IsGuitarChordSymbolInfoPresent(const char* block) { return DoesGuitarChordHaveSymbolInfo(block); }
bool QLDocInterface::DoesGuitarChordHaveFingeringInfo(const char* block) {
  return GuitarChordPayload(block + GetMiscDataBlockOffset()).showsDiagram();
}

// Hands out the stored numbers unchecked. Code that uses them as table indexes has to test the
// range first, as ReadGuitarChordDetails does.
void QLDocInterface::ReadGuitarChord(const char* block, unsigned* root, unsigned* bass, unsigned* type) {
  const GuitarChordPayload chord(block + GetMiscDataBlockOffset());
  *root = chord.root();
  *type = chord.type();
  *bass = chord.bass();
}

void QLDocInterface::WriteGuitarChord(char* block, int root, int bass, int type) {
  // Both checks come before the first setter, so a refused root or bass leaves the record as it
  // was.
  NIFF_ASSERT(root >= 0 && root < 17, kCheck, nullptr);
  NIFF_ASSERT(bass >= 0 && bass < 17, kCheck, nullptr);
  const GuitarChordPayloadWriter chord(block + GetMiscDataBlockOffset());
  chord.setRoot(root);
  chord.setType(type);
  chord.setBass(bass);
}

void QLDocInterface::ReadGuitarChordDetails(const char* block, char16_t* rootLetter, int* rootAlteration,
                                            char16_t* bassLetter, int* bassAlteration, unsigned* type) {
  // The two tables are read with the same index: root 2 gives D with alteration -1, root 8 gives F
  // with +1.
  static const char16_t letters[17] = {u'C', u'C', u'D', u'D', u'D', u'E', u'E', u'F', u'F',
                                       u'G', u'G', u'G', u'A', u'A', u'A', u'B', u'B'};
  static const int8_t alterations[17] = {0, 1, -1, 0, 1, -1, 0, 0, 1, -1, 0, 1, -1, 0, 1, -1, 0};
  unsigned root, bass;
  ReadGuitarChord(block, &root, &bass, type);
  NIFF_ASSERT(root < 17 && bass < 17, kCheck, nullptr);
  *rootLetter = letters[root];
  *rootAlteration = alterations[root];
  *bassLetter = letters[bass];
  *bassAlteration = alterations[bass];
}

// A stored 7 marks a string that is not played. It comes back with fret 0, the same number as an
// open string, so the caller must look at played to tell them apart. Frets are returned relative
// to the base fret, not added to it.
void QLDocInterface::ReadGuitarGrid(const char* block, int* frets, bool* played, int* baseFret) {
  const int m = GetMiscDataBlockOffset();
  int values[6];
  readStrings(block, m, values);
  for (int s = 0; s < 6; ++s) {
    NIFF_ASSERT(values[s] < 8, kCheck, nullptr);
    played[s] = values[s] != 7;
    frets[s] = played[s] ? values[s] : 0;
  }
  *baseFret = GuitarChordPayload(block + m).baseFret();
}

void QLDocInterface::WriteGuitarGrid(char* block, const int* frets, const bool* played, int baseFret) {
  // Only a record that already shows its diagram may get a grid.
  NIFF_ASSERT(DoesGuitarChordHaveFingeringInfo(block), kCheck, nullptr);
  NIFF_ASSERT(baseFret >= 0 && baseFret < 16, kCheck, nullptr);
  // The strings are gathered and checked here first, so a bad fret on the last one throws before
  // any byte of the record has changed.
  int values[6];
  for (int s = 0; s < 6; ++s) {
    if (played[s]) NIFF_ASSERT(frets[s] >= 0 && frets[s] < 8, kCheck, nullptr);
    values[s] = played[s] ? frets[s] : 7;
  }
  writeStrings(block, GetMiscDataBlockOffset(), values, baseFret);
}

void QLDocInterface::DeleteGuitarGrid(char* block) {
  // The return also keeps a second call from moving the symbol again.
  if (!DoesGuitarChordHaveFingeringInfo(block)) return;
  char* p = block + GetMiscDataBlockOffset();
  // Only the flag is cleared; the stored frets stay in the record.
  GuitarChordPayloadWriter(p).setShowsDiagram(false);
  const uint8_t* placement = reinterpret_cast<const uint8_t*>(p);
  const int x = relativeTextX(placement);
  // The symbol moves by 8 stored units, which ReadTextPositionRelative reports as 40. Both
  // coordinates are read before either byte is overwritten, and x is written back with its value
  // unchanged.
  const int y = relativeTextY(placement) + 8;
  p[0] = static_cast<char>(encodeSignMagnitude(x));
  p[1] = static_cast<char>(encodeSignMagnitude(y));
}

void QLDocInterface::ReadGuitarChordAsString(const char* block, char16_t** out) {
  unsigned root, bass, type;
  ReadGuitarChord(block, &root, &bass, &type);
  *out = copyText(constructGuitarChordSymbol(root, type, bass));
}

void QLDocInterface::ReadGuitarChordAsNiffSymbolString(const char* block, char16_t** out) {
  unsigned root, bass, type;
  ReadGuitarChord(block, &root, &bass, &type);
  *out = copyText(ConstructNiffGuitarChordSymbol(root, type, bass));
}

const char16_t* QLDocInterface::ConstructNiffGuitarChordSymbol(unsigned root, unsigned type, unsigned bass) {
  // Overwritten by the next call, so callers that keep the symbol copy it, as
  // ReadGuitarChordAsNiffSymbolString does.
  static char16_t buffer[64];
  NIFF_ASSERT(root < 17, kCheck, nullptr);
  NIFF_ASSERT(type < 49, kCheck, nullptr);
  Uni_strncpy(buffer, pstrChordSymbolKeyLookupTable[root], 64);
  // Type t is entry t - 1. Root 1, type 12 and bass 10 build C#, then 7, then /G, giving C#7/G.
  if (type >= 1) Uni_strncat(buffer, pstrChordSymbolTypeLookupTable[type - 1], 64);
  // A bass equal to the root means no slash part. It needs no check of its own, since the root has
  // already passed the same limit.
  if (bass != root) {
    NIFF_ASSERT(bass < 17, kCheck, nullptr);
    Uni_strncat(buffer, u"/", 64);
    Uni_strncat(buffer, pstrChordSymbolKeyLookupTable[bass], 64);
  }
  return buffer;
}

void QLDocInterface::ReadGuitarGridAsString(const char* block, char16_t** out) {
  const int m = GetMiscDataBlockOffset();
  int values[6];
  readStrings(block, m, values);
  const int base = GuitarChordPayload(block + m).baseFret();
  // Six characters, string 1 first, and the terminator. An unplayed string is x and an open one 0
  // whatever the base fret; for the others the base is added, so a stored 3 with base 2 is written
  // as 5.
  char16_t* text = new char16_t[7];
  for (int s = 0; s < 6; ++s) {
    if (values[s] == 7)
      text[s] = u'x';
    else
      text[s] = static_cast<char16_t>(u'0' + (values[s] == 0 ? 0 : values[s] + base));
  }
  text[6] = 0;
  *out = text;
}

// ---- Tablature chords ----

void QLDocInterface::ReadTabStaffChord(const char* block, int* frets, bool* played, int strings, bool* ok) {
  NIFF_ASSERT(strings == 4 || strings == 6, kCheck, nullptr);
  const NoteRecord chord(block);
  const int heads = chord.headCount();
  NIFF_ASSERT(heads <= strings, kCheck, nullptr);
  // The record lists only the strings that are played, so all of them are cleared before the heads
  // fill in theirs.
  for (int s = 0; s < strings; ++s) {
    played[s] = false;
    frets[s] = 0;
  }
  for (int h = 0; h < heads; ++h) {
    const uint8_t b = chord.head(h);
    const int string = noteheadString(b);
    // The string number comes from the head byte and indexes the caller's arrays, so it is checked
    // before use: string 4 is refused on a four-string stave.
    NIFF_ASSERT(string < strings, kCheck, nullptr);
    played[string] = true;
    frets[string] = noteheadFret(b);
  }
  // Head shape 1 is what WriteTabStaffChord sets for an empty chord. The flag is only ever cleared
  // here, so the caller must set it to true beforehand; the arrays are filled in either case.
  if (chord.headShape() == 1) *ok = false;
}

void QLDocInterface::WriteTabStaffChord(char* block, const int* frets, const bool* played, int strings, int count,
                                        int channel) {
  // An empty chord keeps its length and its old heads and is only marked by the head shape, so
  // nothing after it has to move.
  if (count == 0) {
    NoteRecordWriter(block).setHeadShape(1);
    return;
  }
  NIFF_ASSERT(strings == 4 || strings == 6, kCheck, nullptr);
  NIFF_ASSERT(count > 0 && count <= strings, kCheck, nullptr);
  // The old head count gives the old record length, so it has to be read before the header is
  // changed.
  const int oldHeads = NoteRecord(block).headCount();
  NIFF_ASSERT(oldHeads >= 1 && oldHeads <= strings, kCheck, nullptr);
  int playedCount = 0;
  for (int s = 0; s < strings; ++s)
    if (played[s]) {
      NIFF_ASSERT(frets[s] >= 0 && frets[s] < 32, kCheck, nullptr);
      ++playedCount;
    }
  // The head count must match the heads written, or the channel would be misread.
  NIFF_ASSERT(playedCount == count, kCheck, nullptr);
  NIFF_ASSERT(channel >= 0 && channel < kUsedChannels && manuscriptArea[channel], kCheck, nullptr);
  char* area = manuscriptArea[channel];
  const int64_t offset = block - area;
  const int oldLength = kNoteHeaderBytes + oldHeads;
  const int newLength = kNoteHeaderBytes + count;
  // Going from 2 heads to 4 gives 2, and from 4 to 2 gives -2. The used length and the later page
  // starts shift by this same amount.
  const int diff = newLength - oldLength;
  // The record must lie wholly in the used part of this channel; otherwise the length of the tail
  // moved below would be wrong.
  NIFF_ASSERT(offset >= 0 && offset + oldLength <= manuscriptPtr[channel], kCheck, nullptr);
  NIFF_ASSERT(!manuscriptArea_H[channel] || int64_t(manuscriptPtr[channel]) + diff <= manuscriptArea_H[channel]->size,
              kCheck, nullptr);

  // The new record is put together off to the side, with room for six heads. Copying the old
  // header first keeps the fields that are not set here, such as voice and duration.
  uint8_t rebuilt[kNoteHeaderBytes + 6];
  std::memcpy(rebuilt, block, kNoteHeaderBytes);
  const NoteRecordWriter chord(rebuilt);
  chord.setHeadCount(count);
  // Heads are packed in string order, lowest first, with no gaps for unplayed strings; playedCount
  // == count makes sure that they fill the new head count exactly.
  int h = 0;
  for (int s = 0; s < strings; ++s)
    if (played[s]) chord.setHead(h++, makeNotehead(frets[s], s));

  // The tail moves before the record is written, because a longer record would overwrite the start
  // of the next one. The areas overlap, hence memmove, and the length needs the old manuscriptPtr,
  // so the update must come after.
  std::memmove(block + newLength, block + oldLength, manuscriptPtr[channel] - (offset + oldLength));
  manuscriptPtr[channel] += diff;
  for (int r = 1; r < NumPages && r < kMaxPages; ++r)
    if (PagePtr[r][channel] > offset) PagePtr[r][channel] += diff;
  std::memcpy(block, rebuilt, newLength);
}
