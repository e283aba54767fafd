// The installed track of the rhythm code and the track queries built on it.
// See seams.h: the song model and the rhythm stage install the track; until
// then every query answers as for an empty track.
#include "rhythm/solver/seams.h"

#include <string>

#include "runtime/errors.h"

namespace {
IRhythmTrack* g_track = nullptr;
}  // namespace

void RhythmTrack_Install(IRhythmTrack* track) { g_track = track; }
IRhythmTrack* RhythmTrack_Current() { return g_track; }

unsigned RhythmTrack_NumNotes() { return g_track ? g_track->NumNotes() : 0; }

bool RhythmTrack_Note(unsigned i, RhythmTrackNote& out) {
  if (!g_track || i >= g_track->NumNotes()) return false;
  return g_track->Note(i, out) && out.start && out.end && out.notation;
}

bool RhythmTrack_NotePresent(unsigned i) { return g_track && i < g_track->NumNotes() && g_track->NotePresent(i); }

unsigned RhythmTrack_NumBarlines() { return g_track ? g_track->NumBarlines() : 0; }
unsigned RhythmTrack_NumStaves() { return g_track ? g_track->NumStaves() : 0; }

unsigned RhythmTrack_LastBarline() {
  const unsigned n = RhythmTrack_NumBarlines();
  return n ? n - 1 : 0;
}

double RhythmTrack_BarStartTime(unsigned bar) {
  if (!g_track) return 0;
  if (bar == 0) return g_track->ScoreStart();
  return bar - 1 < g_track->NumBarlines() ? g_track->Barline(bar - 1) : 0;
}

double RhythmTrack_BarEndTime(unsigned bar) {
  if (!g_track || g_track->NumBarlines() == 0 || bar >= g_track->NumBarlines()) return 0;
  return g_track->Barline(bar);
}

int RhythmTrack_PrecedingBarline(unsigned bar) { return bar == 0 ? 0 : static_cast<int>(bar) - 1; }

bool RhythmTrack_IsChordMember(unsigned i) {
  RhythmTrackNote n;
  return RhythmTrack_Note(i, n) && n.notation->restCount == -1;
}

void RhythmSolver_ReportError(const char* text) {
  std::u16string wide;
  for (const char* p = text; *p; ++p) wide.push_back(static_cast<unsigned char>(*p));
  Error_Report(0, wide.c_str());
}
