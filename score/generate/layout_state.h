// The layout state of score generation and the page geometry every layout
// step reads. LayoutVariables is one flat record of where each voice of each
// stave slot stands in the song's notes, the settings of every stave, the
// clef, key and time signature in force and the work tables of the system
// being built. Trial layouts copy it, lay out, compare the copies and throw
// the losers away, so it is a plain value.
#pragma once

#include <cstdint>

#include "score/editor/core/stave_groups.h"  // g_FromTunewrightFormat, greyblockn, ngreyblocks
#include "score/generate/clef_choice.h"

// Stave slots of a system: five tracks of up to two staves each.
inline constexpr int kMaxStaveSlots = 10;
inline constexpr int kSlotVoices = 2;
inline constexpr int kLayoutTracks = 5;
inline constexpr int kOpenSlurs = 5;
inline constexpr int kBarlineTypes = 2048;
inline constexpr int kLayoutNameUnits = 128;
inline constexpr int32_t kNormalBarline = '0';

struct LayoutVariables {
  uint32_t noteIndex[kMaxStaveSlots][kSlotVoices];
  uint32_t pieceIndex[kMaxStaveSlots][kSlotVoices];
  uint32_t restIndex[kMaxStaveSlots][kSlotVoices];
  uint32_t repeatIndex[kMaxStaveSlots][kSlotVoices];
  int32_t staveLines[kLayoutTracks];
  uint8_t tabStave[kLayoutTracks];
  int16_t smallStave[kLayoutTracks];
  int32_t barlineType[kBarlineTypes];
  char16_t instrumentName[kLayoutTracks][kLayoutNameUnits];
  ClefInfo staveClef[kMaxStaveSlots];
  int32_t keySig[kMaxStaveSlots];
  int32_t timeSigNum, timeSigDen;
  double voiceX[kMaxStaveSlots][kSlotVoices];
  uint32_t barUnits[kMaxStaveSlots][kSlotVoices];
  // The units a voice has moved on inside the tuplet it stands in: each
  // member moves it by its own share, the last member by what is left of
  // the whole tuplet, so the voice keeps its place in time among the others.
  uint32_t tupletUnits[kMaxStaveSlots][kSlotVoices];
  // The system tables: cleared at the start of every system.
  uint8_t slurOpen[kMaxStaveSlots][kSlotVoices][kOpenSlurs];
  uint32_t slurUnits[kMaxStaveSlots][kSlotVoices][kOpenSlurs];
  int32_t slurFirstNote[kMaxStaveSlots][kSlotVoices][kOpenSlurs];
  int32_t slurAttachment[kMaxStaveSlots][kSlotVoices][kOpenSlurs];
  uint32_t tieOpen[kMaxStaveSlots][kSlotVoices];
  int32_t tieFirstNote[kMaxStaveSlots][kSlotVoices];
  int32_t currentBar;
  uint8_t notLastAttempt;  // 1 on attempts that may still be retried smaller
};

// Stave slots of every system: the usable tracks' staves in track order.
extern uint32_t g_numStavesPerSystem;
extern int32_t g_trackForStaveNum[kMaxStaveSlots];  // slot -> track
extern int32_t g_staveNumForTrack[kLayoutTracks];   // track -> its first slot
extern uint8_t g_numVoices[kMaxStaveSlots];         // voices laid out on a slot
extern uint32_t g_numTotalVoices;
extern double g_staveHeight;  // mm, of the current attempt
extern bool g_Rescoring;      // a rescore is under way

// Page margins in mm: the defaults at start; each page sets its own.
inline constexpr double kDefaultMarginTop = 20.0, kDefaultMarginBottom = 20.0, kDefaultMarginLeft = 25.0,
                        kDefaultMarginRight = 20.0;
extern double g_MarginTop, g_MarginBottom, g_MarginLeft, g_MarginRight;
// Page units (0.2 mm) and relative units (1 mm) per page-image pixel.
extern double impixtomm0_2, impixtomm0_5;

// Rescoring: the page's two sides in inches (with portrait the first is
// the width).
struct ReScorePageSize {
  float sides[2];
};

// Per rescored stave (at most five): lines, tablature and small-stave flags
// and the instrument name.
struct RSStaveTypes {
  int32_t staveLines[kLayoutTracks];
  uint8_t tabStave[kLayoutTracks];
  int16_t smallStave[kLayoutTracks];
  char16_t instrumentName[kLayoutTracks][kLayoutNameUnits];
};

// Per stave of the old score, filled by the rescore dialog.
struct RescoreStaves {
  int32_t staveNumber;   // first stave 1
  uint8_t chosenVoices;  // bit 0 = voice 1; the stave takes part when not 0
  uint8_t presentVoices;
  uint8_t flags;
  uint8_t dialogData[64];
};

// The old score's page texts (a copy of its channel 0, owned here) and page
// geometry, all in 0.2 mm: the margins measured from their own page edge.
struct AbsolutePageData {
  char* texts;
  int32_t length;
  int32_t pageWidth, pageHeight;
  int16_t marginTop, marginLeft, marginBottom, marginRight;
};

// Whether a track of the song takes part in the score: the rhythm stage
// leaves tracks that hold audio (flag bit 7) out of it.
bool isScoreTrack(uint32_t track);
// The staves a track of the song takes in every system, 1 or 2.
int scoreStavesOfTrack(uint32_t track);

// Copies every field of src the score uses (slots in use, the song's tracks,
// all barline types and the single fields).
void copyLayoutVariables(LayoutVariables* dst, const LayoutVariables* src);
// 0 when the cursors of the slots in use are equal; -1 when a has placed
// less in some voice (checked slot by slot, voice by voice); 1 otherwise.
int compareNotes(const LayoutVariables* a, const LayoutVariables* b);
// Height in mm of a system whose staves of height h each have 0.66 h of
// space above and below.
double calcMinSystemHeight(double h);
// Resolution, zoom and image factors; the page size and stave size only
// while the score has no pages.
void SetPageData(const ReScorePageSize* size, bool portrait);
// Names the score's save paths after the song's project file.
void SetFileNameInfo();
// Resets entry 0 of the stave tables (the neutral system stave).
void initSystemStave();
// Empties the 13 temporary channels.
void setupTempManuscriptAreas();
