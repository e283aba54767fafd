// The rhythm stage of the audio engine: the only door through which the rest
// of the program asks for barlines, tempo, quantised rhythm, chords, voices
// and notation on the current track (g_TQCurrentTrack of tunewrightTracks).
//
// An entry point synchronises the track view (TQNotationWrapper), finds the
// barlines (a regular grid at the song tempo, aligned barlines, the
// bar-length predictor or the threaded barline search),
// re-quantises the notes (chords, voices and staves, the quantising cascade,
// rest simplification), solves every affected bar with the rhythm solver and
// writes the notation back into the notes through the solver's bar store.
//
// The solver, the transcription and the stage keep process-wide state without
// guards of their own, so every entry point takes the rhythm lock for its
// whole run: the analysis thread and the user interface never run one at the
// same time. Lock order: TQProcessingNotesMutex (when the caller holds it),
// then TQNotesGroupsNoiseMutex, then the rhythm lock; the entry points take
// the last two themselves.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "rhythm/solver/solution_search.h"
#include "rhythm/solver/time_sig.h"
#include "runtime/threads/threads.h"

struct NotesFound;
struct TunewrightTrack;
class BarLengthPredictor;

// ---- Options of the entry points (bit set) ----
constexpr unsigned kRhythmNotesAdded = 0x1;
constexpr unsigned kRhythmNotesDeleted = 0x2;
constexpr unsigned kRhythmNoteMoved = 0x4;
constexpr unsigned kRhythmNoteTiming = 0x8;
constexpr unsigned kRhythmNoteSplit = 0x40;
constexpr unsigned kRhythmNotesJoined = 0x80;
constexpr unsigned kRhythmBarsInserted = 0x100;
constexpr unsigned kRhythmKeepQuantising = 0x200;
constexpr unsigned kRhythmRegularBarlines = 0x400;
constexpr unsigned kRhythmCallerKey = 0x20000;
constexpr unsigned kRhythmCallerDragEnd = 0x40000;
constexpr unsigned kRhythmCallerEdit = 0x80000;
constexpr unsigned kRhythmForce = 0x100000;
constexpr unsigned kRhythmLimitedLookAhead = 0x200000;
constexpr unsigned kRhythmResolveAfterBarline = 0x400000;
constexpr unsigned kRhythmScoreStartFromNotes = 0x800000;
constexpr unsigned kRhythmResetTempo = 0x1000000;
constexpr unsigned kRhythmChangeKinds = 0x1 | 0x2 | 0x4 | 0x8 | 0x40 | 0x80 | 0x100 | 0x100000;

// ---- Track flag bits the stage reads ----
constexpr std::uint8_t kRhythmTrackRegular = 0x01;    // barlines on the song tempo grid
constexpr std::uint8_t kRhythmTrackPredicted = 0x10;  // barlines from the bar-length predictor
constexpr std::uint8_t kRhythmTrackNoRhythm = 0x80;   // the track holds audio

// The rhythm lock: recursive, created on first use.
NTMutex*& TQRhythmMutex();

// Installs the current song track as the rhythm solver's track
// (rhythm/solver/seams.h), at start-up through TQInstallEngineCalls; every
// entry point installs it again when it points the rhythm code at the track.
void TQRhythm_InstallTrack();

// ---- Entry points (each takes the locks above for its whole run) ----
int TQRhythm_ProcessNewNotes(float time, unsigned int options);
int TQRhythm_ProcessNewNotes(unsigned int noteIndex, unsigned int options);
int TQRhythm_ProcessNoteChange(float from, float to, unsigned int options);
int TQRhythm_ProcessNoteChange(unsigned int noteIndex, unsigned int options);
int TQRhythm_ProcessBarlineChange(int barline, unsigned int options, float* draggedTime);
int TQRhythm_ProcessBarlineChange(int barline, std::uint32_t options);
int TQRhythm_RecalculateRhythm(float time, unsigned int options);
int TQRhythm_RecalculateFixedBar(int bar);
void TQRhythm_DisplayScore(unsigned int bar, double score);
double TQRhythm_CalculateBarLength(const Talvest::CTimeSig& sig, double bpm);
double TQRhythm_CalculateBPM(const Talvest::CTimeSig& sig, double barLength);
unsigned int findBarOfTime(float time);

// ---- Barline stage ----
// Threaded search from barline `first`; 1 when done, 0 when the amplitude
// table cannot be built.
int TQRhythm_UpdateAllBarlines(unsigned int first, unsigned int fromNotes, unsigned int options);
// Regular grid at the song tempo (aligned barlines when the track's barlines
// come from the bar-length predictor) from barline `first`; 1.
int TQRhythm_UpdateAllBarlines(unsigned int first, unsigned int options);
// Barlines from the bar-length predictor from barline `first`; 1.
int TQRhythm_UpdateAllBarlines(unsigned int first, BarLengthPredictor& predictor, unsigned int options);
// Non-overlapping onsets for the barline predictors (note 0 first).
extern std::vector<std::uint32_t> BLP_TQNotes_CT;
void updateBLPNoteArray();
// Performed-tempo code of the barline parameters: 0 until a bar length has
// been derived from the performance.
extern unsigned g_TQPerformedTempoCode;
// Percentage of the barline search, read by the analysis progress display.
extern std::uint8_t g_TQAudioProcessingStageProgress;

