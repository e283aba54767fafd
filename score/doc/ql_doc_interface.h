// QLDocInterface: stateless decoders that turn the score's records into the
// values of the exporters (rational durations, NIFF shapes and flags,
// MusicXML style names), with the text, guitar-chord and tablature-chord
// decoders and writers; and the free functions that parse chord-symbol text
// into root, chord type and bass and build it back. Used by the MusicXML,
// NIFF and MIDI writers, the export reader and the rescoring of score
// generation. Failed checks throw CNiffWriterError through NIFF_ASSERT; the
// export code catches them per record.
//
// Texts handed out through an out-parameter are new char16_t arrays that the
// caller frees with delete[].
#pragma once

#include <cstdint>

#include "FileExporting/beat_counter.h"

class CQLReader;  // the export reader whose position look-ahead decoders inherit

// QLBarlineType: 0-8 barlines, 9 end of a stave segment, 10 end of page,
// 11 end of score.
using QLBarlineType = int;
inline constexpr QLBarlineType kQLEndOfSegment = 9;
inline constexpr QLBarlineType kQLEndOfPage = 10;
inline constexpr QLBarlineType kQLEndOfScore = 11;

// One decoded notehead.
struct NiffNotehead {
  int8_t staffStep;  // steps above the bottom line
  uint8_t string;    // tablature string, 255 on an ordinary stave
  uint8_t fret;      // tablature fret, 0 on an ordinary stave
  uint8_t accidentalShapes[2];
  bool tied;
};

class QLDocInterface {
 public:
  // ---- Record kind and markers ----
  static int ReadBlockType(const char* block);
  static QLBarlineType ReadBarlineType(const char* block);
  static bool SignifiesEndOfBar(QLBarlineType type);
  static int ReadHorizGroupType(const char* block);
  static int ReadMiscBlockType(const char* block);

  // ---- Tables ----
  static int GetNumeratorFromQuilloraBeatType(int code);
  static int GetDenominatorFromQuilloraBeatType(int code);
  static uint8_t GetNiffNoteheadShapeFromQuilloraBeatType(int code, int shape);
  static uint8_t GetNiffRestShapeFromQuilloraBeatType(int code);
  static uint8_t GetNiffClefShapeFromQuilloraClefType(int type, int lines);
  static int8_t GetNiffClefStaffStepFromQuilloraClefType(int type, int lines);
  static uint8_t GetNiffClefOctaveFromQuilloraClefShift(int mark);
  static bool IsClefTransposable(int niffShape);
  static void GetNiffAccidentalShapesFromQuilloraAccidentalType(uint8_t* shapes, int type);
  static int GetQuilloraAccidentalTypeFromNiffAccidentalShapes(const uint8_t* shapes);
  static void GetNiffAccidentalShapesFromNoteDef(uint8_t* shapes, int alteration);
  static int GetNiffArticFlagsFromQuilloraFermataType(int mark);
  static int GetNiffArticFlagsFromQuilloraArticFlags(int bits);
  static short GetNiffOrnamentFromQuilloraOrnament(int ornament);
  static short GetNiffPedalFromQuilloraPedal(int pedal);
  static short GetNiffCodaSegnoFromQuilloraCodaSegno(int miscType);
  static const char* GetMXMLBarlineStyleFromQuilloraBarlineType(QLBarlineType type);
  static const char* GetMXMLRepeatDirFromQuilloraBarlineType(QLBarlineType type);

  // ---- Signatures ----
  static void ReadClef(const char* block, uint8_t* shape, int8_t* staffStep, uint8_t* octave, int lines);
  static void ReadKeySig(const char* block, int8_t* key);
  static void ReadTimeSig(const char* block, bool* hidden, FileExporting::CTimeSig* sig, bool* invisible);

  // ---- Notes and rests ----
  static CBeatCounter GetDuration(int code, int dots);
  static void ReadNoteBlock(const char* block, int stave, int* voice, CBeatCounter* duration, uint8_t* noteheadShape,
                            int* code, int* dots, int* headCount, bool* sameTime, bool* stemDown, bool* small,
                            bool* grace);
  static void ReadAllNoteheads(const char* block, int stave, int count, int voice, const CQLReader& reader,
                               NiffNotehead* heads, bool withTies);
  static void ReadNotehead(const char* block, int stave, int head, int voice, const CQLReader& reader,
                           int8_t* staffStep, uint8_t* accidentalShapes, bool* tied);
  static void ReadGuitarTabNotehead(const char* block, int stave, int head, int voice, const CQLReader& reader,
                                    int8_t* staffStep, uint8_t* accidentalShapes, uint8_t* fret, int8_t* string,
                                    bool* tied, bool limit);
  static void GetGuitarNotePitch(int8_t* staffStep, uint8_t* accidentalShapes, uint8_t fret, uint8_t string, bool bass,
                                 bool limit);
  static int GetGuitarNotePitchInMidiUnits(const char* block, int stave, int head);
  static void SortNotes(NiffNotehead* heads, int count);
  static void ReadRest(const char* block, int* voice, CBeatCounter* duration, uint8_t* restShape, int* dots,
                       bool* sameTime, const FileExporting::CTimeSig& bar, int* barCount);
  static void ReadArticulation(const char* block, int* flags);
  static void ReadBeam(const char* block, int stave, int voice, const CQLReader& reader, bool* startsBeam, bool* beamed,
                       uint8_t* length);

