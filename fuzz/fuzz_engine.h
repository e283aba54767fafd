// The engine's state the song's readers need, for the fuzz targets of the
// song's files: the engine's calls and locks, an empty song, and the
// analysis settings at their start values.
#pragma once

#include "song/engine.h"
#include "song/engine_settings.h"
#include "song/song_model.h"
#include "song/track_storage.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/recognition.h"

namespace fuzz {

inline void StartEngine() {
  TQInstallEngineCalls();
  TQCreateEngineMutexes();
  freeTQSongMemory({.keepTempFiles = true});
  TQResetSongModelState();
  TQResetRecognitionParameters();
  TQResetAnalysisModes();
}

}  // namespace fuzz