// ---- Per-bar solving ----
int TQRhythm_GetAllSolutionsForBar(CSolutionList& solutions, unsigned int bar, CRegionSpec& region, float offset);

// ---- Quantising, chords, voices and rests ----
void newRhythmCode(std::pair<unsigned int, unsigned int>& range);
void ensureMinNoteLength();
int calcMaxLevel(int unitsPerBeat);
float lengthOfSmallestNoteAllowed(float barLength);
double DetermineLengthOfMinSnappingNote(double time);
int TQRhythm_AssignChords(std::uint32_t track, std::uint32_t firstNote, bool notRecording, bool refreshStaveRule);
void TQRhythm_CreateChords();
void assignStavesAndVoices(std::pair<unsigned int, unsigned int>& bars, unsigned int pass);
void simplifyRests(std::pair<unsigned int, unsigned int>& bars);
void TQRhythm_InitialisePossibleAllocations();

// ---- The song's hand-overs (song_connections.cpp) ----
// Removes the bar store (IRhythmStorage::Destroy) with the barline
// parameters and the performed-tempo code that belong to the song it was
// built from.
void IRhythmStorage_Destroy();
// Removes the cache of solved rhythms (CalculatedSolutions::Destroy).
void CalculatedSolutions_Destroy();
// Rebuilds the bar store from the current track's notes
// (IRhythmStorage::CreateIntermediateFormatFromTQArray).
void IRhythmStorage_CreateIntermediateFormatFromTQArray();
// The barline search as the song's bar edits start it: from bar first, from
// the notes when fromNotes.
int TQRhythm_UpdateAllBarlines(int first, int fromNotes, uint32_t options);

// ---- Note-count limits ----
int SmallestNoteValueAllowed(double tempo);
unsigned MaxNumberOfNotesAllowed(double barLength);

// The track view: the rhythm code's process-wide view of the current track
// and the budget of the barline search.
class TQNotationWrapper {
 public:
  static TQNotationWrapper* Instance();
  static void Destroy();

  void SyncToTQ();
  void SyncTQ();
  void SyncTQBarlines();

  unsigned NumNotes() const { return nNotes_; }
  unsigned NumStaves() const { return staves_; }
  float GetScoreStart() const;
  NotesFound& Note(unsigned i);
  unsigned GetLastNoteIndex() const { return nNotes_ - 1; }
  float GetLastNoteTimeEnd();
  unsigned NumBarlines() const;
  float Barline(unsigned i) const;
  unsigned GetLastBarline() const;
  float GetBarStartTime(unsigned bar) const;
  float GetBarEndTime(unsigned bar) const;
  unsigned GetPrecedingBarline(unsigned bar) const { return bar ? bar - 1 : 0; }
  void IncrementBarline(unsigned& b) const {
    if (b + 1 < NumBarlines()) ++b;
  }
  void DecrementBarline(unsigned& b) const {
    if (b > 0) --b;
  }
  unsigned FindEndOfBarBarline(float time) const;
  unsigned FindEndOfBarBarlineOfNote(unsigned noteIndex);
  // The end-of-bar barline of a time (of a note's start), one back.
  unsigned FindPrecedingBarline(float time) const;
  unsigned FindPrecedingBarlineOfNote(unsigned noteIndex);
  // Every barline index is accepted.
  void ValidateBarline(unsigned /*barline*/) const {}
  // There are notes and the first starts at the score start (within 0.0001).
  bool ScoreStartSet();
  // The first barline strictly inside the span, through `barline`.
  bool IntersectedByBarline(std::pair<TQFloat, TQFloat> span, float& barline) const;
  bool CheckBeaming(unsigned /*first*/, unsigned /*last*/) const { return true; }
  void ClearBarlines(unsigned b);
  int InsertBarline(unsigned i, float time);
  void ValidateTime(float& time) const;
  void LimitTimeToFindBars(float seconds, unsigned barLimit, unsigned onlyWhilePerformed);
  bool OutOfTime() const;
  bool ReachedEnd();
  int NextBarToFind() const;
  bool DraggingLastNoteEnd(TQFloat from, TQFloat to);
  void CalculateFirstBarForUpdation(unsigned& bar);
  void CalculateLastBarForUpdation(unsigned& bar);
  bool IsValidForUpdating(unsigned bar, unsigned backward, const unsigned char* voicesPerStave);
  TunewrightTrack* Track() const { return track_; }

 private:
  TQNotationWrapper();
  void countVoices(unsigned char* voicesPerStave);

  TunewrightTrack* track_ = nullptr;
  unsigned nNotes_ = 0;
  unsigned staves_ = 1;
  float searchStart_ = 0;
  float timeLimit_ = 0;
  unsigned onlyWhilePerformed_ = 0;
  unsigned reachedEnd_ = 0;
  int barLimit_ = -1;
};
