// The layout state of score generation: creating, copying and comparing it,
// and the page geometry of a generated score.
#include "score/generate/layout_state.h"

#include <cstring>

#include "rhythm/stage/rhythm_stage.h"
#include "runtime/errors.h"
#include "runtime/graphics/sprites.h"
#include "runtime/memory.h"
#include "runtime/strings.h"
#include "runtime/text.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "song/save_state.h"
#include "song/song_model.h"

// Must be set before compareNotes, calcMinSystemHeight and SetPageData are called, which read it
// as it stands.
uint32_t g_numStavesPerSystem = 0;
int32_t g_trackForStaveNum[kMaxStaveSlots] = {};
int32_t g_staveNumForTrack[kLayoutTracks] = {};
uint8_t g_numVoices[kMaxStaveSlots] = {};
uint32_t g_numTotalVoices = 0;
double g_staveHeight = 6.0;
bool g_Rescoring = false;

double g_MarginTop = kDefaultMarginTop, g_MarginBottom = kDefaultMarginBottom, g_MarginLeft = kDefaultMarginLeft,
       g_MarginRight = kDefaultMarginRight;
// These match 300 dots per inch until SetPageData works them out again from the page.
double impixtomm0_2 = 254.0 / 300.0 * 0.5, impixtomm0_5 = 50.8 / 300.0 * 0.5;

namespace {

constexpr int kGeneratedDpi = 300;
constexpr int kSystemStaveMessage = 688;  // name of the neutral system stave

// Slots in use, never more than the tables hold.
int slotsInUse() {
  return g_numStavesPerSystem > static_cast<uint32_t>(kMaxStaveSlots) ? kMaxStaveSlots
                                                                      : static_cast<int>(g_numStavesPerSystem);
}

}  // namespace

// Both bounds are tested first, so a track number out of range gives false without reading the
// table.
bool isScoreTrack(uint32_t track) {
  return track < tunewrightTracks.nTracks && track < kTQMaxTracks &&
         !(tunewrightTracks.track[track].flags & kRhythmTrackNoRhythm);
}

// A count of 0 or 1 gives 1 and anything higher gives 2, which keeps five tracks within the ten
// slots.
int scoreStavesOfTrack(uint32_t track) {
  if (track >= kTQMaxTracks) return 1;
  return tunewrightTracks.track[track].nStaves >= 2 ? 2 : 1;
}

void copyLayoutVariables(LayoutVariables* dst, const LayoutVariables* src) {
  // memcpy is undefined for overlapping blocks, so a copy onto itself ends here.
  if (dst == src) return;
  // The record is plain data; one block copy is both the fastest and the
  // only way to be sure no field is forgotten.
  std::memcpy(dst, src, sizeof(LayoutVariables));
}

// A later cursor of a voice counts only when the earlier ones are equal. One voice of a that is
// behind is enough for -1, even if another is ahead: with note indices 5 and 3 against 4 and 4 the
// result is -1, and -1 again with the arguments swapped. It is therefore no order to sort by. A
// difference found solely in a voice beyond g_numVoices gives 1.
int compareNotes(const LayoutVariables* a, const LayoutVariables* b) {
  const int slots = slotsInUse();
  bool equal = true;
  for (int s = 0; s < slots && equal; ++s)
    for (int v = 0; v < kSlotVoices; ++v)
      if (a->noteIndex[s][v] != b->noteIndex[s][v] || a->pieceIndex[s][v] != b->pieceIndex[s][v] ||
          a->restIndex[s][v] != b->restIndex[s][v] || a->repeatIndex[s][v] != b->repeatIndex[s][v]) {
        equal = false;
        break;
      }
  if (equal) return 0;
  for (int s = 0; s < slots; ++s) {
    const int voices = g_numVoices[s] < 1 ? 1 : (g_numVoices[s] > kSlotVoices ? kSlotVoices : g_numVoices[s]);
    for (int v = 0; v < voices; ++v) {
      if (a->noteIndex[s][v] < b->noteIndex[s][v]) return -1;
      if (a->noteIndex[s][v] != b->noteIndex[s][v]) continue;
      if (a->pieceIndex[s][v] < b->pieceIndex[s][v]) return -1;
      if (a->pieceIndex[s][v] == b->pieceIndex[s][v]) {
        if (a->restIndex[s][v] < b->restIndex[s][v]) return -1;
        if (a->restIndex[s][v] == b->restIndex[s][v] && a->repeatIndex[s][v] < b->repeatIndex[s][v]) return -1;
      }
    }
  }
  return 1;
}

