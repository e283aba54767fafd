// save_state.cpp - the song's saved mark and remembered export paths (see
// save_state.h).
#include "song/save_state.h"

#include "runtime/text.h"
#include "song/app_calls.h"
#include "song/engine_settings.h"
#include "song/song_model.h"
#include "song/waveview_calls.h"

// Starts as saved, so a song nobody has marked as changed is replaced without a question.
uint8_t TQoutputSaved = 1;
bool g_TQSaveSelection = false;

char16_t TQTTWFileChecked[kPathMax];
char16_t TQttwPath[kPathMax];
char16_t TQWaveFileChecked[kPathMax], TQwavePath[kPathMax];
char16_t TQMIDINoteFileChecked[kPathMax], TQmidinotePath[kPathMax];
char16_t TQMIDIBendFileChecked[kPathMax], TQmidibendPath[kPathMax];
char16_t TQMIDIScoreFileChecked[kPathMax], TQmidiscorePath[kPathMax];
char16_t TQQTMNoteFileChecked[kPathMax], TQqtmnotePath[kPathMax];
char16_t TQQTMBendFileChecked[kPathMax], TQqtmbendPath[kPathMax];
char16_t TQQTMScoreFileChecked[kPathMax], TQqtmscorePath[kPathMax];
char16_t TQMusicXMLPath[kPathMax], TQManscrptPath[kPathMax], TQNIFFPath[kPathMax];

void TQForgetExportPaths() {
  // Writing the first unit is enough to make each string empty; the rest of the buffer keeps its
  // old contents. A new export's buffers must be added to this list, or its old path would
  // survive.
  for (char16_t* p : {TQTTWFileChecked, TQttwPath, TQWaveFileChecked, TQwavePath, TQMIDINoteFileChecked, TQmidinotePath,
                      TQMIDIBendFileChecked, TQmidibendPath, TQMIDIScoreFileChecked, TQmidiscorePath,
                      TQQTMNoteFileChecked, TQqtmnotePath, TQQTMBendFileChecked, TQqtmbendPath, TQQTMScoreFileChecked,
                      TQqtmscorePath, TQMusicXMLPath, TQManscrptPath, TQNIFFPath})
    p[0] = 0;
}

void TQSetExportNamesFromProject(const char16_t* projectPath) {
  char16_t base[kSplitPartMax + 1] = {};
  // Only the base name is requested, so folder and extension are dropped: songs/Tune.ext gives
  // Tune. The paths of files already written are left as they are.
  _wsplitpath(projectPath, nullptr, nullptr, base, nullptr);
  for (char16_t* p : {TQttwPath, TQmidibendPath, TQmidinotePath, TQmidiscorePath, TQwavePath, TQMusicXMLPath,
                      TQManscrptPath, TQNIFFPath, TQqtmbendPath, TQqtmnotePath, TQqtmscorePath})
    Uni_strncpy(p, base, kPathMax);
}

void setWaveviewSaved(bool saved) {
  if (g_TQMIDIDriverMode) return;
  // Marking as saved changes only a 0, so any other nonzero value is kept. The title is refreshed
  // below even when the mark did not change.
  if (!saved)
    TQoutputSaved = 0;
  else if (TQoutputSaved == 0)
    TQoutputSaved = 1;
  Waveview_Calls().setWaveviewTitle();
}

bool TQOfferToSaveSong() {
  // Each of these cases returns true before the application is called, so no question appears when
  // there is nothing to lose.
  if (TQoutputSaved || g_TQMIDIDriverMode || tunewrightTracks.nTracks == 0) return true;
  return App_Calls().askToSaveSong();
}
