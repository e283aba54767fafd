// The installed track of the rhythm code and the track queries built on it
// (see seams.h).
#include "rhythm/solver/seams.h"

#include <string>

#include "rhythm/solver/seams_null.h"
#include "runtime/errors.h"
#include "runtime/installed_calls.h"

namespace {
// Holds the installed IRhythmTrack and answers the solver's questions about notes and bars through
// it. Queries fetch the track through RhythmTrack_Current instead of keeping a reference, and note
// and barline indices are checked before the track is asked for an entry. Barline k ends bar k and
// starts bar k + 1.
constinit InstalledCalls<IRhythmTrack> g_track("IRhythmTrack");
}  // namespace

void RhythmTrack_Install(IRhythmTrack* track) { g_track.Install(track); }
void RhythmTrack_InstallEmpty(IRhythmTrack* track) { g_track.InstallBase(track); }
IRhythmTrack& RhythmTrack_Current() { return g_track.Get(); }

unsigned RhythmTrack_NumNotes() { return RhythmTrack_Current().NumNotes(); }

bool RhythmTrack_Note(unsigned i, RhythmTrackNote& out) {
  IRhythmTrack& track = RhythmTrack_Current();
  if (i >= track.NumNotes()) return false;
  // True only when all three pointers are set, so callers use them unchecked; after false, out
  // must not be relied on.
  return track.Note(i, out) && out.start && out.end && out.notation;
}

bool RhythmTrack_NotePresent(unsigned i) {
  IRhythmTrack& track = RhythmTrack_Current();
  return i < track.NumNotes() && track.NotePresent(i);
}

unsigned RhythmTrack_NumBarlines() { return RhythmTrack_Current().NumBarlines(); }
unsigned RhythmTrack_NumStaves() { return RhythmTrack_Current().NumStaves(); }

unsigned RhythmTrack_LastBarline() {
  const unsigned n = RhythmTrack_NumBarlines();
  return n ? n - 1 : 0;
}

double RhythmTrack_BarStartTime(unsigned bar) {
  IRhythmTrack& track = RhythmTrack_Current();
  if (bar == 0) return track.ScoreStart();
  // Bar 3 starts at barline 2. Bars beyond the barlines answer 0, which callers cannot tell from a
  // real time of 0.
  return bar - 1 < track.NumBarlines() ? track.Barline(bar - 1) : 0;
}

double RhythmTrack_BarEndTime(unsigned bar) {
  IRhythmTrack& track = RhythmTrack_Current();
  if (track.NumBarlines() == 0 || bar >= track.NumBarlines()) return 0;
  return track.Barline(bar);
}

int RhythmTrack_PrecedingBarline(unsigned bar) { return bar == 0 ? 0 : static_cast<int>(bar) - 1; }

bool RhythmTrack_IsChordMember(unsigned i) {
  RhythmTrackNote n;
  return RhythmTrack_Note(i, n) && n.notation->restCount == -1;
}

void RhythmSolver_ReportError(const char* text) {
  std::u16string wide;
  // The cast keeps bytes above 127 from being sign-extended; each byte becomes one character.
  for (const char* p = text; *p; ++p) wide.push_back(static_cast<unsigned char>(*p));
  Error_Report(0, wide.c_str());
}
