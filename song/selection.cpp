// selection.cpp - the song's selection and pointer state (see selection.h).
#include "song/selection.h"

#include "song/noise_groups.h"
#include "song/song_model.h"

namespace {
// Fixed storage, so selecting notes never allocates; g_TQnSelectedNotes alone tells how many
// entries are valid.
TQSelectedNote selectedNotes[kTQMaxSelectedNotes];
}  // namespace

TQSelectedNote* g_TQSelectedNotes = selectedNotes;
uint32_t g_TQnSelectedNotes = 0;
int32_t g_TQOverNote = -1;
int32_t g_TQOverNoteOther = -1;
int32_t g_TQOverNotePitch = -1;
float g_TQSelectedTimeStart = -1.0f;
float g_TQSelectedTimeEnd = -1.0f;
bool g_TQUsingTimeSelection = false;
bool g_TQMultitrackTimeSelection = false;
float g_TQSelectedScoreBarStart = -1.0f;
float g_TQSelectedScoreBarEnd = -1.0f;
uint32_t g_TQnSelectedBarlines = 0;
bool g_TQSelectedInstrument = false;
bool g_TQSelectedTimeSignature = false;
bool g_TQSelectedKeySignature = false;
uint32_t g_TQDraggingObject = 0;
bool g_TQMoveSingleBarline = false;
bool currTQUndoStored = false;

void TQClearHighlightedSimilarSoundingNotes() {
  // In an empty song even track index 0 fails this test, which keeps TQCurrentTrack from being
  // used without a track.
  if (g_TQCurrentTrack >= tunewrightTracks.nTracks) return;
  TunewrightTrack& t = TQCurrentTrack();
  for (uint32_t i = 0; t.notes && i < t.nNotes; ++i)
    t.notes[i].noteFlags &= static_cast<uint8_t>(~kTQNoteSoundsLikeSelection);
}

void TQClearNoteSelection(bool alsoNoise) {
  // Only the count is reset and old entries stay in the array, so readers must stop at the count.
  g_TQnSelectedNotes = 0;
  TQClearHighlightedSimilarSoundingNotes();
  if (alsoNoise) TQClearNoiseSelection();
}

// Leaves the selected notes, the barline count and the multitrack flag untouched; a caller that
// also wants the notes dropped must call TQClearNoteSelection.
void TQResetWaveviewState() {
  g_TQOverNote = -1;
  g_TQOverNoteOther = -1;
  g_TQOverNotePitch = -1;
  g_TQSelectedTimeStart = -1.0f;
  g_TQSelectedTimeEnd = -1.0f;
  g_TQUsingTimeSelection = false;
  g_TQSelectedScoreBarStart = -1.0f;
  g_TQSelectedScoreBarEnd = -1.0f;
  g_TQDraggingObject = 0;
}
