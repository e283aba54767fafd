// song_saves.cpp - the project's saved mark and the wave and MIDI exports of
// the song (see song/song_saves.h). Only a project save of the whole song
// marks the project saved; an export writes another format and leaves the
// project as changed as it was.

#include "song/song_saves.h"

#include "song/midi_files.h"
#include "audio_io/movie_export.h"
#include "audio_io/playback.h"
#include "audio_io/playback_timebase.h"
#include "harmonics/group_playback.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "song/app_calls.h"
#include "song/engine.h"
#include "song/sample_blocks.h"
#include "song/save_state.h"
#include "song/song_model.h"
#include "song/waveview_calls.h"

namespace {

void copyText(char16_t* dst, const char16_t* src) {
  int i = 0;
  for (; src && src[i] && i < kPathMax - 1; ++i) dst[i] = src[i];
  dst[i] = 0;
}

// Remembers the path written and its file name for the next dialog.
void remember(char16_t* checked, char16_t* name, const char16_t* path) {
  copyText(checked, path);
  char16_t base[kSplitPartMax + 1] = {};
  char16_t ext[kSplitPartMax + 1] = {};
  _wsplitpath(path, nullptr, nullptr, base, ext);
  char16_t full[2 * kPathMax];
  int n = 0;
  for (int i = 0; base[i] && n < kPathMax - 1; ++i) full[n++] = base[i];
  for (int i = 0; ext[i] && n < kPathMax - 1; ++i) full[n++] = ext[i];
  full[n] = 0;
  copyText(name, full);
}

}  // namespace

void TQExportTimeRange(float* start, float* end) {
  *start = -1.0f;
  *end = -1.0f;
  if (!g_TQSaveSelection) return;
  float s = -1.0f;
  float e = -1.0f;
  Waveview_Calls().TQGetSelectedObjectTimeRange(&s, &e);
  const double half = tunewrightTracks.nTracks ? TQCurrentTrack().sampleBlockDuration / 2.0 : 0.0;
  if (s < 0.0f || static_cast<double>(e) - s < half) return;
  *start = s;
  *end = e;
}

bool SaveTQWaveFile(const char16_t* path) {
  if (TQSongBusy()) return false;
  char16_t temp[kPathMax];
  const char16_t* target = path;
  if (!target) {
    MakeMusicPagesFileName(temp, u"TEMP.fw");
    target = temp;
  }
  // Only the render's own scratch file is cleared first; a file the user
  // chose is replaced whole once the render is done.
  if (!path && File_Exists(target)) File_Delete(target);
  float start = -1.0f;
  float end = -1.0f;
  TQExportTimeRange(&start, &end);
  g_TQPlaybackStartBlock = start < 0.0f ? 0 : sampleBlockFromTime(start);
  g_TQPlaybackEndBlock =
      end < 0.0f ? (tunewrightTracks.nTracks ? TQCurrentTrack().nSampleBlocks : 0) : sampleBlockFromTime(end);
  // The render takes the range in seconds (-1: the track's start or end).
  if (!createWaveAudioFromHarmonicGroupsInTunewrightNotes(start, end, {}, target)) return false;
  if (path) remember(TQWaveFileChecked, TQwavePath, path);
  return true;
}

static bool saveMIDI(const char16_t* path, bool score, bool bends, char16_t* checked, char16_t* name) {
  if (TQSongBusy() || !path) return false;
  float start = -1.0f;
  float end = -1.0f;
  if (score) {
    if (g_TQSaveSelection) {
      start = TQCalcScorePlayBackBar();
      float s = -1.0f;
      float e = -1.0f;
      Waveview_Calls().TQGetSelectedObjectTimeRange(&s, &e);
      end = e > start ? e : -1.0f;
    }
  } else {
    TQExportTimeRange(&start, &end);
  }
  if (!SaveTQMIDIFile(path, {.scoreTiming = score, .withBends = bends}, 0, start, end)) return false;
  remember(checked, name, path);
  return true;
}

bool SaveTQMIDINoteFile(const char16_t* path) {
  return saveMIDI(path, false, false, TQMIDINoteFileChecked, TQmidinotePath);
}
bool SaveTQMIDIBendFile(const char16_t* path) {
  return saveMIDI(path, false, true, TQMIDIBendFileChecked, TQmidibendPath);
}
// No export marks the project saved: only the project file keeps the
// analysis, and a song taken for saved would be lost without a question at
// quit.
bool SaveTQMIDIScoreFile(const char16_t* path) {
  return saveMIDI(path, true, false, TQMIDIScoreFileChecked, TQmidiscorePath);
}

