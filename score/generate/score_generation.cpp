// The score generation driver; see score_generation.h. The song's side of
// it (checks, slots, filler notes) is generation_song.h; the pages are
// chosen and rendered by page_choice.h and page_rendering.h.
#include "score/doc/record_fields.h"
#include "score/generate/score_generation.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "FileExporting/midi_programs.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/errors.h"
#include "runtime/progress.h"
#include "runtime/threads/threads.h"
#include "runtime/windows.h"
#include "score/doc/page_data.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/score_backup.h"
#include "score/doc/score_calls.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_messages.h"
#include "score/doc/score_records.h"
#include "score/editor/core/bar_table.h"
#include "score/generate/clef_choice.h"
#include "score/generate/generate_calls.h"
#include "score/generate/generate_messages.h"
#include "score/generate/generation_song.h"
#include "score/generate/page_choice.h"
#include "score/generate/page_rendering.h"
#include "song/bars.h"
#include "song/note_queries.h"
#include "song/song_model.h"
#include "song/waveview_calls.h"

namespace {

constexpr int kAttempts = 5;
constexpr double kFirstStaveHeight = 6.0;  // mm
constexpr double kStaveHeightStep = 0.75;  // each attempt's stave against the last
constexpr int64_t kQuietLayoutTime = 49;   // centiseconds of layout that show no progress
constexpr int kTitleUnits = 256;
constexpr int kDefaultStaveLines = 5;
constexpr int32_t kDefaultTimeSigNum = 4, kDefaultTimeSigDen = 4;
const RECT kWaveviewPaintRect{0, 0, 16, 16};

enum class Layout { Made, DidNotFit, OutOfMemory };

uint32_t trackCount() { return std::min<uint32_t>(tunewrightTracks.nTracks, kTQMaxTracks); }
int slotsInUse() { return static_cast<int>(std::min<uint32_t>(g_numStavesPerSystem, kMaxStaveSlots)); }

// The progress dialog of the layout: shown only when the layout takes a
// while and less than half of the notes are placed by then.
class LayoutProgress {
 public:
  LayoutProgress() : start_(Time_Monotonic()) { Msgs_Lookup(kMsgMakingScore, title_, kTitleUnits); }
  ~LayoutProgress() { close(); }

  void update(uint64_t placed, uint64_t total) {
    if (!open_) {
      if (Time_Monotonic() - start_ <= kQuietLayoutTime || placed > total / 2) return;
      OpenProgressDialog(title_);
      open_ = true;
    }
    if (total > 0) UpdateProgressDialog(static_cast<int>(std::min<uint64_t>(100, placed * 100 / total)));
  }
  void close() {
    if (open_) CloseProgressDialog();
    open_ = false;
  }

