// The NIFF file layer: chunks, tags and structural steps with the values
// this program writes (see niff_api.h).
#include "FileExporting/Niff/niff_api.h"

#include <cstring>

#include "runtime/errors.h"
#include "runtime/text.h"

// Turns calls that each name one NIFF element into chunks, lists and tags on a single shared
// storage. pStore carries the state between calls: NiffApi_WriteSetupSection creates it, the
// writers append to it, and NiffApi_EndNiffFile or NiffApi_AbandonNiffFile deletes it. The small
// helpers test pStore first, so a call made with no file open fails instead of dereferencing null.
// A tag goes to the chunk written last, so callers write a chunk, then its tags, before starting
// another chunk.
NiffStorage* pStore = nullptr;

void OutputError(const char* text) { Error_Report(0, AnsiToUnicode(text, 0)); }

namespace {

// The `nnfo` values: NIFF version "6b", program type 2 (a notation program
// writing), standard units 1, absolute units 100 per standard unit, MIDI
// clocks per quarter -1 (not given).
constexpr char kNiffVersion[8] = {'6', 'b', 0, 0, 0, 0, 0, 0};
constexpr uint8_t kProgramTypeNotation = 2;
constexpr uint8_t kStandardUnits = 1;
constexpr int16_t kAbsoluteUnits = 100;
// Goes out as the bytes FF FF.
constexpr int16_t kMidiClocksNotGiven = -1;

// Barline types and the `rept` fields.
constexpr uint8_t kBarlineThin = 1, kBarlineThick = 2;
constexpr uint8_t kBarlineExtendsToStaff = 1;
constexpr int16_t kBarlineStaves = 1;
// First field of `rept`, a 16-bit value followed by a zero byte, so the chunk's data is 0, 10, 0.
constexpr int16_t kRepeatGraphic = 10;

// Part fields this program always writes: one staff, no MIDI channel or
// cable.
constexpr uint8_t kPartStaves = 1;
// Cast to uint8_t when written, so it is stored as FF.
constexpr int8_t kPartNoMidi = -1;

// The steps below that the user is told about when they fail.
void check(bool ok, const char* failure) {
  // Returns nothing, so the caller carries on with its next step after the alert.
  if (!ok) OutputError(failure);
}

// Succeeds only with a storage open, so the pStore-> calls that follow it in a && chain need no
// null test of their own.
bool chunk(const char* id) { return pStore && pStore->StartChunk(id); }

bool shortTag(uint8_t id, int16_t value) {
  // The value becomes unsigned before the shift, so a negative number splits into its two's
  // complement bytes: -15 gives FF F1.
  const uint8_t b[2] = {static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8), static_cast<uint8_t>(value)};
  return pStore && pStore->PutTag(id, b, 2);
}

bool byteTag(uint8_t id, uint8_t value) { return pStore && pStore->PutTag(id, &value, 1); }

bool emptyTag(uint8_t id) { return pStore && pStore->PutTag(id, nullptr, 0); }

// Fills exactly four bytes at b, high byte first, with the low 16 bits of each number: 3/8 gives
// 0, 3, 0, 8.
void putRational(uint8_t* b, RATIONAL r) {
  const uint16_t n = static_cast<uint16_t>(r.numerator), d = static_cast<uint16_t>(r.denominator);
  b[0] = static_cast<uint8_t>(n >> 8);
  b[1] = static_cast<uint8_t>(n);
  b[2] = static_cast<uint8_t>(d >> 8);
  b[3] = static_cast<uint8_t>(d);
}

bool startList(const char* type) { return pStore && pStore->StartList(type); }
bool endList(const char* type) { return pStore && pStore->EndList(type); }

// Leaves the chunk open for more fields, as the tempo and lyric writers need.
bool offsetChunk(const char* id, long offset) { return chunk(id) && pStore->PutLong(static_cast<int32_t>(offset)); }

}  // namespace

// ---- Structure ----