  // ---- Groups and misc records ----
  static void ReadTuplet(const char* block, int stave, const CQLReader& reader, FileExporting::CTimeSig* ratio,
                         CBeatCounter* extent, uint8_t* groupingSymbol, int* voice, bool* valid, uint8_t* noteCount);
  static void ReadSlur(const char* block, int stave, const CQLReader& reader, CBeatCounter* duration, int* voice,
                       bool addNextNote, bool measure);
  static bool CanNoteBeTied(const char* block, int stave, int8_t staffStep, int voice, const CQLReader& reader);
  static void ReadOrnament(const char* block, short* ornament);
  static void ReadPedal(const char* block, short* pedal);
  static void ReadCodaSegno(const char* block, short* kind, char16_t* text);
  static void ReadHairpin(const char* block, CBeatCounter* duration, int* startX, int* startY, int* endX, int* endY,
                          int* opening);
  static void ReadStaffPosition(const char* block, long* x, long* y);
  static void ReadTie(const char* block);

  // ---- Text layout (reads CurrentScoreVersion) ----
  static bool IsTextUnicode();
  static int GetSizeOfTextChar();
  static int GetMiscDataBlockOffset();
  static int ReadTextBlockLength(const char* block);
  static int ReadTextRelativeLength(const char* block);
  static int ReadTextAbsoluteLength(const char* block);
  static const char* GetTextRelativeStringPtr(const char* block);
  static const char* GetTextAbsoluteStringPtr(const char* block);
  static void ReadTextPositionRelative(const char* block, int* x, int* y);
  static void ReadTextPositionAbsolute(const char* block, int* x, int* y);
  // chars points into a record (unaligned); count characters are read.
  static void ReadTextString(const void* chars, int count, char16_t** out);
  static void ReadTextStringUnicode(const void* chars, int count, char16_t** out);
  static void ReadTextStringAnsi(const void* chars, int count, char16_t** out);
  static char16_t* ConvertAnsiToUnicode(const char* text);
  static char* ConvertUnicodeToAnsi(const char16_t* text);

  static bool IsControlCode(const char* c);
  static bool IsControlCode(const char16_t* c);
  static bool IsStartOfControlCode(const char* c);
  static bool IsStartOfControlCode(const char16_t* c);
  static bool IsEndOfControlCode(const char* c);
  static bool IsEndOfControlCode(const char16_t* c);
  static bool IsCodeInList(uint8_t code, const uint8_t* list);
  static int FilterControlCodes(const char* text, char* out, int count, bool write);
  static int FilterControlCodes(const char16_t* text, char16_t* out, int count, bool write);
  static char* FilterControlCodes(const char* text, int count);
  static char16_t* FilterControlCodes(const char16_t* text, int count);

  // ---- Guitar-chord records ----
  static bool DoesGuitarChordHaveSymbolInfo(const char* block);
  static bool IsGuitarChordSymbolInfoPresent(const char* block);
  static bool DoesGuitarChordHaveFingeringInfo(const char* block);
  static void ReadGuitarChord(const char* block, unsigned* root, unsigned* bass, unsigned* type);
  static void WriteGuitarChord(char* block, int root, int bass, int type);
  static void ReadGuitarChordDetails(const char* block, char16_t* rootLetter, int* rootAlteration, char16_t* bassLetter,
                                     int* bassAlteration, unsigned* type);
  static void ReadGuitarGrid(const char* block, int* frets, bool* played, int* baseFret);
  static void WriteGuitarGrid(char* block, const int* frets, const bool* played, int baseFret);
  static void DeleteGuitarGrid(char* block);
  static void ReadGuitarChordAsString(const char* block, char16_t** out);
  static void ReadGuitarChordAsNiffSymbolString(const char* block, char16_t** out);
  static const char16_t* ConstructNiffGuitarChordSymbol(unsigned root, unsigned type, unsigned bass);
  static void ReadGuitarGridAsString(const char* block, char16_t** out);

  // ---- Tablature chords ----
  static void ReadTabStaffChord(const char* block, int* frets, bool* played, int strings, bool* ok);
  // Rebuilds the chord at `block` of channel `channel` in place; the channel
  // must have room for a longer record (MoreManMem beforehand).
  static void WriteTabStaffChord(char* block, const int* frets, const bool* played, int strings, int count,
                                 int channel);
};

// Tablature tunings, lowest string first.
extern const char pchTabGuitar_TuningStep[7];
extern const uint8_t pbTabGuitar_TuningOctave[6];
extern const uint8_t pbTabGuitar_OpenStringPitch[6];
extern const char pchTabBass_TuningStep[5];
extern const uint8_t pbTabBass_TuningOctave[4];
extern const uint8_t pbTabBass_OpenStringPitch[4];

// NIFF chord-symbol names: 17 roots and 48 type strings (type t at t - 1).
extern const char16_t* const pstrChordSymbolKeyLookupTable[17];
extern const char16_t* const pstrChordSymbolTypeLookupTable[48];
extern const uint8_t pCtrlCodeBegin[2];
extern const uint8_t pCtrlCodeEnd[2];

// ---- Chord-symbol text ----
int isGuitarKey(const char16_t* text, int* used);
int isGuitarBassValue(const char16_t* text, int* used);
int isGuitarChordType(const char16_t* text, int* used);
// A static buffer, overwritten by the next call.
char16_t* constructGuitarChordSymbol(unsigned root, unsigned type, unsigned bass);
int couldBeGChordText(const char16_t* text, int, int, int, int, char16_t* out);
void stripControlCodes(const char16_t* src, char16_t* dst);
bool IsControlCode(char16_t c);
void BigToSmall(char16_t* text);