 private:
  char16_t title_[kTitleUnits];
  int64_t start_;
  bool open_ = false;
};

// The key, time signature and clef a rescored voice starts with: the
// records kept with its first entry.
void readKeptSignatures(LayoutVariables* state, uint32_t t, int slot, int voice) {
  const TunewrightTrack& track = tunewrightTracks.track[t];
  const uint32_t index = state->noteIndex[slot][voice];
  if (index >= track.nNotes) return;
  const TQNoteNotation& notation = track.notes[index].notation;
  const uint32_t rest = state->restIndex[slot][voice];
  const bool beforeRest = notation.restCount > 0 && rest < uint32_t(notation.restCount) && rest < kTQNotationMaxRests;
  const TQNotationNoteDuration& entry =
      beforeRest ? notation.rests[rest] : notation.notes[state->pieceIndex[slot][voice] % kTQNotationMaxPieces];
  const char* bytes = reinterpret_cast<const char*>(entry.attachedRecords);
  const int64_t length = bytes ? entry.attachedLength : 0;
  for (int64_t at = 0; at < length;) {
    const int32_t n = getnumbytesBounded(bytes + at, length - at, CurrentScoreVersion);
    if (n == 0) break;
    // Byte 1 reads as 0 past a record's end.
    const uint8_t r[2] = {static_cast<uint8_t>(bytes[at]), n > 1 ? static_cast<uint8_t>(bytes[at + 1]) : uint8_t{0}};
    switch (recordKind(r)) {
      case kBlockKeySig:
        if (!keyRecordHidden(r)) {
          const int count = keyRecordCount(r);
          state->keySig[slot] = keyRecordSharps(r) ? count : -count;
        }
        break;
      case kBlockTimeSig:
        if (!timeRecordHidden(r)) {
          state->timeSigNum = timeRecordNumerator(r);
          state->timeSigDen = 1 << (7 - timeRecordDenominatorCode(r));
        }
        break;
      case kBlockClef: {
        const Clef clef{clefRecordType(r) + 1, clefRecordOctaveMark(r)};
        state->staveClef[slot] = ClefInfo{clef, clef, Clef{kClefKindNone, kClefOctaveNone}};
        break;
      }
      default: break;
    }
    at += n;
  }
}

// A zeroed layout state for an attempt: each voice's cursor at its first
// note, the staves' settings, the barline types, and the clefs, keys and
// time signature the score starts with.
void setupLayoutState(LayoutVariables* state, unsigned (*skipped)[kSlotVoices], signed char* transpositions,
                      const RSStaveTypes* staveTypes, const int* barlineTypes) {
  std::memset(static_cast<void*>(state), 0, sizeof *state);
  std::memset(skipped, 0, sizeof(unsigned) * kMaxStaveSlots * kSlotVoices);
  for (uint32_t t = 0; t < trackCount(); ++t) {
    if (!isScoreTrack(t)) continue;
    const TunewrightTrack& track = tunewrightTracks.track[t];
    for (int s = 0; s < scoreStavesOfTrack(t); ++s) {
      const int slot = g_staveNumForTrack[t] + s;
      for (int v = 0; v < g_numVoices[slot] && v < kSlotVoices; ++v) {
        uint32_t i = 0;
        while (i < track.nNotes && !(track.notes[i].stave == s && track.notes[i].voice == v &&
                                     TQNotePresent(&track.notes[i], static_cast<int>(t), -1.0f)))
          ++i;
        state->noteIndex[slot][v] = i;
        skipped[slot][v] = i;
      }
    }
  }
  for (uint32_t t = 0; t < trackCount(); ++t) {
    if (staveTypes) {
      state->staveLines[t] = staveTypes->staveLines[t];
      state->tabStave[t] = staveTypes->tabStave[t];
      state->smallStave[t] = staveTypes->smallStave[t];
      std::memcpy(state->instrumentName[t], staveTypes->instrumentName[t], sizeof state->instrumentName[t]);
    } else {
      state->staveLines[t] = kDefaultStaveLines;
      const uint16_t* name = tunewrightTracks.track[t].instrumentName;
      for (int k = 0; k + 1 < kLayoutNameUnits && name[k]; ++k) state->instrumentName[t][k] = name[k];
    }
    state->instrumentName[t][kLayoutNameUnits - 1] = 0;
  }
  for (int b = 0; b < kBarlineTypes; ++b) state->barlineType[b] = barlineTypes ? barlineTypes[b] : kNormalBarline;

  const TunewrightTrack& current = tunewrightTracks.track[std::min<uint32_t>(g_TQCurrentTrack, kTQMaxTracks - 1)];
  state->timeSigNum = g_Rescoring ? kDefaultTimeSigNum : current.timeSigNumerator;
  state->timeSigDen = g_Rescoring ? kDefaultTimeSigDen : current.timeSigDenominator;
  for (uint32_t t = 0; t < trackCount(); ++t) {
    if (!isScoreTrack(t)) continue;
    ClefsForInstrument clefs{};
    signed char transposition = 0;
    getMIDIProgram(state->instrumentName[t], &transposition, -1, nullptr, &clefs, nullptr);
    transpositions[t] = static_cast<signed char>(-transposition);
    const int first = g_staveNumForTrack[t];
    for (int s = 0; s < scoreStavesOfTrack(t); ++s) {
      const int slot = first + s;
      if (!g_Rescoring) {
        // Each of the track's own slots starts in the track's key.
        const int key = tunewrightTracks.track[t].keySignature;
        state->keySig[slot] = key;
        state->staveClef[slot] = setupClefs(t, static_cast<unsigned>(s), key, transpositions[t], &clefs);
        continue;
      }
      const Clef treble{kClefKindTreble, kClefOctaveNone};
      state->staveClef[slot] = ClefInfo{treble, treble, Clef{kClefKindNone, kClefOctaveNone}};
      for (int v = 0; v < g_numVoices[slot] && v < kSlotVoices; ++v) readKeptSignatures(state, t, slot, v);
    }
  }
}

// One attempt at the current stave height: page after page until every
// note is placed, the pages stop advancing or memory runs out.
Layout layOutAttempt(int attempt, const ReScorePageSize* pageSize, bool portrait, const RSStaveTypes* staveTypes,
                     const int* barlineTypes, const AbsolutePageData* oldPage, LayoutProgress& progress) {
  SetPageData(pageSize, portrait);
  g_MarginTop = kDefaultMarginTop;
  g_MarginBottom = kDefaultMarginBottom;
  g_MarginLeft = kDefaultMarginLeft;
  g_MarginRight = kDefaultMarginRight;
  const double pageHeightMm = openScan.pageHeight / 5.0;
  if (calcMinSystemHeight(g_staveHeight) > pageHeightMm - g_MarginTop - g_MarginBottom) return Layout::DidNotFit;

  auto state = std::make_unique<LayoutVariables>();
  auto before = std::make_unique<LayoutVariables>();
  unsigned skipped[kMaxStaveSlots][kSlotVoices];
  signed char transpositions[kLayoutTracks] = {};
  setupLayoutState(state.get(), skipped, transpositions, staveTypes, barlineTypes);
  state->notLastAttempt = attempt < kAttempts - 1 ? 1 : 0;
  bool layoutFlag = false;
  uint64_t total = 0;
  for (uint32_t t = 0; t < trackCount(); ++t) total += tunewrightTracks.track[t].nNotes;

  for (unsigned pageIndex = 0;;) {
    copyLayoutVariables(before.get(), state.get());
    const bool done = createPage(state.get(), skipped, &layoutFlag, transpositions, pageIndex, oldPage);
    if (g_PageMemoryFailure) return Layout::OutOfMemory;
    uint64_t placed = 0;
    for (int s = 0; s < slotsInUse(); ++s) placed += state->noteIndex[s][0];
    progress.update(placed, total);
    if (compareNotes(before.get(), state.get()) == 0) return done ? Layout::Made : Layout::DidNotFit;
    ++pageIndex;
    if (done) return Layout::Made;
  }
}

// The attempts, each with a stave 0.75 times the last; the score in memory
// is afterwards empty or the whole score of the attempt that succeeded.
Layout layOutScore(const ReScorePageSize* pageSize, bool portrait, const RSStaveTypes* staveTypes,
                   const int* barlineTypes, const AbsolutePageData* oldPage) {
  LayoutProgress progress;
  g_staveHeight = kFirstStaveHeight;
  g_PageMemoryFailure = false;
  Layout result = Layout::DidNotFit;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) g_staveHeight *= kStaveHeightStep;
    result = layOutAttempt(attempt, pageSize, portrait, staveTypes, barlineTypes, oldPage, progress);
    if (result == Layout::Made) break;
    DeleteScore(-1, pageSize == nullptr);
    if (result == Layout::OutOfMemory) break;  // a smaller stave needs no less memory
  }
  return result;
}

}  // namespace