void NiffApi_WriteSetupSection(std::FILE* stream) {
  // Drops a storage left by an earlier export; deleting null does nothing.
  delete pStore;
  // With a null stream pStore stays null, and the six checked steps of this function each show
  // their alert.
  pStore = stream ? new NiffStorage(stream) : nullptr;
  check(pStore != nullptr, "Can't create new NIFFIOStorage");
  check(pStore && pStore->StartForm("NIFF"), "NIFFIOStoreFormNiff failed");
  check(startList("setp"), "NIFFIOStartSetupSection failed");
  check(pStore && NiffStoreDefaultCLT(*pStore), "NIFFIOStoreDefaultCLT failed");
  // The fields add up to 14 bytes: 8 for the version, two single bytes and two 16-bit values.
  check(chunk("nnfo") && pStore->PutBytes(kNiffVersion, sizeof kNiffVersion) && pStore->PutByte(kProgramTypeNotation) &&
            pStore->PutByte(kStandardUnits) && pStore->PutShort(kAbsoluteUnits) &&
            pStore->PutShort(kMidiClocksNotGiven),
        "NIFFIOStoreListSetupSection failed");
  // `prts` stays open for the part chunks; NiffApi_WriteStringSection closes it.
  check(startList("prts"), "NIFFIOStartParts failed");
}

bool NiffApi_WritePartDescription(short part, long name, long abbreviation, signed char transpose) {
  // Fourteen bytes: 2 for the part, 4 for each string offset, then four single bytes. The && chain
  // stops at the first field that fails.
  const bool ok = chunk("part") && pStore->PutShort(part) && pStore->PutLong(static_cast<int32_t>(name)) &&
                  pStore->PutLong(static_cast<int32_t>(abbreviation)) && pStore->PutByte(kPartStaves) &&
                  pStore->PutByte(static_cast<uint8_t>(kPartNoMidi)) &&
                  pStore->PutByte(static_cast<uint8_t>(kPartNoMidi)) &&
                  pStore->PutByte(static_cast<uint8_t>(transpose));
  check(ok, "NIFFIOchunkPart failed");
  return ok;
}

int NiffApi_WriteStringTable(niffapiStringTable& table) {
  int written = 0;
  if (!pStore) return written;
  for (niffapiString& entry : table.entries) {
    // Taken before the bytes go in, so it marks where the string starts. After "Violin" and its
    // zero (7 bytes) the next string is at 7, and after "Vln." (5 bytes) the one following is at
    // 12.
    const long at = pStore->ChunkDataPosition();
    // The extra byte is the terminating zero. A failure ends the loop, and the remaining entries
    // keep the offsets they had.
    if (at < 0 || !pStore->PutBytes(entry.text.c_str(), entry.text.size() + 1)) break;
    entry.offset = static_cast<int32_t>(at);
    ++written;
  }
  return written;
}

void NiffApi_WriteStringSection(niffapiStringTable& table) {
  // `prts` has to close first, or `stbl` would land inside it instead of beside it in `setp`.
  check(endList("prts"), "NIFFIOEndParts() failed");
  if (!chunk("stbl")) {
    OutputError("NIFFIOStringTable failed");
  } else if (NiffApi_WriteStringTable(table) < static_cast<int>(table.entries.size())) {
    OutputError("Couldn't write strings");
  }
  // `setp` closes before `data` opens, which makes the two lists siblings under the form.
  endList("setp");
  startList("data");
}

void NiffApi_BeginNewPage() {
  check(startList("page"), "NIFFIOStartPage() failed");
  // The header is now the last chunk, so size tags written straight after this call belong to the
  // page.
  check(chunk("pghd"), "NIFFIOchunkPageHeader() failed");
}

void NiffApi_BeginNewSystem() {
  check(startList("syst"), "NIFFIOStartSystem() failed");
  check(chunk("syhd"), "NIFFIOchunkSystemHeader() failed");
}

void NiffApi_BeginNewStaff(short part, unsigned char lines, bool tablature) {
  check(startList("staf"), "NIFFIOStartStaff() failed");
  check(chunk("sthd"), "NIFFIOchunkStaffHeader() failed");
  // These tags describe the staff header, so they must be written before the staff's first
  // notation chunk.
  shortTag(kNiffTagPartID, part);
  byteTag(kNiffTagNumberOfStaffLines, lines);
  if (tablature) NIFFApi_WriteTagTabStaff();
}

void NiffApi_EndStaff() { endList("staf"); }
void NiffApi_EndSystem() { endList("syst"); }
void NiffApi_EndPage() { check(endList("page"), "NIFFIOEndPage() failed"); }

