// The NIFF file layer: every chunk, tag and structural step of a NIFF 6b
// file as this program writes it, each with the values it always uses. The
// NIFF export driver, the notation writer, the symbol states and the text
// descriptions write only through these calls; they sit on the byte layer
// of niff_storage.h.
//
// The file is one big-endian RIFF form "NIFF": list `setp` (chunk length
// table `clt `, information `nnfo`, list `prts` of `part` chunks, string
// table `stbl`), then list `data` with `page` lists of `pghd` and `syst`
// lists, each of `syhd` and `staf` lists, each of `sthd` and the staff's
// notation chunks.
//
// One file is written at a time: the storage lives in pStore from
// NiffApi_WriteSetupSection to NiffApi_EndNiffFile. A structural step that
// fails shows its text in a stop alert and the export goes on; the other
// calls return false on failure and show nothing. Everything is built in
// memory and written to the stream by NiffApi_EndNiffFile.
#pragma once

#include <cstdint>
#include <cstdio>

#include "FileExporting/Niff/niff_storage.h"
#include "FileExporting/Niff/niff_strings.h"
#include "FileExporting/beat_counter.h"

// The storage of the file being written; null outside an export.
extern NiffStorage* pStore;

// Shows an 8-bit text in a stop alert and returns.
void OutputError(const char* text);

// A four-character chunk id as the anchor-override tag takes it.
using FOURCC = const char*;

// NIFF tag ids (decimal).
inline constexpr uint8_t kNiffTagAbsPlacement = 1;
inline constexpr uint8_t kNiffTagAnchorOverride = 3;
inline constexpr uint8_t kNiffTagGraceNote = 14;
inline constexpr uint8_t kNiffTagGuitarTablature = 16;
inline constexpr uint8_t kNiffTagHeight = 17;
inline constexpr uint8_t kNiffTagID = 18;
inline constexpr uint8_t kNiffTagInvisible = 19;
inline constexpr uint8_t kNiffTagLogicalPlacement = 22;
inline constexpr uint8_t kNiffTagNumberOfNodes = 28;
inline constexpr uint8_t kNiffTagNumberOfStaffLines = 29;
inline constexpr uint8_t kNiffTagPartID = 32;
inline constexpr uint8_t kNiffTagSmallSize = 38;
inline constexpr uint8_t kNiffTagTieDirection = 44;
inline constexpr uint8_t kNiffTagTupletDescription = 45;
inline constexpr uint8_t kNiffTagVoiceID = 47;
inline constexpr uint8_t kNiffTagWidth = 48;

// Time-slice types.
inline constexpr uint8_t kNiffTimeSliceMeasureStart = 1;
inline constexpr uint8_t kNiffTimeSliceEvent = 2;

// ---- Structure, in the order a file uses it ----

// Creates the storage on the open stream, opens the form and `setp`, writes
// the chunk length table and `nnfo`, and opens `prts`.
void NiffApi_WriteSetupSection(std::FILE* stream);
bool NiffApi_WritePartDescription(short part, long name, long abbreviation, signed char transpose);
// Closes `prts`, writes the string table, closes `setp` and opens `data`.
void NiffApi_WriteStringSection(niffapiStringTable& table);
// The `stbl` chunk: each string and its terminating zero, in table order;
// each entry's offset becomes its first byte's position in the chunk's data.
// Returns the number of strings written.
int NiffApi_WriteStringTable(niffapiStringTable& table);
void NiffApi_BeginNewPage();
void NiffApi_BeginNewSystem();
void NiffApi_BeginNewStaff(short part, unsigned char lines, bool tablature);
void NiffApi_EndStaff();
void NiffApi_EndSystem();
void NiffApi_EndPage();
// Closes `data` and the form, writes the file to the stream and deletes the
// storage (the stream stays open). True when every byte was written.
bool NiffApi_EndNiffFile();
// Drops the storage of an export that stopped before its end (nothing is
// written to the stream); nothing when none is open.
void NiffApi_AbandonNiffFile();

// ---- Notation chunks ----

bool NiffApi_WriteClef(unsigned char shape, signed char step, unsigned char octave);
// Common time is -1/-1 and cut time -2/-1; the low 8 bits of each are kept.
bool NiffApi_WriteTimeSig(RATIONAL sig);
bool NiffApi_WriteKeySig(signed char code);
// The form of a barline: its repeat signs before and after, how many lines
// it has and whether the first and the later ones are thick.
struct NiffBarlineForm {
  bool repeatBefore = false;
  bool repeatAfter = false;
  bool firstThick = false;
  bool laterThick = false;
  unsigned char lines = 1;
};
// `rept` before and after as asked, the barline's lines (the first and the
// later ones thin or thick), then the measure-start time-slice at start.
bool NiffApi_WriteBarline(RATIONAL start, NiffBarlineForm form);
bool NiffApi_WriteEventTimeSlice(RATIONAL start);
bool NiffApi_WriteNoteStem();
bool NiffApi_WriteNotehead(unsigned char shape, RATIONAL duration, signed char step);
bool NiffApi_WriteRest(unsigned char shape, RATIONAL duration);
bool NiffApi_WriteAccidental(unsigned char shape);
bool NiffApi_WriteAugmentationDot();
bool NiffApi_WriteArticulationMark(short shape);
// Staff step = twice the string number.
bool NiffApi_WriteTabFretNumber(unsigned char fret, signed char string);
bool NiffApi_WriteBeam(unsigned char left, unsigned char right);
bool NiffApi_WriteTie();
bool NiffApi_WriteSlur();
bool NiffApi_WriteTuplet();
bool NiffApi_WriteHairpin(unsigned char direction);
bool NiffApi_WriteText(long offset);
// A tempo marking: the words (string offset), the beat as a fraction of a
// whole note and the beats a minute.
bool NiffApi_WriteTempoMarking(long offset, RATIONAL beat, short perMinute);
bool NiffApi_WriteLyric(long offset, unsigned char verse);
bool NiffApi_WriteDynamic(unsigned char code);
bool NiffApi_WriteGuitarChordSymbol(long offset);
bool NiffApi_WriteGuitarGrid(unsigned char strings, unsigned char frets, long offset);

// ---- Tags of the chunk written last ----

// Nothing when voice is -1.
bool NiffApi_WriteTagVoiceID(short voice);
bool NiffApi_WriteTagStemDirection(bool down);
bool NiffApi_WriteTagGraceNote();
bool NiffApi_WriteTagSmallSize();
bool NiffApi_WriteTagInvisible();
bool NiffApi_WriteTagTieDirection(unsigned char direction);
bool NiffApi_WriteTagTupletDescription(RATIONAL ab, RATIONAL cd, unsigned char grouping);
// The id, then the number of nodes unless it is 0.
bool NiffApi_WriteTagMultiNodeSymbolTags(short id, short nodes);
bool NiffApi_WriteTagAnchorOverride(FOURCC chunk);
bool NiffApi_WriteTagAbsPlacement(short x, short y);
// Width, then height.
bool NiffApi_WriteTagsSize(short width, short height);
bool NIFFApi_WriteTagTabStaff();