bool makeQuillora(bool quiet, const ReScorePageSize* pageSize, bool portrait, RSStaveTypes* staveTypes,
                  int* barlineTypes, AbsolutePageData* oldPage) {
  if (!songHasScoreTracks()) return false;
  g_FromTunewrightFormat = true;
  // Nothing touches the notes while a recording or a load still adds to them.
  if (!songIsIdle()) return false;
  // A rescored song's chords come from the old score as they stand.
  if (!g_Rescoring) TQRhythm_CreateChords();
  if (!askAboutRhythmQuality()) return false;
  if (!DeleteScore(kMsgSaveChangedScore, pageSize == nullptr)) return false;
  currScan = -1;
  imageexists = false;
  if (!g_Rescoring) {
    // The wave view's redraw brings every note's notation, stems included,
    // up to date before the score is made from it.
    if (tb::GrafPtr port = GetDC(waveviewWin)) GlobalDC = port;
    Waveview_Calls().drawRawWaveData(waveviewWin, kWaveviewPaintRect, true);
  }
  if (!scoreTracksHaveNotes()) return false;

  assignStaveSlots();
  CurrentScoreVersion = OutputScoreVersion;
  SetFileNameInfo();
  FillerNotes fillers;
  if (!g_Rescoring) {
    g_TQTempo = TQCalcSongTempo();
    addFillerNotes(&fillers);
  }
  const bool advancedCorrection = AdvancedCorrection, oneVoice = OneVoice;
  AdvancedCorrection = OneVoice = false;
  const Layout result = layOutScore(pageSize, portrait, staveTypes, barlineTypes, oldPage);
  AdvancedCorrection = advancedCorrection;
  OneVoice = oneVoice;
  if (!g_Rescoring) removeFillerNotes(fillers);

  if (result == Layout::DidNotFit) Msgs_Report(0, kMsgNotesDidNotFit);
  if (result != Layout::Made) return false;
  // The borders are measured on the page laid out last, which the page
  // state still holds; it is stored again as cropped, so that its page data
  // agree with the stave positions and texts the crop moved in its records.
  Generate_Calls().setupPageBorders();
  storePageData(false, true, nullptr);
  if (!quiet) {
    currStave = -1;
    setSaved(false);
    if (!pageSize) Score_Calls().resetUndoBuffer();
    makeBackup(true, false);
    displayResults();
  }
  return true;
}

void displayResults() {
  imageexists = false;
  FirstRedraw = true;
  CurrentPage = 1;
  setPTimeSig();
  fillPageNum();
  updatePageIcons();
  dispWinSizeY = -1;
  openOutput();
  Window_ForceWholeRedraw(outimageWin);
  Score_Calls().ReCalculateOutimageHeight(false);
}