bool NiffApi_EndNiffFile() {
  if (!pStore) return false;
  endList("data");
  // The result is kept in a local because the storage is deleted before the function returns.
  const bool written = pStore->EndForm();
  delete pStore;
  // Cleared so that a later NiffApi_AbandonNiffFile finds nothing to delete.
  pStore = nullptr;
  return written;
}

void NiffApi_AbandonNiffFile() {
  delete pStore;
  pStore = nullptr;
}

// ---- Notation chunks ----

bool NiffApi_WriteClef(unsigned char shape, signed char step, unsigned char octave) {
  return chunk("clef") && pStore->PutByte(shape) && pStore->PutByte(static_cast<uint8_t>(step)) &&
         pStore->PutByte(octave);
}

bool NiffApi_WriteTimeSig(RATIONAL sig) {
  // The mask keeps the low byte, so common time -1/-1 is stored as FF FF and 6/8 as 6, 8.
  return chunk("time") && pStore->PutByte(static_cast<uint8_t>(sig.numerator & 0xFF)) &&
         pStore->PutByte(static_cast<uint8_t>(sig.denominator & 0xFF));
}

bool NiffApi_WriteKeySig(signed char code) { return chunk("keys") && pStore->PutByte(static_cast<uint8_t>(code)); }

bool NiffApi_WriteBarline(RATIONAL start, NiffBarlineForm form) {
  bool ok = true;
  // Here and in the loop, `ok` is tested last: the write is attempted even after an earlier
  // failure, and that failure still reaches the result.
  const auto repeat = [&] { ok = chunk("rept") && pStore->PutShort(kRepeatGraphic) && pStore->PutByte(0) && ok; };
  if (form.repeatBefore) repeat();
  // With lines at 0 no `barl` is written and the measure start stands alone. An end repeat with
  // two lines gives `rept`, thin, thick, then `tmsl`.
  for (int i = 0; i < form.lines; ++i) {
    const bool thick = i == 0 ? form.firstThick : form.laterThick;
    ok = chunk("barl") && pStore->PutByte(thick ? kBarlineThick : kBarlineThin) &&
         pStore->PutByte(kBarlineExtendsToStaff) && pStore->PutShort(kBarlineStaves) && ok;
  }
  if (form.repeatAfter) repeat();
  return chunk("tmsl") && pStore->PutByte(kNiffTimeSliceMeasureStart) && pStore->PutRational(start) && ok;
}

bool NiffApi_WriteEventTimeSlice(RATIONAL start) {
  return chunk("tmsl") && pStore->PutByte(kNiffTimeSliceEvent) && pStore->PutRational(start);
}

bool NiffApi_WriteNoteStem() { return chunk("stem"); }

bool NiffApi_WriteNotehead(unsigned char shape, RATIONAL duration, signed char step) {
  // The step is stored before the duration, unlike the parameter order: shape 2, duration 1/4 and
  // step 4 give 2, 4, 0, 1, 0, 4.
  return chunk("note") && pStore->PutByte(shape) && pStore->PutByte(static_cast<uint8_t>(step)) &&
         pStore->PutRational(duration);
}

bool NiffApi_WriteRest(unsigned char shape, RATIONAL duration) {
  // The zero byte is the staff step, which gives a rest the same layout as a note.
  return chunk("rest") && pStore->PutByte(shape) && pStore->PutByte(0) && pStore->PutRational(duration);
}

bool NiffApi_WriteAccidental(unsigned char shape) { return chunk("acdl") && pStore->PutByte(shape); }
bool NiffApi_WriteAugmentationDot() { return chunk("augd"); }
bool NiffApi_WriteArticulationMark(short shape) { return chunk("artc") && pStore->PutShort(shape); }

bool NiffApi_WriteTabFretNumber(unsigned char fret, signed char string) {
  return chunk("gttb") && pStore->PutByte(fret) && pStore->PutByte(static_cast<uint8_t>(2 * string));
}

bool NiffApi_WriteBeam(unsigned char left, unsigned char right) {
  return chunk("beam") && pStore->PutByte(left) && pStore->PutByte(right);
}

bool NiffApi_WriteTie() { return chunk("tie "); }
bool NiffApi_WriteSlur() { return chunk("slur"); }
bool NiffApi_WriteTuplet() { return chunk("tupl"); }
bool NiffApi_WriteHairpin(unsigned char direction) { return chunk("hrpn") && pStore->PutByte(direction); }
bool NiffApi_WriteText(long offset) { return offsetChunk("text", offset); }

