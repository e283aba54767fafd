// What the transcription needs of the rest of the program, in one place.
//
// The transcription reads and writes the current track's notes (their times,
// stave, voice, chord base and notation block), its barlines, score start and
// stave count, and asks the rhythm stage to re-solve bars. Those belong to the
// song model and to the rhythm stage's track view, which sit above the
// solver: the rhythm stage installs its IRhythmTrack here at start-up
// (TQRhythm_InstallTrack, through TQInstallEngineCalls) and again whenever it
// points the rhythm code at the current track. Test programs get an empty
// track (seams_null.h); a test installs its own track explicitly.
//
// The rhythm stage's entry points that the bar store calls on write-back
// (advancing the last bar to update and re-solving a fixed bar) are reached
// through the same interface.
#pragma once

#include <cstdint>

#include "rhythm/solver/note_notation.h"
#include "rhythm/solver/time_sig.h"

// One note record of the track as the transcription sees it.
struct RhythmTrackNote {
  float* start = nullptr;  // start time in seconds, in the record
  float* end = nullptr;    // end time in seconds, in the record
  std::uint8_t staveNumber = 0;
  std::uint8_t voiceNumber = 0;
  float chordBase = -1.0f;  // index of the chord's first note, -1 none
  TQNoteNotation* notation = nullptr;
};

class IRhythmTrack {
 public:
  virtual ~IRhythmTrack() = default;
  virtual unsigned NumNotes() const = 0;
  // False when i is not a note of the track.
  virtual bool Note(unsigned i, RhythmTrackNote& out) = 0;
  // The note is present at the song's sensitivity (notes below it are skipped).
  virtual bool NotePresent(unsigned i) const = 0;
  virtual unsigned NumBarlines() const = 0;
  virtual float Barline(unsigned i) const = 0;
  virtual float ScoreStart() const = 0;
  virtual unsigned NumStaves() const = 0;

  // Advances `bar` to the last bar that must be updated with it.
  virtual void CalculateLastBarForUpdation(unsigned& bar) = 0;
  // Re-solves and stores one bar of fixed barlines; -1 when nothing was
  // stored.
  virtual int RecalculateFixedBar(unsigned bar) = 0;
};

// Installs the track the rhythm code works on (see
// runtime/installed_calls.h); null puts back the empty track of a test
// program, or leaves the program's slot empty.
void RhythmTrack_Install(IRhythmTrack* track);
IRhythmTrack& RhythmTrack_Current();

// Track queries built on the installed track.
unsigned RhythmTrack_NumNotes();
bool RhythmTrack_Note(unsigned i, RhythmTrackNote& out);
bool RhythmTrack_NotePresent(unsigned i);
unsigned RhythmTrack_NumBarlines();
unsigned RhythmTrack_NumStaves();
unsigned RhythmTrack_LastBarline();              // barline count - 1, 0 without barlines
double RhythmTrack_BarStartTime(unsigned bar);   // score start for bar 0, else barline bar - 1
double RhythmTrack_BarEndTime(unsigned bar);     // barline bar, 0 without barlines
int RhythmTrack_PrecedingBarline(unsigned bar);  // bar - 1, 0 for bar 0
bool RhythmTrack_IsChordMember(unsigned i);      // rest count -1

// Shows a message of the rhythm code to the user (a stop alert on the main
// thread; nothing elsewhere).
void RhythmSolver_ReportError(const char* text);