// With h = 6 a stave takes 6 + 7.92 = 13.92 mm, so three staves need 41.76 mm.
double calcMinSystemHeight(double h) { return (h + 2 * h * 0.66) * g_numStavesPerSystem; }

void SetPageData(const ReScorePageSize* size, bool portrait) {
  imageexists = false;
  for (readscanattr* page : {&openScan, &readScan}) {
    page->dpi = kGeneratedDpi;
    Mem_Free(page->image);
    Mem_Free(page->altImage);
  }
  // Once the score has pages, their size and stave size stand; the resolution, zoom and factors
  // are still set on every call.
  if (NumPages == 0) {
    int32_t width, height;
    if (size) {
      // An inch is 127 units of 0.2 mm: 8.5 inches give 1079, with the half unit cut off.
      const int32_t first = static_cast<int32_t>(size->sides[0] * 127);
      const int32_t second = static_cast<int32_t>(size->sides[1] * 127);
      width = portrait ? first : second;
      height = portrait ? second : first;
    } else {
      width = portrait ? 1050 : 1485;
      height = portrait ? 1485 : 1050;
    }
    openScan.pageWidth = readScan.pageWidth = width;
    openScan.pageHeight = readScan.pageHeight = height;
    StaveSize = static_cast<int32_t>(5 * g_staveHeight);
    StaveWidth = 4000;
    openScan.numStaves = readScan.numStaves = static_cast<int32_t>(g_numStavesPerSystem) + 1;
  }
  // At a stave height of 6 mm StaveSize is 30, about 35 pixels at 300 dpi. A size of 0 skips the
  // division below and leaves the zoom as it was.
  const double dpi = openScan.dpi;
  // The page image's zoom in per cent: how many document units (a stave is
  // 24 high) one image pixel is worth, from the screen's y unit.
  if (StaveSize > 0) outimageZoom = screen_delta.y * 1200.0 / (dpi / 254 * StaveSize);
  impixtomm0_2 = 254 / dpi * 0.5;
  impixtomm0_5 = 50.8 / dpi * 0.5;
  greyblockn = 0;
  ngreyblocks = 1;
}

void SetFileNameInfo() {
  // A rescore, or a score that already has pages, keeps the paths it has.
  if (g_Rescoring || NumPages > 0) return;
  char16_t name[kPathMax];
  copyFilenameOnlyTo(name, TQTTWFileChecked);
  for (char16_t* path : {manscrptPath, midiPath, xmlPath, niffPath, wavePath, aiffPath, qtmPath})
    Uni_strncpy(path, name, kPathMax);
}

void initSystemStave() {
  StaveNumLines[0] = 0;
  Msgs_Lookup(kSystemStaveMessage, StaveInstrument[0], kInstrumentNameUnits);
  InvisibleStave[0] = 1;
  TabStave[0] = 0;
  SmallStave[0] = 0;
  ThinSqBracketId[0] = 0;
  ThickSqBracketId[0] = 0;
  CurlyBracketId[0] = 0;
}

void setupTempManuscriptAreas() {
  for (int c = 0; c < kUsedChannels; ++c) {
    DisposeManHandleT(c);
    // Pointer and length are cleared together so that nothing later reads the released area.
    manuscriptAreaT[c] = nullptr;
    manuscriptPtrT[c] = 0;
  }
}