namespace {

constexpr short kMsgMovieMIDIUnavailable = 611;
constexpr short kMsgMovieFileUnavailable = 612;
constexpr short kMsgMovieConversionFailed = 613;
constexpr short kMsgScoreAlreadyOpen = 3817;

// A movie export: the MIDI export of its kind into "MIDI_QTM" (its own
// remembered path and name put back afterwards), then converted into the
// movie file.
bool saveMovie(const char16_t* path, bool (*saveMIDIFile)(const char16_t*), char16_t* midiChecked, char16_t* midiName,
               char16_t* checked, char16_t* name) {
  if (TQSongBusy() || !path || !path[0]) return false;
  char16_t keptChecked[kPathMax];
  char16_t keptName[kPathMax];
  copyText(keptChecked, midiChecked);
  copyText(keptName, midiName);
  const bool keptSaved = TQoutputSaved;
  char16_t midi[kPathMax];
  MakeMusicPagesFileName(midi, u"MIDI_QTM");
  const bool made = saveMIDIFile(midi);
  copyText(midiChecked, keptChecked);
  copyText(midiName, keptName);
  TQoutputSaved = keptSaved;
  if (!made) return false;
  if (!File_Exists(midi)) {
    Msgs_Report(0, kMsgMovieMIDIUnavailable);
    return false;
  }
  if (!File_Exists(path)) {
    FILE* created = File_Open(path, kFileAccessWrite, false, 0);
    if (!created) {
      Msgs_Report(0, kMsgMovieFileUnavailable);
      return false;
    }
    File_Close(created);
  }
  if (!ConvertFileToMovieFile(midi, path)) {
    Msgs_Report(0, kMsgMovieConversionFailed);
    return false;
  }
  remember(checked, name, path);
  return true;
}

}  // namespace

bool SaveTQQTMNoteFile(const char16_t* path) {
  return saveMovie(path, SaveTQMIDINoteFile, TQMIDINoteFileChecked, TQmidinotePath, TQQTMNoteFileChecked,
                   TQqtmnotePath);
}
bool SaveTQQTMBendFile(const char16_t* path) {
  return saveMovie(path, SaveTQMIDIBendFile, TQMIDIBendFileChecked, TQmidibendPath, TQQTMBendFileChecked,
                   TQqtmbendPath);
}
bool SaveTQQTMScoreFile(const char16_t* path) {
  return saveMovie(path, SaveTQMIDIScoreFile, TQMIDIScoreFileChecked, TQmidiscorePath, TQQTMScoreFileChecked,
                   TQqtmscorePath);
}

bool TQSetupDirectScoreSave() {
  if (App_Calls().NumPages() > 0) {
    Msgs_Report(0, kMsgScoreAlreadyOpen);
    return false;
  }
  App_Calls().NoManscrpt();
  // A song that makes no score (nothing notated, a layout that failed) has
  // been told why, and nothing may be written.
  if (!App_Calls().makeQuillora(true, nullptr, true, nullptr, nullptr, nullptr) || App_Calls().NumPages() == 0) {
    TQClearUpAfterDirectScoreSave();
    return false;
  }
  return true;
}

bool TQClearUpAfterDirectScoreSave() {
  App_Calls().NoManscrpt();
  App_Calls().DeleteScore(0, false);
  return true;
}

namespace {
// A score built from the audio for one writer, then discarded. False when
// the score could not be set up or the writer failed, so that a file not
// written is never reported as saved.
bool throughBuiltScore(const char16_t* path, bool (*write)(const char16_t*)) {
  if (TQSongBusy()) return false;
  if (!TQSetupDirectScoreSave()) return false;
  const bool written = write(path);
  return TQClearUpAfterDirectScoreSave() && written;
}
bool writeScoreDocument(const char16_t* path) { return App_Calls().SaveManscrptFile(path, {}, 0, 0); }
bool writeMusicXML(const char16_t* path) { return App_Calls().SaveMusicXMLFile(path); }
bool writeNIFF(const char16_t* path) { return App_Calls().SaveNIFFFile(path); }
}  // namespace

bool SaveTQMusicXMLFile(const char16_t* path) { return throughBuiltScore(path, writeMusicXML); }
bool SaveTQNIFFFile(const char16_t* path) { return throughBuiltScore(path, writeNIFF); }
bool SaveTQManscrptFile(const char16_t* path) { return throughBuiltScore(path, writeScoreDocument); }

void TQSendToOrvandel() {
  if (!TQSetupDirectScoreSave()) return;
  App_Calls().SendToOrvandel();
  TQClearUpAfterDirectScoreSave();
}

void TQSendToV4() {
  if (!TQSetupDirectScoreSave()) return;
  App_Calls().SendToV4();
  TQClearUpAfterDirectScoreSave();
}