bool NiffApi_WriteTempoMarking(long offset, RATIONAL beat, short perMinute) {
  // Ten bytes: a 4-byte string offset, a 4-byte fraction and a 16-bit rate.
  return offsetChunk("tmpo", offset) && pStore->PutRational(beat) && pStore->PutShort(perMinute);
}

bool NiffApi_WriteLyric(long offset, unsigned char verse) {
  return offsetChunk("lyrc", offset) && pStore->PutByte(verse);
}

bool NiffApi_WriteDynamic(unsigned char code) { return chunk("dynm") && pStore->PutByte(code); }
bool NiffApi_WriteGuitarChordSymbol(long offset) { return offsetChunk("chrd", offset); }

bool NiffApi_WriteGuitarGrid(unsigned char strings, unsigned char frets, long offset) {
  return chunk("gtgr") && pStore->PutByte(strings) && pStore->PutByte(frets) &&
         pStore->PutLong(static_cast<int32_t>(offset));
}

// ---- Tags ----

bool NiffApi_WriteTagVoiceID(short voice) { return voice == -1 || shortTag(kNiffTagVoiceID, voice); }

bool NiffApi_WriteTagStemDirection(bool down) {
  // Horizontal default, vertical below (2) or above (1), proximity default.
  const uint8_t b[3] = {0, static_cast<uint8_t>(down ? 2 : 1), 0};
  return pStore && pStore->PutTag(kNiffTagLogicalPlacement, b, 3);
}

bool NiffApi_WriteTagGraceNote() {
  uint8_t b[4];
  // Grace notes carry the fixed fraction 0/1, stored as 0, 0, 0, 1.
  putRational(b, RATIONAL{0, 1});
  return pStore && pStore->PutTag(kNiffTagGraceNote, b, 4);
}

bool NiffApi_WriteTagSmallSize() { return emptyTag(kNiffTagSmallSize); }
bool NiffApi_WriteTagInvisible() { return emptyTag(kNiffTagInvisible); }
bool NiffApi_WriteTagTieDirection(unsigned char direction) { return byteTag(kNiffTagTieDirection, direction); }

bool NiffApi_WriteTagTupletDescription(RATIONAL ab, RATIONAL cd, unsigned char grouping) {
  uint8_t b[9];
  putRational(b, ab);
  // The second fraction starts after the four bytes of the first, and the grouping takes the ninth
  // byte.
  putRational(b + 4, cd);
  b[8] = grouping;
  return pStore && pStore->PutTag(kNiffTagTupletDescription, b, 9);
}

bool NiffApi_WriteTagMultiNodeSymbolTags(short id, short nodes) {
  // The id tag is written first and its result tested last, so a failed id does not hold back the
  // node count.
  const bool ok = shortTag(kNiffTagID, id);
  return nodes == 0 ? ok : shortTag(kNiffTagNumberOfNodes, nodes) && ok;
}

bool NiffApi_WriteTagAnchorOverride(FOURCC chunkId) {
  // PutTag gets exactly four characters without a terminator, so a null id or one of another
  // length is refused.
  return pStore && chunkId && std::strlen(chunkId) == 4 && pStore->PutTag(kNiffTagAnchorOverride, chunkId, 4);
}

bool NiffApi_WriteTagAbsPlacement(short x, short y) {
  // Both coordinates are split as in shortTag: -15 and 300 give FF F1 01 2C.
  const uint8_t b[4] = {static_cast<uint8_t>(static_cast<uint16_t>(x) >> 8), static_cast<uint8_t>(x),
                        static_cast<uint8_t>(static_cast<uint16_t>(y) >> 8), static_cast<uint8_t>(y)};
  return pStore && pStore->PutTag(kNiffTagAbsPlacement, b, 4);
}

bool NiffApi_WriteTagsSize(short width, short height) {
  // Height is still attempted when width fails; the result is true when both were written.
  const bool ok = shortTag(kNiffTagWidth, width);
  return shortTag(kNiffTagHeight, height) && ok;
}

bool NIFFApi_WriteTagTabStaff() { return emptyTag(kNiffTagGuitarTablature); }
